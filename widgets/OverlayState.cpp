#include "OverlayState.h"

#include <algorithm>
#include <cmath>

namespace {

SpinValue makeRules(SpinValue::Type type, Extended minValue, Extended maxValue,
                    int decimals = 2, int leastDecimals = -1)
{
    SpinValue r;
    r.type = type;
    r.minValue = minValue;
    r.maxValue = maxValue;
    r.decimals = decimals;
    r.leastDecimals = leastDecimals;
    return r;
}

// Changes after which the drawn pictures reach elsewhere: the scroll range follows.
constexpr unsigned kExtentChanges = OverlayState::ZoomChanged | OverlayState::Zoom2Changed |
                                    OverlayState::CompressionChanged | OverlayState::XMoveChanged |
                                    OverlayState::YMoveChanged | OverlayState::AngleChanged |
                                    OverlayState::PicturesChanged | OverlayState::ViewSizeChanged;

} // namespace

const SpinValue &OverlayState::rules(Value v)
{
    using T = SpinValue::Type;
    // Picture 2's placement carries fractions: a hundredth of a pixel for the shifts, a
    // thousandth for zoom, compression and angle. A value without them reads as before.
    static const std::array<SpinValue, kValueCount> table = {
        makeRules(T::Integer, 1, 30000),       // Zoom
        makeRules(T::Decimal, 1, 30000, 3, 2), // Zoom2
        makeRules(T::Integer, 0, 100),         // Transparency
        makeRules(T::Decimal, 1, 30000, 3, 2), // Compression
        makeRules(T::Decimal, 0, 0, 2, 0),     // XMove: no range
        makeRules(T::Decimal, 0, 0, 2, 0),     // YMove
        makeRules(T::Decimal, 0, 0, 3, 2),     // Angle
        makeRules(T::Integer, 1, 30000),       // BlinkInterval
    };
    return table[std::size_t(v)];
}

const SpinValue &OverlayState::classicRules(Value v)
{
    using T = SpinValue::Type;
    static const std::array<SpinValue, kValueCount> table = {
        makeRules(T::Integer, 1, 30000), // Zoom
        makeRules(T::Decimal, 1, 30000), // Zoom2
        makeRules(T::Integer, 0, 100),   // Transparency
        makeRules(T::Decimal, 1, 30000), // Compression
        makeRules(T::Integer, 0, 0),     // XMove: no range
        makeRules(T::Integer, 0, 0),     // YMove
        makeRules(T::Decimal, 0, 0),     // Angle
        makeRules(T::Integer, 1, 30000), // BlinkInterval
    };
    return table[std::size_t(v)];
}

OverlayState::OverlayState(QObject *parent) : QObject(parent)
{
    Changes all(~0u);
    settle(all);
}

Extended &OverlayState::field(Value v)
{
    switch (v) {
    case Value::Zoom:
        return m_parameters.zoom;
    case Value::Zoom2:
        return m_parameters.zoom2;
    case Value::Transparency:
        return m_parameters.transparency;
    case Value::Compression:
        return m_parameters.compression;
    case Value::XMove:
        return m_parameters.xMove;
    case Value::YMove:
        return m_parameters.yMove;
    case Value::Angle:
        return m_parameters.angle;
    case Value::BlinkInterval:
        break;
    }
    return m_blinkInterval;
}

Extended OverlayState::value(Value v) const
{
    return const_cast<OverlayState *>(this)->field(v);
}

void OverlayState::store(Value v, Extended value)
{
    Extended &f = field(v);
    // Bitwise alike is unchanged: a NaN never is, and -0 differs from 0 only in its text.
    if (f == value || (std::isnan(f) && std::isnan(value)))
        return;
    f = value;
    if (v == Value::Zoom && !m_fitting)
        m_followsFit = false;
    note(changeOf(v));
}

void OverlayState::setValue(Value v, Extended value)
{
    store(v, rules(v).held(value));
}

void OverlayState::setTypedValue(Value v, Extended value)
{
    // Every change of a field's text is drawn, also one that reads as the same value.
    field(v) = value;
    if (v == Value::Zoom)
        m_followsFit = false;
    note(changeOf(v));
}

void OverlayState::setParameters(const Parameters &p)
{
    const Batch batch(*this);
    store(Value::Zoom, p.zoom);
    store(Value::Zoom2, p.zoom2);
    store(Value::Transparency, p.transparency);
    store(Value::Compression, p.compression);
    store(Value::XMove, p.xMove);
    store(Value::YMove, p.yMove);
    store(Value::Angle, p.angle);
    setMirrored(p.mirrorX, p.mirrorY);
}

