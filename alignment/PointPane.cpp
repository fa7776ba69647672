#include "PointPane.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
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
    return position + QPointF(0.5, 0.5);
}

} // namespace

PointPane::PointPane(QWidget *parent) : QWidget(parent)
{
    setMouseTracking(true);
    setMinimumSize(160, 160);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::CrossCursor);
}

void PointPane::setImage(const QImage &image)
{
    m_image = image;
    m_fitted = false;
    fitToView();
    update();
}

void PointPane::setMarkers(std::vector<Marker> markers)
{
    m_markers = std::move(markers);
    update();
}

void PointPane::fitToView()
{
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return;
    m_scale = std::min(double(width()) / m_image.width(), double(height()) / m_image.height());
    m_offset = {(width() - m_image.width() * m_scale) / 2,
                (height() - m_image.height() * m_scale) / 2};
    m_fitted = true;
    update();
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
    if (x1 <= x0 || y1 <= y0)
        return;
    const QRectF source(x0, y0, x1 - x0, y1 - y0);
    const QRectF target(x0 * scale + offset.x(), y0 * scale + offset.y(), (x1 - x0) * scale,
                        (y1 - y0) * scale);
    painter.drawImage(target, m_image, source);
}

void PointPane::drawMarker(QPainter &painter, const Marker &marker, QPointF at) const
{
    // Black under white, so that the marker shows on any background; the colour of the
    // ring says what the pair is.
    const QColor ring = marker.selected     ? QColor(255, 214, 0)
                        : marker.outlier    ? QColor(255, 40, 40)
                        : marker.checkPoint ? QColor(0, 200, 255)
                                            : QColor(60, 255, 60);
    painter.setBrush(Qt::NoBrush);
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
    const PointF under = toPicture(*m_pointer);
    const QPointF centre = QRectF(r).center();
    const QPointF offset(centre.x() - under.x * scale, centre.y() - under.y * scale);
    painter.save();
    painter.setClipRect(r);
    painter.fillRect(r, palette().color(QPalette::Dark));
    drawPicture(painter, scale, offset, r);
    for (const Marker &m : m_markers) {
        const QPointF at(m.at.x * scale + offset.x(), m.at.y * scale + offset.y());
        if (r.adjusted(-20, -20, 20, 20).contains(at.toPoint()))
            drawMarker(painter, m, at);
    }
    painter.setPen(QPen(Qt::black, 3));
    painter.drawLine(QPointF(r.left(), centre.y()), QPointF(r.right() + 1, centre.y()));
    painter.drawLine(QPointF(centre.x(), r.top()), QPointF(centre.x(), r.bottom() + 1));
    painter.setPen(QPen(Qt::white, 1));
    painter.drawLine(QPointF(r.left(), centre.y()), QPointF(r.right() + 1, centre.y()));
    painter.drawLine(QPointF(centre.x(), r.top()), QPointF(centre.x(), r.bottom() + 1));
    painter.restore();
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::NoBrush);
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
    drawLoupe(painter);
}

void PointPane::wheelEvent(QWheelEvent *event)
{
    if (m_image.isNull())
        return;
    const double notches = event->angleDelta().y() / 120.0;
    const double smallest =
        0.25 * std::min(double(width()) / m_image.width(), double(height()) / m_image.height());
    const double scale = std::clamp(m_scale * std::pow(kWheelStep, notches), smallest, kMaxScale);
    // The picture point under the pointer stays under it.
    const QPointF at = centreOf(event->position());
    m_offset = at - (at - m_offset) * (scale / m_scale);
    m_scale = scale;
    m_pointer = at;
    update();
    event->accept();
}

int PointPane::markerAt(QPointF widget) const
{
    int found = -1;
    double nearest = kGrabRadius;
    for (const Marker &m : m_markers) {
        const QPointF d = toWidget(m.at) - widget;
        const double distance = std::hypot(d.x(), d.y());
        if (distance <= nearest) {
            nearest = distance;
            found = m.index;
        }
    }
    return found;
}

void PointPane::mousePressEvent(QMouseEvent *event)
{
    const QPointF at = centreOf(event->position());
    if (event->button() == Qt::RightButton || event->button() == Qt::MiddleButton) {
        m_panning = true;
        m_panFrom = at;
        m_offsetFrom = m_offset;
        setCursor(Qt::ClosedHandCursor);
        update();
        return;
    }
    if (event->button() != Qt::LeftButton || m_image.isNull())
        return;
    const int hit = markerAt(at);
    if (hit >= 0) {
        m_dragging = hit;
        emit markerPressed(hit);
        return;
    }
    // A point off the picture would pair with nothing in the other one.
    const PointF p = toPicture(at);
    if (p.x < 0 || p.y < 0 || p.x > m_image.width() || p.y > m_image.height())
        return;
    emit placed(p);
}

void PointPane::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF at = centreOf(event->position());
    m_pointer = at;
    if (m_panning) {
        m_offset = m_offsetFrom + (at - m_panFrom);
    } else if (m_dragging >= 0) {
        const PointF p = toPicture(at);
        for (Marker &m : m_markers)
            if (m.index == m_dragging)
                m.at = p;
        emit markerMoved(m_dragging, p);
    }
    update();
}

void PointPane::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_panning && (event->button() == Qt::RightButton || event->button() == Qt::MiddleButton)) {
        m_panning = false;
        setCursor(Qt::CrossCursor);
    } else if (m_dragging >= 0 && event->button() == Qt::LeftButton) {
        const int index = m_dragging;
        m_dragging = -1;
        emit markerDropped(index, toPicture(centreOf(event->position())));
    }
    update();
}

void PointPane::leaveEvent(QEvent *)
{
    m_pointer.reset();
    update();
}

void PointPane::resizeEvent(QResizeEvent *)
{
    if (!m_fitted)
        fitToView();
}
