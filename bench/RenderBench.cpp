// One render of the overlay view against the same composition done by Qt's painter:
// views of 640 x 273 and 1920 x 1080, pictures of 1000 x 750 and 6000 x 4000, global zoom
// fit, 100 %, 400 % and 30000 %, zoom of picture 2 at 110 %, angle 7 degrees,
// transparency 50 %. The same renders in each compare mode other than blending, as the
// screen shows them (the divider in the middle, the lens at the view's centre, marks on),
// to set beside the blending ones.
#include "OverlayGeometry.h"
#include "OverlayRenderer.h"
#include "ViewMath.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>

namespace {

// A picture with detail everywhere, as a record and as a QImage of the same pixels.
struct TestPicture {
    Picture record;
    QImage image;
    TestPicture(int w, int h) : record(Picture::blank(w, h, 24))
    {
        for (int y = 0; y < h; ++y) {
            std::uint8_t *row = record.pixels() + record.stride() * y;
            for (int x = 0; x < w; ++x) {
                row[3 * x] = std::uint8_t(x * 7 + y);
                row[3 * x + 1] = std::uint8_t(y * 3);
                row[3 * x + 2] = std::uint8_t((x ^ y) * 5);
            }
        }
        image = QImage(record.pixels(), w, h, record.stride(), QImage::Format_BGR888)
                    .mirrored()
                    .convertToFormat(QImage::Format_RGB32);
    }
};

TestPicture &picture(int w)
{
    static std::map<int, TestPicture> pictures;
    auto it = pictures.find(w);
    if (it == pictures.end())
        it = pictures.try_emplace(w, w, w * 3 / 4).first;
    return it->second;
}

Overlay::Params params(int viewW, int viewH, int picW, int zoom)
{
    const TestPicture &p = picture(picW);
    Overlay::Params q;
    q.pw1 = q.pw2 = p.image.width();
    q.ph1 = q.ph2 = p.image.height();
    q.Z = zoom > 0 ? zoom : std::max(1, ViewMath::fitZoom(viewW, viewH, q.pw1, q.ph1));
    q.Z2 = 110;
    q.phi = 7;
    q.T = 50;
    q.viewW = viewW;
    q.viewH = viewH;
    return q;
}

void BM_Motivo(benchmark::State &state)
{
    const int viewW = int(state.range(0)), viewH = int(state.range(1));
    const Overlay::Params p = params(viewW, viewH, int(state.range(2)), int(state.range(3)));
    const TestPicture &pic = picture(int(state.range(2)));
    QImage bit;
    for (auto _ : state) {
        const Status rendered =
            Overlay::render(bit, Overlay::compute(p), pic.record, pic.record, false);
        benchmark::DoNotOptimize(rendered.ok());
        benchmark::DoNotOptimize(bit.constBits());
    }
}

void BM_MotivoMode(benchmark::State &state)
{
    const int viewW = int(state.range(0)), viewH = int(state.range(1));
    const Overlay::Params p = params(viewW, viewH, int(state.range(2)), int(state.range(3)));
    const TestPicture &pic = picture(int(state.range(2)));
    Overlay::CompareView view;
    view.mode = Overlay::CompareMode(state.range(4));
    view.splitFraction = 0.5;
    view.lensInside = true;
    view.lensX = viewW / 2;
    view.lensY = viewH / 2;
    view.marks = true;
    QImage bit;
    for (auto _ : state) {
        const Status rendered =
            Overlay::render(bit, Overlay::compute(p), pic.record, pic.record, false, view);
        benchmark::DoNotOptimize(rendered.ok());
        benchmark::DoNotOptimize(bit.constBits());
    }
}

void BM_QPainter(benchmark::State &state)
{
    const int viewW = int(state.range(0)), viewH = int(state.range(1));
    const Overlay::Params p = params(viewW, viewH, int(state.range(2)), int(state.range(3)));
    const Overlay::Geometry g = Overlay::compute(p);
    const TestPicture &pic = picture(int(state.range(2)));
    QImage bit(viewW, viewH, QImage::Format_RGB32);
    for (auto _ : state) {
        bit.fill(Qt::white);
        QPainter painter(&bit);
        painter.drawImage(QRectF(0, 0, double(g.W1), double(g.H1)), pic.image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(0.5);
        QTransform t;
        t.translate(double(g.px), double(g.py + g.H2));
        t.rotate(-7);
        t.translate(0, -double(g.H2));
        painter.setTransform(t);
        painter.drawImage(QRectF(0, 0, double(g.W2), double(g.H2)), pic.image);
        painter.end();
        benchmark::DoNotOptimize(bit.constBits());
    }
}

void cases(benchmark::internal::Benchmark *b)
{
    for (const auto &[w, h] : {std::pair{640, 273}, {1920, 1080}})
        for (const int pic : {1000, 6000})
            for (const int zoom : {0, 100, 400, 30000})
                b->Args({w, h, pic, zoom});
    b->ArgNames({"viewW", "viewH", "picW", "zoom"})->Unit(benchmark::kMillisecond);
}

// The modes after blending, in their order: difference, split, checker, lens.
void modeCases(benchmark::internal::Benchmark *b)
{
    for (const auto &[w, h] : {std::pair{640, 273}, {1920, 1080}})
        for (const int pic : {1000, 6000})
            for (const int zoom : {0, 100, 400, 30000})
                for (const auto mode :
                     {Overlay::CompareMode::Difference, Overlay::CompareMode::Split,
                      Overlay::CompareMode::Checker, Overlay::CompareMode::Lens})
                    b->Args({w, h, pic, zoom, int(mode)});
    b->ArgNames({"viewW", "viewH", "picW", "zoom", "mode"})->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Motivo)->Apply(cases);
BENCHMARK(BM_MotivoMode)->Apply(modeCases);
BENCHMARK(BM_QPainter)->Apply(cases);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