void OverlayState::setPlacement(const Overlay::Placement &p)
{
    const Batch batch(*this);
    setValue(Value::Zoom2, p.zoom2);
    setValue(Value::Compression, p.compression);
    setValue(Value::Angle, p.angle);
    setValue(Value::XMove, p.xMove);
    setValue(Value::YMove, p.yMove);
    setMirrored(p.mirrorX, p.mirrorY);
}

OverlayState::UndoValues OverlayState::undoValues() const
{
    const Parameters &p = m_parameters;
    return {p.zoom2, p.transparency, p.compression, p.xMove,
            p.yMove, p.angle,        p.mirrorX,     p.mirrorY};
}

void OverlayState::setUndoValues(const UndoValues &v)
{
    const Batch batch(*this);
    store(Value::Zoom2, v.zoom2);
    store(Value::Transparency, v.transparency);
    store(Value::Compression, v.compression);
    store(Value::XMove, v.xMove);
    store(Value::YMove, v.yMove);
    store(Value::Angle, v.angle);
    setMirrored(v.mirrorX, v.mirrorY);
}

void OverlayState::setMirrored(bool mirrorX, bool mirrorY)
{
    if (mirrorX == m_parameters.mirrorX && mirrorY == m_parameters.mirrorY)
        return;
    m_parameters.mirrorX = mirrorX;
    m_parameters.mirrorY = mirrorY;
    note(MirrorChanged);
}

void OverlayState::setScroll(QPoint scroll)
{
    if (scroll == m_scroll)
        return;
    m_scroll = scroll;
    note(ScrollChanged);
}

ViewMath::Range OverlayState::scrollRange(Qt::Orientation orientation) const
{
    return orientation == Qt::Horizontal ? m_rangeX : m_rangeY;
}

void OverlayState::setMode(Overlay::CompareMode mode)
{
    // Choosing a mode again shows it again: the view is drawn anew.
    const Batch batch(*this);
    m_mode = mode;
    note(ModeChanged);
    // A view that shows the fit goes on showing it: side by side, picture 1 fits its pane.
    if (m_followsFit)
        fit();
}

void OverlayState::setSplitFraction(double fraction)
{
    if (fraction == m_splitFraction)
        return;
    m_splitFraction = fraction;
    note(ModeChanged);
}

void OverlayState::setLensMagnification(int magnification)
{
    const int held = magnification >= 4 ? 4 : magnification >= 2 ? 2 : 1;
    if (held == m_lensMagnification)
        return;
    m_lensMagnification = held;
    note(ModeChanged);
}

void OverlayState::stepLensMagnification(int notches)
{
    int m = m_lensMagnification;
    for (int i = 0; i < std::abs(notches); ++i)
        m = notches > 0 ? std::min(m * 2, 4) : std::max(m / 2, 1);
    setLensMagnification(m);
}

void OverlayState::setBlinking(bool on)
{
    m_blinking = on;
    note(BlinkingChanged);
}

void OverlayState::setPicture2Hidden(bool hidden)
{
    if (hidden == m_picture2Hidden)
        return;
    m_picture2Hidden = hidden;
    note(HiddenChanged);
}

void OverlayState::picturesReplaced(QSize picture1, QSize picture2)
{
    m_picture1 = picture1;
    m_picture2 = picture2;
    note(PicturesChanged);
}

void OverlayState::setViewSize(QSize size)
{
    if (size == m_view)
        return;
    const Batch batch(*this);
    m_view = size;
    note(ViewSizeChanged);
    // Made larger, maximised or smaller: a view that shows the fit goes on showing it.
    if (m_followsFit)
        fit();
}

const Overlay::Geometry &OverlayState::geometry() const
{
    if (!m_geometry)
        m_geometry = Overlay::compute(m_params);
    return *m_geometry;
}

Overlay::Params OverlayState::outputParams(Extended left, Extended top, Extended right,
                                           Extended bottom, std::optional<Extended> zoom) const
{
    Overlay::Params p = m_params;
    if (zoom)
        p.Z = *zoom;
    p.exportMode = true;
    p.scrollX = p.scrollY = 0;
    p.viewW = p.viewH = 0;
    p.L = left;
    p.O = top;
    p.R = right;
    p.U = bottom;
    p.sideBySide = m_mode == Overlay::CompareMode::SideBySide;
    return p;
}

