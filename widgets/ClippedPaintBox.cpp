/*
 * Paints a widget through an image no larger than the part its parent shows. Each paint fits the
 * image to that part, lets onPaint fill it and then draws it at its origin. Mouse presses are
 * handed to onMouseDown in whole pixels.
 */
#include "ClippedPaintBox.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

// The pixel under a pointer position, also where positions carry fractions; held to a
// range that every widget coordinate fits.
int pixelAt(qreal position)
{
    const qreal pixel = std::floor(position);
    // Written as a negation so that NaN, which fails every comparison, ends here and never reaches
    // the int conversion.
    if (!(pixel > -(1 << 30)))
        return -(1 << 30);
    return pixel < (1 << 30) ? int(pixel) : (1 << 30);
}

} // namespace

ClippedPaintBox::ClippedPaintBox(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QRect ClippedPaintBox::visiblePart() const
{
    if (!parentWidget())
        return rect();
    // A box at (-300, -50) in its parent shows from (300, 50) on.
    return rect().intersected(QRect(-pos(), parentWidget()->size()));
}

void ClippedPaintBox::fitCanvas()
{
    const QRect part = visiblePart();
    m_origin = part.topLeft();
    if (m_canvas.size() == part.size())
        return;
    m_canvas = part.isEmpty() ? QImage() : QImage(part.size(), QImage::Format_RGB32);
    m_canvas.fill(Qt::white);
}

void ClippedPaintBox::paintEvent(QPaintEvent *)
{
    fitCanvas();
    if (onPaint)
        onPaint();
    if (m_canvas.isNull())
        return;
    QPainter p(this);
    p.drawImage(m_origin, m_canvas);
}

void ClippedPaintBox::mousePressEvent(QMouseEvent *event)
{
    if (!onMouseDown)
        return;
    const QPointF at = event->position();
    onMouseDown(event->button(), event->modifiers(), pixelAt(at.x()), pixelAt(at.y()));
}
