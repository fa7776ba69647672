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

    explicit PointPane(QWidget *parent = nullptr);

    // Shows `image` whole in the pane.
    void setImage(const QImage &image);
    const QImage &image() const { return m_image; }
    void setMarkers(std::vector<Marker> markers);
    void fitToView();

    // Widget position (a widget pixel's centre at .5) and picture point, each way.
    QPointF toWidget(ControlPoints::PointF p) const;
    ControlPoints::PointF toPicture(QPointF widget) const;
    // Widget pixels per picture pixel.
    double scale() const { return m_scale; }
    // Where the loupe is drawn now; empty when it is not shown.
    QRect loupeRect() const;

signals:
    // A left click on the picture away from the markers.
    void placed(ControlPoints::PointF at);
    // A marker was pressed: its pair is selected.
    void markerPressed(int index);
    // A marker follows the pointer, and where it was let go.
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
    // The picture drawn with `scale` widget pixels per picture pixel and its point (0, 0)'s
    // pixel corner at `offset`.
    void drawPicture(QPainter &painter, double scale, QPointF offset, const QRectF &area) const;
    void drawMarker(QPainter &painter, const Marker &marker, QPointF at) const;
    void drawLoupe(QPainter &painter) const;
    int markerAt(QPointF widget) const;
    ControlPoints::PointF toPicture(QPointF widget, double scale, QPointF offset) const;

    QImage m_image;
    double m_scale = 1;
    QPointF m_offset;
    bool m_fitted = false;
    std::vector<Marker> m_markers;
    int m_dragging = -1;
    bool m_panning = false;
    QPointF m_panFrom, m_offsetFrom;
    std::optional<QPointF> m_pointer;
};
