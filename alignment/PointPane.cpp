/*
 * Shows a picture through one map, widget = picture × m_scale + m_offset, which drawing, hit tests
 * and dragging share. Wheel, panning and resizing change that map, and while m_whole is set a
 * resize fits the picture again. A left press is held in m_press until motion or release tells a
 * click from a drag: a click beside the markers places a point, a drag moves the pressed marker.
 * The marker list comes from outside through setMarkers(); the pane changes its own copy just
 * during a drag, so that the marker follows at once.
 */
#include "PointPane.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

using ControlPoints::PointF;

namespace {

constexpr double kMaxScale = 64;
constexpr double kWheelStep = 1.25; // per notch
constexpr double kGrabRadius = 9;   // widget pixels around a marker that grab it
constexpr int kLoupeGap = 24;       // between the pointer and the loupe

// The centre of the widget pixel under the pointer: events give the pixel's corner.
QPointF centreOf(const QPointF &position)
{
    // With scale 1 and no offset, a click on pixel (10, 20) thus gives the picture point (10.5,
    // 20.5), the pixel's centre.
    return position + QPointF(0.5, 0.5);
}

} // namespace

PointPane::PointPane(QWidget *parent) : QWidget(parent)
{
    // Without tracking, Qt sends moves only while a button is down, and the loupe would not follow
    // the pointer.
    setMouseTracking(true);
    setMinimumSize(160, 160);
    // Qt then does not clear the background, so paintEvent() has to fill the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::CrossCursor);
}

void PointPane::setImage(const QImage &image)
{
    m_image = image;
    m_press.reset(); // a drag on the old picture ends with it
    fitToView();
    // fitToView() returns early for a null image, and the old picture must still be painted over.
    update();
}

void PointPane::setMarkers(std::vector<Marker> markers)
{
    m_markers = std::move(markers);
    update();
}

void PointPane::fitToView()
{
    // Set before the early return, so that a pane without a size yet is fitted at its first
    // resize.
    m_whole = true;
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return;
    // The smaller ratio lets both sides fit. A 1000 × 500 picture in a 480 × 360 pane gets
    // min(0.48, 0.72) = 0.48 and is drawn 480 × 240, with 60 pixels free above and below.
    m_scale = std::min(double(width()) / m_image.width(), double(height()) / m_image.height());
    m_offset = {(width() - m_image.width() * m_scale) / 2,
                (height() - m_image.height() * m_scale) / 2};
    update();
}

QSize PointPane::sizeHint() const
{
    return {480, 360};
}

QPointF PointPane::toWidget(PointF p) const
{
    return {p.x * m_scale + m_offset.x(), p.y * m_scale + m_offset.y()};
}

PointF PointPane::toPicture(QPointF widget, double scale, QPointF offset) const
{
    return {(widget.x() - offset.x()) / scale, (widget.y() - offset.y()) / scale};
}

PointF PointPane::toPicture(QPointF widget) const
{
    return toPicture(widget, m_scale, m_offset);
}

QRect PointPane::loupeRect() const
{
    if (!m_pointer || m_panning || m_image.isNull())
        return {};
    const QPoint p = m_pointer->toPoint();
    // Right below the pointer, or on the other side where there is no room.
    int x = p.x() + kLoupeGap, y = p.y() + kLoupeGap;
    // Each axis flips by itself. In a pane 480 wide with the pointer at x = 400, 424 + 129 exceeds
    // 480, so the loupe starts at 400 − 24 − 129 = 247.
    if (x + kLoupeSide > width())
        x = p.x() - kLoupeGap - kLoupeSide;
    if (y + kLoupeSide > height())
        y = p.y() - kLoupeGap - kLoupeSide;
    return {x, y, kLoupeSide, kLoupeSide};
}

void PointPane::drawPicture(QPainter &painter, double scale, QPointF offset,
                            const QRectF &area) const
{
    // Only the picture pixels that reach into `area`, drawn nearest-neighbour, so that a
    // magnified pixel stays a square.
    const double x0 =
        std::clamp(std::floor((area.left() - offset.x()) / scale), 0.0, double(m_image.width()));
    const double y0 =
        std::clamp(std::floor((area.top() - offset.y()) / scale), 0.0, double(m_image.height()));
    const double x1 =
        std::clamp(std::ceil((area.right() - offset.x()) / scale), 0.0, double(m_image.width()));
    const double y1 =
        std::clamp(std::ceil((area.bottom() - offset.y()) / scale), 0.0, double(m_image.height()));
    // Nothing of the picture reaches into the area, for instance after panning it out of sight.
    if (x1 <= x0 || y1 <= y0)
        return;
    const QRectF source(x0, y0, x1 - x0, y1 - y0);
    // Built from the same whole-pixel bounds as the source, so pixels keep their exact place and
    // size. The target can therefore stick out of `area` by part of a picture pixel; the loupe
    // relies on its clip to cut that off.
    const QRectF target(x0 * scale + offset.x(), y0 * scale + offset.y(), (x1 - x0) * scale,
                        (y1 - y0) * scale);
    painter.drawImage(target, m_image, source);
}

