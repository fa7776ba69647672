// Paints the two start pictures: a village scene, and the same scene as a second shot,
// smaller, turned a few degrees, shifted, and with a few things changed, so that the
// overlay and the blinking show the differences.
//
//   make_examples OUTPUT_DIR   writes OUTPUT_DIR/bild1.jpg and OUTPUT_DIR/bild2.jpg
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>

#include <cstdio>

namespace {

// The size of the first picture and also the coordinate frame of the scene. The second picture is
// painted in the same coordinates through a transform.
constexpr int kWidth = 1000;
constexpr int kHeight = 750;

// Derives all positions from `body`, the wall rectangle; roof and chimney rise above it.
void paintHouse(QPainter &p, QRectF body, QColor wall, QColor roof, bool lit, bool chimney)
{
    p.setPen(QPen(QColor(60, 40, 30), 2));
    p.setBrush(wall);
    p.drawRect(body);
    QPainterPath roofPath;
    // The eaves stick out 15 on each side and the ridge is 0.6 of the wall height above the wall.
    // For the body (120, 300, 230, 170) the corners are (105, 300), (235, 198) and (365, 300).
    roofPath.moveTo(body.left() - 15, body.top());
    roofPath.lineTo(body.center().x(), body.top() - body.height() * 0.6);
    roofPath.lineTo(body.right() + 15, body.top());
    roofPath.closeSubpath();
    if (chimney) {
        // Painted before the roof, which covers the part where they overlap.
        p.setBrush(QColor(120, 60, 50));
        p.drawRect(QRectF(body.right() - 45, body.top() - body.height() * 0.55, 20, 50));
    }
    p.setBrush(roof);
    p.drawPath(roofPath);
    const double w = body.width() / 5;
    for (int i = 0; i < 2; ++i) {
        // In units of w, a fifth of the wall, the windows span 0.6 to 1.6 and 3.4 to 4.4. That
        // leaves equal edges and room for the door from 2 to 3.
        const QRectF window(body.left() + w * (0.6 + i * 2.8), body.top() + body.height() * 0.2, w,
                            w);
        p.setBrush(lit && i == 1 ? QColor(255, 220, 90) : QColor(90, 130, 170));
        p.drawRect(window);
        p.drawLine(window.center().x(), window.top(), window.center().x(), window.bottom());
        p.drawLine(window.left(), window.center().y(), window.right(), window.center().y());
    }
    p.setBrush(QColor(110, 70, 40));
    p.drawRect(QRectF(body.center().x() - w / 2, body.bottom() - w * 1.6, w, w * 1.6));
}

// `foot` is the middle of the trunk's base. The crown is as wide as `size` and reaches 1.25 times
// `size` above the foot, so 170 gives a tree 212.5 high.
void paintTree(QPainter &p, QPointF foot, double size, QColor leaves)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(100, 65, 35));
    p.drawRect(QRectF(foot.x() - size * 0.08, foot.y() - size * 0.5, size * 0.16, size * 0.5));
    p.setBrush(leaves);
    p.drawEllipse(QPointF(foot.x(), foot.y() - size * 0.8), size * 0.4, size * 0.45);
    p.drawEllipse(QPointF(foot.x() - size * 0.25, foot.y() - size * 0.6), size * 0.25, size * 0.25);
    p.drawEllipse(QPointF(foot.x() + size * 0.25, foot.y() - size * 0.6), size * 0.25, size * 0.25);
}

