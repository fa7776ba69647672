// Time to draw a 24-bit picture scaled into an off-screen surface with DrawDib, next to
// Qt's own scaled drawing of the same picture into the same rectangle without smoothing
// (from a 32-bit copy and from a 24-bit copy of the picture), and next to clearing the
// surface. Pictures of 1000 x 750 and 6000 x 4000 pixels, surfaces
// of the view's design size and of a full-HD screen, zoom to fit, 100 %, 400 % and
// 30000 %, the destination at 0, 0 with the zoomed size.
#include "DrawDib.h"
#include "ImageLibrary.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace {

struct Size {
    int w;
    int h;
};

// A photo-like 24-bit picture: smooth gradients with fine detail, so that no row or column
// repeats.
class BenchPicture {
public:
    explicit BenchPicture(Size size)
    {
        PxNewImage(&d, size.w, size.h, 24, nullptr, 0);
        std::uint32_t noise = 12345;
        for (int y = 0; y < size.h; ++y) {
            BYTE *row = d.poi + std::int64_t(d.bytew) * y;
            for (int x = 0; x < size.w; ++x) {
                noise = noise * 1664525u + 1013904223u;
                row[3 * x] = BYTE(x * 255 / size.w);
                row[3 * x + 1] = BYTE(y * 255 / size.h);
                row[3 * x + 2] = BYTE((x ^ y) + (noise >> 28));
            }
        }
        // The same picture for Qt, converted beforehand: in the surface's own format, Qt's
        // fastest case, and byte for byte as the picture's rows hold it.
        bgr = QImage(size.w, size.h, QImage::Format_BGR888);
        for (int y = 0; y < size.h; ++y)
            std::memcpy(bgr.scanLine(y), d.poi + std::int64_t(d.bytew) * (size.h - 1 - y),
                        std::size_t(size.w) * 3);
        rgb32 = bgr.convertToFormat(QImage::Format_RGB32);
    }
    ~BenchPicture() { PxFreeImage(d); }

    dib d;
    QImage rgb32;
    QImage bgr;
};

BenchPicture &picture(Size size)
{
    static std::map<std::pair<int, int>, std::unique_ptr<BenchPicture>> pictures;
    auto &p = pictures[{size.w, size.h}];
    if (!p)
        p = std::make_unique<BenchPicture>(size);
    return *p;
}

// 0 stands for the zoom that fits the picture into the surface, as the main window picks it.
int zoomFor(int zoom, Size pic, Size surface)
{
    if (zoom != 0)
        return zoom;
    return std::min(surface.w * 100 / pic.w, surface.h * 100 / pic.h);
}

Size zoomed(Size pic, int zoom)
{
    return {int(std::int64_t(pic.w) * zoom / 100), int(std::int64_t(pic.h) * zoom / 100)};
}

void drawDib(benchmark::State &state, Size picSize, Size surfaceSize, int zoom)
{
    BenchPicture &pic = picture(picSize);
    QImage surface(surfaceSize.w, surfaceSize.h, QImage::Format_RGB32);
    surface.fill(Qt::white);
    const HDC dc = Gdi::createBitmapDC(&surface);
    const Size dest = zoomed(picSize, zoomFor(zoom, picSize, surfaceSize));
    for (auto _ : state) {
        DrawDib(dc, 0, 0, dest.w, dest.h, pic.d, 0, 0, picSize.w, picSize.h, false, SRCCOPY);
        benchmark::DoNotOptimize(surface.constBits());
        benchmark::ClobberMemory();
    }
    Gdi::releaseDC(dc);
}

void qtPainter(benchmark::State &state, Size picSize, Size surfaceSize, int zoom, bool bgr)
{
    BenchPicture &pic = picture(picSize);
    const QImage &image = bgr ? pic.bgr : pic.rgb32;
    QImage surface(surfaceSize.w, surfaceSize.h, QImage::Format_RGB32);
    surface.fill(Qt::white);
    const Size dest = zoomed(picSize, zoomFor(zoom, picSize, surfaceSize));
    QPainter painter(&surface);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (auto _ : state) {
        painter.drawImage(QRect(0, 0, dest.w, dest.h), image, QRect(0, 0, picSize.w, picSize.h));
        benchmark::DoNotOptimize(surface.constBits());
        benchmark::ClobberMemory();
    }
}

void clearSurface(benchmark::State &state, Size surfaceSize)
{
    QImage surface(surfaceSize.w, surfaceSize.h, QImage::Format_RGB32);
    for (auto _ : state) {
        std::memset(surface.bits(), 0xFF, std::size_t(surface.sizeInBytes()));
        benchmark::DoNotOptimize(surface.constBits());
        benchmark::ClobberMemory();
    }
}

std::string zoomName(int zoom)
{
    return zoom == 0 ? "fit" : std::to_string(zoom);
}

std::string sizeName(Size s)
{
    return std::to_string(s.w) + "x" + std::to_string(s.h);
}

void registerAll()
{
    const Size pictures[] = {{1000, 750}, {6000, 4000}};
    const Size surfaces[] = {{640, 273}, {1920, 1080}};
    const int zooms[] = {0, 100, 400, 30000};
    for (Size pic : pictures) {
        for (Size surface : surfaces) {
            for (int zoom : zooms) {
                const std::string name =
                    sizeName(pic) + "/" + sizeName(surface) + "/zoom:" + zoomName(zoom);
                benchmark::RegisterBenchmark(("DrawDib/" + name).c_str(), drawDib, pic, surface,
                                             zoom)
                    ->Unit(benchmark::kMicrosecond);
                benchmark::RegisterBenchmark(("QPainter/" + name).c_str(), qtPainter, pic, surface,
                                             zoom, false)
                    ->Unit(benchmark::kMicrosecond);
                benchmark::RegisterBenchmark(("QPainterBGR888/" + name).c_str(), qtPainter, pic,
                                             surface, zoom, true)
                    ->Unit(benchmark::kMicrosecond);
                benchmark::RegisterBenchmark(("memset/" + name).c_str(), clearSurface, surface)
                    ->Unit(benchmark::kMicrosecond);
            }
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