// The first flag that holds picks the colour: selected, then outlier, then check point, so a
// selected outlier shows as selected.
void PointPane::drawMarker(QPainter &painter, const Marker &marker, QPointF at) const
{
    // Black under white, so that the marker shows on any background; the colour of the
    // ring says what the pair is.
    const QColor ring = marker.selected     ? QColor(255, 214, 0)
                        : marker.outlier    ? QColor(255, 40, 40)
                        : marker.checkPoint ? QColor(0, 200, 255)
                                            : QColor(60, 255, 60);
    painter.setBrush(Qt::NoBrush);
    // The shape is drawn twice, 4 wide in black and then 2 wide in colour, which leaves a dark
    // edge of one pixel on either side. Both passes need the same geometry. The arms stop 4 pixels
    // short of the centre, so the marked spot stays visible.
    painter.setPen(QPen(Qt::black, 4));
    painter.drawEllipse(at, 7, 7);
    painter.drawLine(at - QPointF(12, 0), at - QPointF(4, 0));
    painter.drawLine(at + QPointF(4, 0), at + QPointF(12, 0));
    painter.drawLine(at - QPointF(0, 12), at - QPointF(0, 4));
    painter.drawLine(at + QPointF(0, 4), at + QPointF(0, 12));
    painter.setPen(QPen(ring, 2));
    painter.drawEllipse(at, 7, 7);
    painter.drawLine(at - QPointF(12, 0), at - QPointF(4, 0));
    painter.drawLine(at + QPointF(4, 0), at + QPointF(12, 0));
    painter.drawLine(at - QPointF(0, 12), at - QPointF(0, 4));
    painter.drawLine(at + QPointF(0, 4), at + QPointF(0, 12));

    const QString number = QString::number(marker.index + 1);
    QFont font = painter.font();
    font.setBold(true);
    painter.setFont(font);
    const QRectF text = QFontMetricsF(font).boundingRect(number).translated(at + QPointF(11, -10));
    const QRectF box = text.adjusted(-3, -1, 3, 1);
    painter.setPen(QPen(ring, 1));
    painter.setBrush(QColor(0, 0, 0, 200));
    painter.drawRoundedRect(box, 3, 3);
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, number);
}

void PointPane::drawLoupe(QPainter &painter) const
{
    const QRect r = loupeRect();
    if (r.isEmpty())
        return;
    // The point under the pointer sits at the loupe's centre, magnified.
    const double scale = m_scale * kLoupeFactor;
    // The pointer is set here, as loupeRect() is empty without one.
    const PointF under = toPicture(*m_pointer);
    const QPointF centre = QRectF(r).center();
    // The map solved for its offset: under × scale + offset must give the loupe's centre.
    const QPointF offset(centre.x() - under.x * scale, centre.y() - under.y * scale);
    painter.save();
    painter.setClipRect(r);
    painter.fillRect(r, palette().color(QPalette::Dark));
    drawPicture(painter, scale, offset, r);
    for (const Marker &m : m_markers) {
        const QPointF at(m.at.x * scale + offset.x(), m.at.y * scale + offset.y());
        // The margin admits markers whose centre lies just outside but whose ring or arms still
        // reach in.
        if (r.adjusted(-20, -20, 20, 20).contains(at.toPoint()))
            drawMarker(painter, m, at);
    }
    painter.setPen(QPen(Qt::black, 3));
    // QRect::right() and bottom() lie one pixel inside the true edge, hence the + 1.
    painter.drawLine(QPointF(r.left(), centre.y()), QPointF(r.right() + 1, centre.y()));
    painter.drawLine(QPointF(centre.x(), r.top()), QPointF(centre.x(), r.bottom() + 1));
    painter.setPen(QPen(Qt::white, 1));
    painter.drawLine(QPointF(r.left(), centre.y()), QPointF(r.right() + 1, centre.y()));
    painter.drawLine(QPointF(centre.x(), r.top()), QPointF(centre.x(), r.bottom() + 1));
    painter.restore();
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::NoBrush);
    // A one-pixel outline covers one pixel more than the rectangle's width and height, so it is
    // shrunk to stay within the loupe.
    painter.drawRect(r.adjusted(0, 0, -1, -1));
}

void PointPane::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Dark));
    if (m_image.isNull())
        return;
    drawPicture(painter, m_scale, m_offset, rect());
    painter.setRenderHint(QPainter::Antialiasing);
    for (const Marker &m : m_markers)
        drawMarker(painter, m, toWidget(m.at));
    // Last, so that the loupe covers the picture and the markers beneath it.
    drawLoupe(painter);
}

