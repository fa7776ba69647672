/*
 * Paints a widget from an off-screen image: onPaint runs before each copy to the screen, and
 * onResize runs after the image was replaced to match a new size.
 */
#include "PaintBox.h"

#include <QPaintEvent>
#include <QPainter>

PaintBox::PaintBox(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PaintBox::paintEvent(QPaintEvent *event)
{
    if (m_canvas.size() != size() && !size().isEmpty())
        resizeEvent(nullptr);
    if (onPaint)
        onPaint();
    QPainter p(this);
    p.drawImage(event->rect(), m_canvas, event->rect());
}

void PaintBox::resizeEvent(QResizeEvent *)
{
    if (m_canvas.size() == size())
        return;
    // At least one pixel each way, since a null image cannot be painted on.
    QImage grown(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    grown.fill(Qt::white);
    if (!m_canvas.isNull()) {
        QPainter p(&grown);
        p.drawImage(0, 0, m_canvas);
    }
    m_canvas = grown;
    if (onResize)
        onResize();
}
