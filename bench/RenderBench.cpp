// One render of the overlay view against the same composition done by Qt's painter:
// views of 640 x 273 and 1920 x 1080, pictures of 1000 x 750 and 6000 x 4000, global zoom
// fit, 100 %, 400 % and 30000 %, zoom of picture 2 at 110 %, angle 7 degrees,
// transparency 50 %. The same renders in each compare mode other than blending, as the
// screen shows them (the divider in the middle, the lens at the view's centre, marks on),
// to set beside the blending ones, and the difference in each of its displays.
// transparency 50 %. Beside them the memory bound of each case: a memset of the view and
// one read of the source bytes the view must sample (the rows of picture 1 that nearest
// sampling takes over the visible columns, and the part of picture 2, or of the level it
// is drawn from, that the view covers).
#include "OverlayGeometry.h"
#include "OverlayRenderer.h"
#include "PictureLevels.h"
#include "ViewMath.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <numeric>
#include <vector>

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
        // Part of the loaded picture: made before any render is timed.
        record.waitForLevels();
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

// The difference mode in each of its displays: 0 the plain difference, 1 grey at gain 4
// with a threshold, 2 false colour, 3 red over the faded picture 1, 4 grey with picture 2's
// brightness matched, 5 grey with sub-pixel edges suppressed.
Overlay::DifferenceStyle differenceStyle(int which)
{
    Overlay::DifferenceStyle s;
    switch (which) {
    case 1:
        s.gain = 4, s.threshold = 20;
        break;
    case 2:
        s.display = Overlay::DifferenceDisplay::FalseColour;
        break;
    case 3:
        s.display = Overlay::DifferenceDisplay::RedOverFaded, s.threshold = 10;
        break;
    case 4:
        s.match.gain[0] = 1.1, s.match.offset[2] = -4;
        break;
    case 5:
        s.suppressSubpixelEdges = true;
        break;
    default:
        break;
    }
    return s;
}

