// One picture of the control-point dialog: zooms with the wheel about the pointer, pans
// with the right or middle button, shows a loupe beside the pointer, draws the numbered
// markers of the pairs and lets the user place and drag them. Points are in picture
// pixels with fractions, in the frame of ControlPoints::PointF: pixel (X, Y) covers
// [X, X + 1) × [Y, Y + 1), so that a click on its centre gives (X + 0.5, Y + 0.5).
#pragma once

#include "ControlPoints.h"

#include <QImage>
#include <QWidget>

#include <optional>
#include <vector>

class PointPane : public QWidget {
    Q_OBJECT
public:
    struct Marker {
        int index = 0; // of the pair; the number shown is index + 1
        ControlPoints::PointF at;
        bool selected = false;
        bool outlier = false;
        bool checkPoint = false;
    };

    // How many times the loupe magnifies the view.
    static constexpr int kLoupeFactor = 8;
    static constexpr int kLoupeSide = 129;
    // Widget pixels the pointer must move with the left button down to drag; less is a
    // click, which never moves a marker.
    static constexpr double kDragStart = 4;

    explicit PointPane(QWidget *parent = nullptr);

    // Shows `image` whole in the pane.
    void setImage(const QImage &image);
    const QImage &image() const { return m_image; }
    void setMarkers(std::vector<Marker> markers);
    // Shows the picture whole; so it stays as the pane is resized, until the user zooms or
    // pans.
    void fitToView();

    QSize sizeHint() const override;

    // Widget position (a widget pixel's centre at .5) and picture point, each way.
    QPointF toWidget(ControlPoints::PointF p) const;
    ControlPoints::PointF toPicture(QPointF widget) const;
    // Widget pixels per picture pixel.
    double scale() const { return m_scale; }
    // Where the loupe is drawn now; empty when it is not shown.
    QRect loupeRect() const;

signals:
    // A left click on the picture away from the markers, where it was pressed.
    void placed(ControlPoints::PointF at);
    // A marker was pressed: its pair is selected.
    void markerPressed(int index);
    // A marker dragged by at least kDragStart follows the pointer's motion, and where it
    // was let go.
    void markerMoved(int index, ControlPoints::PointF at);
    void markerDropped(int index, ControlPoints::PointF at);

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The left button's press: where, on which marker (-1 on none) and where that marker
    // was; and whether the pointer has since moved far enough to make it a drag.
    struct Press {
        QPointF at;
        int marker = -1;
        ControlPoints::PointF from;
        bool dragging = false;
    };

    // The picture drawn with `scale` widget pixels per picture pixel and its point (0, 0)'s
    // pixel corner at `offset`.
    void drawPicture(QPainter &painter, double scale, QPointF offset, const QRectF &area) const;
    void drawMarker(QPainter &painter, const Marker &marker, QPointF at) const;
    void drawLoupe(QPainter &painter) const;
    int markerAt(QPointF widget) const;
    ControlPoints::PointF toPicture(QPointF widget, double scale, QPointF offset) const;
    // Where the pressed marker lies with the pointer at `widget`: moved as far as the
    // pointer since the press, not centred on it.
    ControlPoints::PointF draggedTo(const Press &press, QPointF widget) const;
    // Whether the pointer at `widget` is far enough from the press for a drag.
    static bool dragsFrom(const Press &press, QPointF widget);
    // A click at `widget` away from the markers: a point, when it is on the picture.
    void place(QPointF widget);

    QImage m_image;
    double m_scale = 1;
    QPointF m_offset;
    bool m_whole = true;
    std::vector<Marker> m_markers;
    std::optional<Press> m_press;
    bool m_panning = false;
    QPointF m_panFrom, m_offsetFrom;
    std::optional<QPointF> m_pointer;
};