OverlayState::Snapshot OverlayState::snapshot() const
{
    return {m_parameters, m_scroll, m_params, geometry()};
}

void OverlayState::note(Changes what)
{
    m_pending |= what;
    if (m_batch > 0)
        return;
    Changes all = std::exchange(m_pending, {});
    settle(all);
    emit changed(all);
}

void OverlayState::endBatch()
{
    if (--m_batch > 0 || !m_pending)
        return;
    Changes all = std::exchange(m_pending, {});
    settle(all);
    emit changed(all);
}

void OverlayState::settle(Changes &what)
{
    Overlay::Params &p = m_params;
    p.Z = m_parameters.zoom;
    Overlay::place(p, m_parameters.placement());
    p.T = m_parameters.transparency;
    p.pw1 = m_picture1.width();
    p.ph1 = m_picture1.height();
    p.pw2 = m_picture2.width();
    p.ph2 = m_picture2.height();
    p.viewW = m_view.width();
    p.viewH = m_view.height();
    p.scrollX = m_scroll.x();
    p.scrollY = m_scroll.y();
    m_geometry.reset();
    if (what & kExtentChanges) {
        // The extent at scroll position 0 is the drawn one moved back by the scroll.
        const Overlay::Extent e = Overlay::drawnExtent(geometry(), p);
        const double sx = m_scroll.x(), sy = m_scroll.y();
        const ViewMath::Range x = ViewMath::scrollRange(e.left + sx, e.right + sx, p.viewW);
        const ViewMath::Range y = ViewMath::scrollRange(e.top + sy, e.bottom + sy, p.viewH);
        if (!(x == m_rangeX && y == m_rangeY))
            what |= ScrollChanged;
        m_rangeX = x;
        m_rangeY = y;
    }
    // A range that shrinks past the position moves it; a position beyond it is held at
    // its end.
    const QPoint within(std::clamp(m_scroll.x(), m_rangeX.minimum, m_rangeX.maximum),
                        std::clamp(m_scroll.y(), m_rangeY.minimum, m_rangeY.maximum));
    if (within != m_scroll) {
        m_scroll = within;
        p.scrollX = within.x();
        p.scrollY = within.y();
        m_geometry.reset();
        what |= ScrollChanged;
    }
}

// --- Intents ---

void OverlayState::zoomAbout(QPointF at, int notches)
{
    const SpinValue &r = rules(Value::Zoom);
    const Extended z = std::nearbyint(m_parameters.zoom);
    const std::int32_t before = !(z > INT32_MIN)   ? INT32_MIN
                                : !(z < INT32_MAX) ? INT32_MAX
                                                   : std::int32_t(z);
    const std::int32_t after =
        ViewMath::wheelZoom(before, notches, std::int32_t(r.minValue), std::int32_t(r.maxValue));
    if (after == before)
        return;
    zoomKeeping(at, after);
}

void OverlayState::zoomTo(QPointF at, Extended zoom)
{
    // The zoom field holds whole percents: the held value is a whole number.
    const Extended held = rules(Value::Zoom).held(zoom);
    if (held == m_parameters.zoom)
        return;
    zoomKeeping(at, std::int32_t(held));
}

void OverlayState::zoomKeeping(QPointF at, std::int32_t after)
{
    const Overlay::Geometry &old = geometry();
    const std::int64_t oldW = old.W1, oldH = old.H1;
    // Only the drawn size of picture 1 is needed: no second geometry.
    const std::int64_t newW = Overlay::Round(Extended(after) * m_params.pw1 / 100);
    const std::int64_t newH = Overlay::Round(Extended(after) * m_params.ph1 / 100);
    const Batch batch(*this);
    setValue(Value::Zoom, after);
    // The position is kept within the range at the end of the batch, once the range
    // follows the new zoom.
    setScroll(QPoint(
        int(std::clamp<std::int64_t>(ViewMath::anchoredScroll(m_scroll.x(), at.x(), oldW, newW),
                                     INT32_MIN, INT32_MAX)),
        int(std::clamp<std::int64_t>(ViewMath::anchoredScroll(m_scroll.y(), at.y(), oldH, newH),
                                     INT32_MIN, INT32_MAX))));
}