void BM_MotivoDifference(benchmark::State &state)
{
    const int viewW = int(state.range(0)), viewH = int(state.range(1));
    const Overlay::Params p = params(viewW, viewH, int(state.range(2)), int(state.range(3)));
    const TestPicture &pic = picture(int(state.range(2)));
    Overlay::CompareView view;
    view.mode = Overlay::CompareMode::Difference;
    view.difference = differenceStyle(int(state.range(4)));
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

// A byte range of one row, to be read once.
struct Run {
    const std::uint8_t *first;
    std::size_t bytes;
};

// The rows [y0, y1) (from the top) of a view of pixels, columns [x0, x1).
void addRows(std::vector<Run> &runs, const Raster::PixelView &v, std::int64_t x0, std::int64_t x1,
             std::int64_t y0, std::int64_t y1)
{
    x0 = std::clamp<std::int64_t>(x0, 0, v.width);
    x1 = std::clamp<std::int64_t>(x1, 0, v.width);
    y0 = std::clamp<std::int64_t>(y0, 0, v.height);
    y1 = std::clamp<std::int64_t>(y1, 0, v.height);
    const int bytes = v.bits / 8;
    for (std::int64_t y = y0; y < y1 && x0 < x1; ++y)
        runs.push_back({v.topRow(y) + x0 * bytes, std::size_t((x1 - x0) * bytes)});
}

// The source bytes the view must sample, row by row.
std::vector<Run> sampledBytes(const Overlay::Params &p, const Picture &pic)
{
    const Overlay::Geometry g = Overlay::compute(p);
    std::vector<Run> runs;
    // Picture 1, nearest: one source row for each visible view row (or each source row,
    // magnified), over the visible columns.
    const std::int64_t X0 = std::max<std::int64_t>(0, g.ox),
                       X1 = std::min<std::int64_t>(p.viewW, g.ox + g.W1);
    const std::int64_t Y0 = std::max<std::int64_t>(0, g.oy),
                       Y1 = std::min<std::int64_t>(p.viewH, g.oy + g.H1);
    if (X0 < X1 && Y0 < Y1) {
        const Raster::PixelView v = pic.view();
        const std::int64_t c0 = (X0 - g.ox) * p.pw1 / g.W1, c1 = (X1 - 1 - g.ox) * p.pw1 / g.W1 + 1;
        if (g.H1 >= p.ph1) {
            addRows(runs, v, c0, c1, (Y0 - g.oy) * p.ph1 / g.H1,
                    (Y1 - 1 - g.oy) * p.ph1 / g.H1 + 1);
        } else {
            for (std::int64_t Y = Y0; Y < Y1; ++Y) {
                const std::int64_t r = (Y - g.oy) * p.ph1 / g.H1;
                addRows(runs, v, c0, c1, r, r + 1);
            }
        }
    }
    // Picture 2: the view's corners mapped into the level drawn from, their bounding box.
    int level = 0;
    const ReducedPicture *reduced =
        pic.levels() ? pic.levels()->source(levelFor(g.W2, g.H2, p.pw2, p.ph2), &level) : nullptr;
    const Raster::PixelView v2 = reduced ? reduced->view() : pic.view();
    const Overlay::Point o = Overlay::landing(g, p, 0, 0), ex = Overlay::landing(g, p, 1, 0),
                         ey = Overlay::landing(g, p, 0, 1);
    const double a = ex.x - o.x, b = ey.x - o.x, c = ex.y - o.y, d = ey.y - o.y;
    const double det = a * d - b * c;
    double u0 = 1e300, u1 = -1e300, v0 = 1e300, v1 = -1e300;
    for (const auto &[X, Y] : {std::pair{0.0, 0.0},
                               {double(p.viewW), 0.0},
                               {0.0, double(p.viewH)},
                               {double(p.viewW), double(p.viewH)}}) {
        const double dx = X - o.x, dy = Y - o.y;
        const double u = (d * dx - b * dy) / det / (1 << level),
                     v = (a * dy - c * dx) / det / (1 << level);
        u0 = std::min(u0, u), u1 = std::max(u1, u), v0 = std::min(v0, v), v1 = std::max(v1, v);
    }
    addRows(runs, v2, std::int64_t(std::floor(u0)), std::int64_t(std::ceil(u1)) + 1,
            std::int64_t(std::floor(v0)), std::int64_t(std::ceil(v1)) + 1);
    return runs;
}

void BM_MemoryBound(benchmark::State &state)
{
    const int viewW = int(state.range(0)), viewH = int(state.range(1));
    const Overlay::Params p = params(viewW, viewH, int(state.range(2)), int(state.range(3)));
    const std::vector<Run> runs = sampledBytes(p, picture(int(state.range(2))).record);
    std::size_t total = 0;
    for (const Run &r : runs)
        total += r.bytes;
    QImage bit(viewW, viewH, QImage::Format_RGB32);
    for (auto _ : state) {
        std::memset(bit.bits(), 0xFF, std::size_t(bit.sizeInBytes()));
        benchmark::ClobberMemory();
        std::uint64_t sum = 0;
        for (const Run &r : runs) {
            // Eight bytes at a time; the tail of a row byte by byte.
            const std::size_t words = r.bytes / 8;
            for (std::size_t i = 0; i < words; ++i) {
                std::uint64_t w;
                std::memcpy(&w, r.first + 8 * i, 8);
                sum += w;
            }
            for (std::size_t i = words * 8; i < r.bytes; ++i)
                sum += r.first[i];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["sourceMB"] = double(total) / 1e6;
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

// The displays of the difference at the fit and at 100 %.
void differenceCases(benchmark::internal::Benchmark *b)
{
    for (const auto &[w, h] : {std::pair{640, 273}, {1920, 1080}})
        for (const int pic : {1000, 6000})
            for (const int zoom : {0, 100})
                for (int style = 0; style <= 5; ++style)
                    b->Args({w, h, pic, zoom, style});
    b->ArgNames({"viewW", "viewH", "picW", "zoom", "style"})->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Motivo)->Apply(cases);
BENCHMARK(BM_MotivoDifference)->Apply(differenceCases);
BENCHMARK(BM_MotivoMode)->Apply(modeCases);
BENCHMARK(BM_QPainter)->Apply(cases);
BENCHMARK(BM_MemoryBound)->Apply(cases);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
