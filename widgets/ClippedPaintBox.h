// A paint box inside a scroll box: it takes the full size of what it shows, but its
// canvas covers only the part of it that the scroll box lets be seen. A picture zoomed to
// thousands of percent thus costs no more memory and drawing time than the screen.
#pragma once

#include <QImage>
#include <QWidget>

#include <functional>

class ClippedPaintBox : public QWidget {
    Q_OBJECT
public:
    explicit ClippedPaintBox(QWidget *parent = nullptr);

    // The canvas, a 32-bit image of the visible part; its top-left pixel lies at
    // canvasOrigin() in the box's own coordinates.
    QImage &canvas() { return m_canvas; }
    const QImage &canvas() const { return m_canvas; }
    QPoint canvasOrigin() const { return m_origin; }

    // The part of the box inside its parent, in the box's coordinates: what a scroll box's
    // viewport shows of it.
    QRect visiblePart() const;
    // Matches the canvas to the visible part; a canvas that had to change is white.
    void fitCanvas();

    // Draws the canvas anew; called on every paint before the canvas is shown.
    std::function<void()> onPaint;
    // A mouse button was pressed (or pressed again for a double click) at (x, y) in the
    // box's coordinates.
    std::function<void(Qt::MouseButton, Qt::KeyboardModifiers, int x, int y)> onMouseDown;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QImage m_canvas;
    QPoint m_origin;
};