void OverlayState::fit(std::optional<QPointF> at)
{
    const Batch batch(*this);
    // Side by side, picture 1 fits its pane.
    const int width = m_mode == Overlay::CompareMode::SideBySide
                          ? Overlay::dividerColumn(m_splitFraction, m_view.width())
                          : m_view.width();
    const std::int32_t zoom =
        ViewMath::fitZoom(width, m_view.height(), m_picture1.width(), m_picture1.height());
    if (!at) {
        m_fitting = true;
        setValue(Value::Zoom, zoom);
        m_fitting = false;
        setScroll({0, 0});
        m_followsFit = true;
        return;
    }
    // The point under `at` kept as far as the whole of picture 1 stays in view: along the
    // side that the fit fills there is no room, along the other there is.
    const Overlay::Geometry &old = geometry();
    const std::int64_t oldW = old.W1, oldH = old.H1;
    const std::int64_t newW = Overlay::Round(Extended(zoom) * m_params.pw1 / 100);
    const std::int64_t newH = Overlay::Round(Extended(zoom) * m_params.ph1 / 100);
    const auto kept = [](std::int64_t scroll, double pointer, std::int64_t before,
                         std::int64_t after, std::int64_t room) {
        const std::int64_t anchored = ViewMath::anchoredScroll(scroll, pointer, before, after);
        return int(std::clamp<std::int64_t>(anchored, std::min<std::int64_t>(0, after - room), 0));
    };
    m_fitting = true;
    setValue(Value::Zoom, zoom);
    m_fitting = false;
    setScroll({kept(m_scroll.x(), at->x(), oldW, newW, width),
               kept(m_scroll.y(), at->y(), oldH, newH, m_view.height())});
    m_followsFit = true;
}

void OverlayState::moveBy(int dx, int dy)
{
    const Batch batch(*this);
    if (dx)
        setValue(Value::XMove, m_parameters.xMove + dx);
    if (dy)
        setValue(Value::YMove, m_parameters.yMove + dy);
}

void OverlayState::panFrom(const Snapshot &start, QPointF delta)
{
    setScroll(QPoint(start.scroll.x() - int(std::lround(delta.x())),
                     start.scroll.y() - int(std::lround(delta.y()))));
}

void OverlayState::moveFrom(const Snapshot &start, QPointF delta)
{
    // Screen pixels to pixels of picture 1 at zoom 100.
    const Extended perPixel = 100 / start.parameters.zoom;
    const Batch batch(*this);
    setValue(Value::XMove,
             start.parameters.xMove + Numeric::roundEven(Extended(delta.x()) * perPixel));
    setValue(Value::YMove,
             start.parameters.yMove + Numeric::roundEven(Extended(delta.y()) * perPixel));
}

void OverlayState::turnFrom(const Snapshot &start, QPointF pivot, Extended angle)
{
    const Batch batch(*this);
    // A gesture places as the fields always have: two decimals, whole shifts.
    setValue(Value::Angle, classicRules(Value::Angle).held(angle));
    const Overlay::Shift2 shift = Overlay::shiftTurningAbout(
        start.geometry, start.params, pivot.x(), pivot.y(), m_parameters.angle);
    setValue(Value::XMove, Numeric::roundEven(shift.XM));
    setValue(Value::YMove, Numeric::roundEven(shift.YM));
}

void OverlayState::mirror(Qt::Orientation orientation)
{
    const Parameters &p = m_parameters;
    if (orientation == Qt::Horizontal)
        setMirrored(!p.mirrorX, p.mirrorY);
    else
        setMirrored(p.mirrorX, !p.mirrorY);
}

void OverlayState::turnQuarters(int quarters)
{
    if (quarters % 4 == 0)
        return;
    const Batch batch(*this);
    // At a global zoom of 100 %, where the shift's units are the composite's pixels: at
    // the view's zoom picture 2's drawn size is rounded to fewer pixels.
    Overlay::Params p = m_params;
    p.Z = 100;
    p.scrollX = p.scrollY = 0;
    const Overlay::Geometry g = Overlay::compute(p);
    const Overlay::Point centre = Overlay::landing(g, p, p.pw2 / 2.0, p.ph2 / 2.0);
    // Within (-180, 180]: four turns one way come back to the angle they began from.
    Extended angle = std::remainder(m_parameters.angle + 90 * Extended(quarters), Extended(360));
    if (angle == -180)
        angle = 180;
    setValue(Value::Angle, angle);
    const Overlay::Shift2 shift =
        Overlay::shiftTurningAbout(g, p, centre.x, centre.y, m_parameters.angle);
    setValue(Value::XMove, Numeric::roundEven(shift.XM));
    setValue(Value::YMove, Numeric::roundEven(shift.YM));
}

void OverlayState::resetPicture2()
{
    setPlacement({});
}
