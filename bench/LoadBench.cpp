// Time to load a 24-megapixel JPEG into a picture record, and the steps it is made of.
#include "ImageDecoder.h"
#include "ImageLibrary.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// A 6000 x 4000 photo-like picture (gradients and detail) written once as JPEG.
const QString &photoPath()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        // Gradients with fine texture, so that the JPEG holds detail like a photo.
        QImage image(6000, 4000, QImage::Format_RGB32);
        quint32 seed = 12345;
        for (int y = 0; y < image.height(); ++y) {
            auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                seed = seed * 1664525u + 1013904223u;
                const int noise = int(seed >> 28);
                row[x] =
                    qRgb((x / 24 + noise) & 0xFF, (y / 16 + noise) & 0xFF, ((x + y) / 40) & 0xFF);
            }
        }
        const QString file = dir.filePath(QStringLiteral("photo24mp.jpg"));
        image.save(file, "JPEG", 90);
        return file;
    }();
    return path;
}

void BM_PxOpenImage24Megapixel(benchmark::State &state)
{
    const QByteArray name = photoPath().toUtf8();
    for (auto _ : state) {
        dib d;
        PxOpenImage(&d, name.constData(), 0, 0);
        if (!d.poi)
            state.SkipWithError("load failed");
        FreeDib(d);
    }
}
BENCHMARK(BM_PxOpenImage24Megapixel)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_QImageReadOnly24Megapixel(benchmark::State &state)
{
    for (auto _ : state) {
        QImage image(photoPath());
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_QImageReadOnly24Megapixel)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