// Paints from back to front, so later shapes cover earlier ones. `changed` selects the second
// shot's differences and leaves the coordinates alone.
void paintScene(QPainter &p, bool changed)
{
    // Sky and meadow reach beyond the frame, so that the turned second shot is filled.
    QLinearGradient sky(0, 0, 0, kHeight * 0.6);
    // Above the frame the gradient goes on in this first colour, since gradients pad by default.
    sky.setColorAt(0, QColor(90, 150, 230));
    sky.setColorAt(1, QColor(200, 225, 250));
    p.fillRect(QRectF(-kWidth, -kHeight, 3 * kWidth, kHeight * 1.6), sky);
    p.fillRect(QRectF(-kWidth, kHeight * 0.6, 3 * kWidth, kHeight * 1.4), QColor(95, 160, 70));

    // Grass texture and flowers: fine detail to match landmarks on.
    QRandomGenerator random(1234);
    // The fixed seed and an equal number of draws in both shots put each blade and flower at the
    // same scene position, so they can serve as landmarks. A draw that depended on `changed` would
    // shift those after it.
    for (int i = 0; i < 900; ++i) {
        const double x = random.bounded(kWidth);
        const double y = kHeight * 0.6 + random.bounded(int(kHeight * 0.4));
        p.setPen(QPen(QColor(60 + random.bounded(40), 120 + random.bounded(60), 40), 1.5));
        p.drawLine(QPointF(x, y), QPointF(x + 2, y - 6));
    }
    for (int i = 0; i < 40; ++i) {
        p.setPen(Qt::NoPen);
        p.setBrush(i % 3 == 0 ? QColor(240, 240, 90) : QColor(230, 80, 120));
        p.drawEllipse(QPointF(random.bounded(kWidth), kHeight * 0.65 + random.bounded(240)), 4, 4);
    }

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 215, 60));
    p.drawEllipse(QPointF(850, 110), 55, 55);
    p.setBrush(QColor(250, 250, 255));
    p.drawEllipse(QPointF(260, 100), 70, 28);
    p.drawEllipse(QPointF(310, 85), 50, 30);

    // Road.
    QPainterPath road;
    // Narrows from 190 wide at the lower edge (430 to 620) to 40 at the horizon (600 to 640).
    road.moveTo(430, kHeight);
    road.cubicTo(470, 640, 560, 560, 600, kHeight * 0.6);
    road.lineTo(640, kHeight * 0.6);
    road.cubicTo(620, 580, 600, 660, 620, kHeight);
    road.closeSubpath();
    p.setBrush(QColor(150, 150, 150));
    p.drawPath(road);

    // The last two arguments are the lit window and the chimney: the first shot has the chimney,
    // the second the light.
    paintHouse(p, QRectF(120, 300, 230, 170), QColor(235, 220, 190), QColor(170, 50, 40), changed,
               !changed);
    paintHouse(p, QRectF(690, 330, 190, 140), QColor(210, 225, 235), QColor(70, 80, 120), false,
               true);
    paintTree(p, QPointF(440, 470), 170, QColor(40, 120, 50));
    paintTree(p, QPointF(930, 500), 120, QColor(50, 140, 60));
    if (!changed)
        paintTree(p, QPointF(60, 520), 140, QColor(45, 130, 55));

    // A car on the road, another colour in the second shot.
    p.setPen(QPen(Qt::black, 2));
    p.setBrush(changed ? QColor(40, 90, 200) : QColor(200, 40, 40));
    p.drawRoundedRect(QRectF(470, 610, 110, 40), 8, 8);
    p.drawRoundedRect(QRectF(490, 585, 65, 30), 6, 6);
    p.setBrush(QColor(30, 30, 30));
    p.drawEllipse(QPointF(495, 652), 12, 12);
    p.drawEllipse(QPointF(555, 652), 12, 12);

    if (changed) {
        // A bird that only the second shot caught.
        p.setPen(QPen(QColor(30, 30, 30), 3));
        p.setBrush(Qt::NoBrush);
        // Arc angles count in sixteenths of a degree, so 180 * 16 is the upper half of the
        // ellipse; two side by side make the wings.
        p.drawArc(QRectF(560, 170, 30, 20), 0, 180 * 16);
        p.drawArc(QRectF(590, 170, 30, 20), 0, 180 * 16);
    }
}

bool write(const QImage &image, const QString &path)
{
    if (!image.save(path, "JPEG", 85)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    // Without an argument the pictures go to the current directory. A given directory must exist,
    // as saving does not create it.
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");

    QImage first(kWidth, kHeight, QImage::Format_RGB32);
    {
        // The block ends the painter before the image is saved.
        QPainter p(&first);
        p.setRenderHint(QPainter::Antialiasing);
        paintScene(p, false);
    }

    // The second shot: 90 % of the size, turned 4 degrees counter-clockwise, shifted.
    QImage second(900, 680, QImage::Format_RGB32);
    {
        QPainter p(&second);
        p.setRenderHint(QPainter::Antialiasing);
        // The calls act on a point in reverse order: scaled, then turned, then shifted. The
        // scene's top right corner (1000, 0) becomes (900, 0), then about (898, -63), then (918,
        // -3), so the shift by 60 makes up for most of the rise.
        p.translate(20, 60);
        p.rotate(-4);
        p.scale(0.9, 0.9);
        paintScene(p, true);
    }
    // If the first picture cannot be written, the second is not tried; either failure gives exit
    // code 1.
    return write(first, dir + QStringLiteral("/bild1.jpg")) &&
                   write(second, dir + QStringLiteral("/bild2.jpg"))
               ? 0
               : 1;
}