void PointPane::wheelEvent(QWheelEvent *event)
{
    if (m_image.isNull())
        return;
    // Qt reports 120 per wheel notch. Finer devices send fractions, which the power below turns
    // into equally fine zoom steps.
    const double notches = event->angleDelta().y() / 120.0;
    const double smallest =
        0.25 * std::min(double(width()) / m_image.width(), double(height()) / m_image.height());
    const double scale = std::clamp(m_scale * std::pow(kWheelStep, notches), smallest, kMaxScale);
    // The picture point under the pointer stays under it.
    const QPointF at = centreOf(event->position());
    // With the pointer at 100, offset 20 and scale going from 1 to 1.25, the offset becomes 100 −
    // 80 × 1.25 = 0, and picture point 80 is still drawn at 100. This needs the old m_scale, so it
    // comes before the assignment.
    m_offset = at - (at - m_offset) * (scale / m_scale);
    m_scale = scale;
    m_whole = false;
    m_pointer = at;
    update();
    event->accept();
}

// Measures in widget pixels, so a marker is equally easy to grab at any zoom. Returns the marker's
// own index, not its position in the list, or -1.
int PointPane::markerAt(QPointF widget) const
{
    int found = -1;
    double nearest = kGrabRadius;
    for (const Marker &m : m_markers) {
        const QPointF d = toWidget(m.at) - widget;
        const double distance = std::hypot(d.x(), d.y());
        // On equal distance the later marker wins, which is the one drawn on top.
        if (distance <= nearest) {
            nearest = distance;
            found = m.index;
        }
    }
    return found;
}

PointF PointPane::draggedTo(const Press &press, QPointF widget) const
{
    // At scale 4, a pointer motion of 8 widget pixels moves the marker by 2 picture pixels.
    const QPointF by = (widget - press.at) / m_scale;
    return {press.from.x + by.x(), press.from.y + by.y()};
}

bool PointPane::dragsFrom(const Press &press, QPointF widget)
{
    const QPointF d = widget - press.at;
    // Once a drag, it stays one, even when the pointer comes back to where it was pressed.
    return press.dragging || std::hypot(d.x(), d.y()) >= kDragStart;
}

void PointPane::place(QPointF widget)
{
    // A point off the picture would pair with nothing in the other one.
    const PointF p = toPicture(widget);
    if (p.x < 0 || p.y < 0 || p.x > m_image.width() || p.y > m_image.height())
        return;
    emit placed(p);
}

void PointPane::mousePressEvent(QMouseEvent *event)
{
    const QPointF at = centreOf(event->position());
    if (event->button() == Qt::RightButton || event->button() == Qt::MiddleButton) {
        m_panning = true;
        m_whole = false;
        m_panFrom = at;
        m_offsetFrom = m_offset;
        setCursor(Qt::ClosedHandCursor);
        update();
        return;
    }
    if (event->button() != Qt::LeftButton || m_image.isNull())
        return;
    // What the press does is known at the release, or once the pointer has moved far
    // enough to drag: a click that lands beside a marker's centre must not move it.
    m_press = Press{at, -1, {}, false};
    const int hit = markerAt(at);
    if (hit < 0)
        return;
    for (const Marker &m : m_markers)
        if (m.index == hit)
            m_press->from = m.at;
    m_press->marker = hit;
    // Emitted after the press is complete, since a slot may call setMarkers(). The press names its
    // marker by index, so the drag goes on with the new list.
    emit markerPressed(hit);
}

void PointPane::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF at = centreOf(event->position());
    m_pointer = at;
    if (m_panning) {
        // Taken from the offset at the press rather than added up move by move, so no rounding
        // errors accumulate.
        m_offset = m_offsetFrom + (at - m_panFrom);
    } else if (m_press) {
        m_press->dragging = dragsFrom(*m_press, at);
        if (m_press->dragging && m_press->marker >= 0) {
            const PointF p = draggedTo(*m_press, at);
            for (Marker &m : m_markers)
                if (m.index == m_press->marker)
                    m.at = p;
            emit markerMoved(m_press->marker, p);
        }
    }
    update();
}

void PointPane::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_panning && (event->button() == Qt::RightButton || event->button() == Qt::MiddleButton)) {
        m_panning = false;
        setCursor(Qt::CrossCursor);
    } else if (m_press && event->button() == Qt::LeftButton) {
        const Press press = *m_press;
        // Cleared before the signals below, so their slots find the press already over.
        m_press.reset();
        const QPointF at = centreOf(event->position());
        // Tested again, as the release may lie farther away than the last move reported.
        const bool dragged = dragsFrom(press, at);
        // Two cases send nothing: a click on a marker, already told by markerPressed(), and a drag
        // that began beside the markers.
        if (press.marker >= 0 && dragged)
            emit markerDropped(press.marker, draggedTo(press, at));
        else if (press.marker < 0 && !dragged)
            place(press.at);
    }
    update();
}

void PointPane::leaveEvent(QEvent *)
{
    m_pointer.reset();
    update();
}

void PointPane::resizeEvent(QResizeEvent *event)
{
    if (m_whole) {
        fitToView();
        return;
    }
    // Zoomed by the user: the same scale, the point at the centre stays there.
    const QSize by = event->size() - event->oldSize();
    // The first resize has no valid old size to compare with. Later, a pane growing by 100 pixels
    // shifts the picture by 50, as its centre does.
    if (event->oldSize().isValid())
        m_offset += QPointF(by.width(), by.height()) / 2;
}
