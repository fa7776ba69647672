// Time to load a 24-megapixel JPEG into a picture record, and the steps it is made of.
#include "ImageDecoder.h"
#include "ImageLibrary.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// A 6000 x 4000 photo-like picture (gradients and detail) written once as JPEG.
const QString &photoPath()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        QImage image(6000, 4000, QImage::Format_RGB32);
        QPainter p(&image);
        QLinearGradient g(0, 0, 6000, 4000);
        g.setColorAt(0, QColor(30, 90, 160));
        g.setColorAt(1, QColor(240, 200, 120));
        p.fillRect(image.rect(), g);
        p.setPen(QPen(QColor(20, 60, 20), 3));
        for (int i = 0; i < 4000; ++i)
            p.drawLine((i * 7919) % 6000, (i * 104729) % 4000, (i * 1299709) % 6000,
                       (i * 15485863) % 4000);
        p.end();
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
