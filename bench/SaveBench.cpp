// Writing a 24-megapixel composite as PNG: our writer (libpng, row by row) in its settings
// against Qt's PNG writer, on a photo-like 6000 x 4000 picture as the output is composed
// (opaque 32-bit colour): the example photo at its own scale, tiled and mirrored, with the
// faint noise of a camera's sensor, which is what makes photos compress slowly. Each case reports
// the file's size beside its time; the whole save to a file by name (what the saver's thread does)
// is the last case.
#include "PictureFile.h"
#include "PngWriter.h"

#include <QBuffer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>

#include <png.h>

#include <algorithm>
#include <cstdint>

#include <benchmark/benchmark.h>

namespace {

const QImage &composite()
{
    static const QImage image = [] {
        const QImage photo = QImage(QStringLiteral(MOTIVO_EXAMPLES "/bild1.jpg"))
                                 .convertToFormat(QImage::Format_RGB32);
        QImage image(6000, 4000, QImage::Format_RGB32);
        std::uint32_t seed = 12345;
        for (int y = 0; y < image.height(); ++y) {
            const int ty = y / photo.height() % 2 ? photo.height() - 1 - y % photo.height()
                                                  : y % photo.height();
            const auto *in = reinterpret_cast<const QRgb *>(photo.constScanLine(ty));
            auto *out = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const int tx = x / photo.width() % 2 ? photo.width() - 1 - x % photo.width()
                                                     : x % photo.width();
                seed = seed * 1664525u + 1013904223u;
                const auto noisy = [&](int c, int shift) {
                    return std::clamp(c + int((seed >> shift) & 7) - 3, 0, 255);
                };
                const QRgb c = in[tx];
                out[x] = qRgb(noisy(qRed(c), 8), noisy(qGreen(c), 14), noisy(qBlue(c), 20));
            }
        }
        return image;
    }();
    return image;
}

void report(benchmark::State &state, qint64 bytes)
{
    state.counters["MB"] = double(bytes) / 1e6;
}

void BM_OurPng(benchmark::State &state)
{
    const QImage &image = composite();
    PngWriter::Settings settings;
    settings.level = int(state.range(0));
    settings.filter = int(state.range(1));
    settings.rleOnly = state.range(2) != 0;
    QByteArray bytes;
    bytes.reserve(80 << 20);
    for (auto _ : state) {
        bytes.clear();
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!PngWriter::write(image, buffer, {}, {}, settings).ok())
            state.SkipWithError("write failed");
    }
    report(state, bytes.size());
}

void BM_QtPng(benchmark::State &state)
{
    const QImage &image = composite();
    QByteArray bytes;
    bytes.reserve(80 << 20);
    for (auto _ : state) {
        bytes.clear();
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // As the program wrote PNG before: 24-bit colour through Qt's writer.
        if (!QImageWriter(&buffer, "png").write(image.convertToFormat(QImage::Format_RGB888)))
            state.SkipWithError("write failed");
    }
    report(state, bytes.size());
}

void BM_SaveFile(benchmark::State &state)
{
    const QImage &image = composite();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("bild.png"));
    for (auto _ : state) {
        if (!PictureFile::save(image, file).ok())
            state.SkipWithError("save failed");
    }
    report(state, QFileInfo(file).size());
}

void ourCases(benchmark::internal::Benchmark *b)
{
    b->ArgNames({"level", "filter", "rle"});
    for (const int filter : {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_PAETH})
        b->Args({1, filter, 0});
    b->Args({1, PNG_FILTER_SUB, 1});
    b->Args({1, PNG_FILTER_UP, 1});
    b->Args({2, PNG_FILTER_SUB, 0});
    b->Args({3, PNG_FILTER_SUB, 0});
}

BENCHMARK(BM_OurPng)->Apply(ourCases)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QtPng)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveFile)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
