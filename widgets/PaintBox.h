// A paint surface: a widget that shows its canvas, a 32-bit image as large as the widget
// that device contexts draw on. The paint handler, if set, draws the canvas anew
// whenever the window system asks for the widget; without one the canvas keeps what was
// last drawn on it.
#pragma once

#include <QImage>
#include <QWidget>

#include <functional>

class PaintBox : public QWidget {
    Q_OBJECT
public:
    explicit PaintBox(QWidget *parent = nullptr);

    QImage &canvas() { return m_canvas; }
    const QImage &canvas() const { return m_canvas; }

    std::function<void()> onPaint;
    std::function<void()> onResize;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QImage m_canvas;
};
