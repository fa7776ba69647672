// Loading 24-megapixel JPEG files: one file into a picture record against Qt's reader
// alone on the same file; the start with two such files, one after the other and at the
// same time, up to the first full view; and a 24-megapixel export written as BMP against
// ImageMagick's command line doing the same composition from file to file.
#include "ImageDecoder.h"
#include "ImageLibrary.h"
#include "OverlayGeometry.h"
#include "OverlayRenderer.h"
#include "ParallelLoad.h"
#include "PictureFile.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

// A 6000 x 4000 photo-like picture (gradients and fine texture, so that the JPEG holds
// detail like a photo), written once as JPEG; `seed` tells the two start pictures apart.
QString photoPath(quint32 seed = 12345)
{
    const QString file = workDir().filePath(QStringLiteral("photo%1.jpg").arg(seed));
    if (QFile::exists(file))
        return file;
    QImage image(6000, 4000, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = int(seed >> 28);
            row[x] = qRgb((x / 24 + noise) & 0xFF, (y / 16 + noise) & 0xFF, ((x + y) / 40) & 0xFF);
        }
    }
    image.save(file, "JPEG", 90);
    return file;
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

// Qt's reader alone: QImageReader::read on the same file.
void BM_QImageReaderRead24Megapixel(benchmark::State &state)
{
    const QString path = photoPath();
    for (auto _ : state) {
        QImageReader reader(path);
        QImage image;
        if (!reader.read(&image))
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_QImageReaderRead24Megapixel)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The view the main window shows first: 640 x 273 at the zoom that fits picture 1, picture
// 2 at 110 %, turned 7 degrees, half transparent.
Overlay::Params firstView(const Picture &p1, const Picture &p2)
{
    Overlay::Params p;
    p.pw1 = p1.width(), p.ph1 = p1.height(), p.pw2 = p2.width(), p.ph2 = p2.height();
    p.Z = std::max<Extended>(1, std::min(640 * 100 / p.pw1, 273 * 100 / p.ph1));
    p.Z2 = 110, p.phi = 7, p.T = 50;
    p.viewW = 640, p.viewH = 273;
    return p;
}

void showFirstView(benchmark::State &state, const Result<Picture> &p1, const Result<Picture> &p2)
{
    if (!p1 || !p2) {
        state.SkipWithError("load failed");
        return;
    }
    QImage bit;
    const Status rendered = Overlay::render(
        bit, Overlay::compute(firstView(p1.value(), p2.value())), p1.value(), p2.value(), false);
    benchmark::DoNotOptimize(rendered.ok());
}

void BM_StartOneAfterTheOther(benchmark::State &state)
{
    const QString a = photoPath(), b = photoPath(777);
    for (auto _ : state) {
        const Result<Picture> p1 = loadPicture(a);
        const Result<Picture> p2 = loadPicture(b);
        showFirstView(state, p1, p2);
    }
}
BENCHMARK(BM_StartOneAfterTheOther)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

void BM_StartTogether(benchmark::State &state)
{
    const QStringList files = {photoPath(), photoPath(777)};
    for (auto _ : state) {
        const std::vector<Result<Picture>> loaded = loadPictures(files);
        showFirstView(state, loaded[0], loaded[1]);
    }
}
BENCHMARK(BM_StartTogether)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// The export: picture 1 at 100 % without margins (24 megapixels), picture 2 over it as in
// the first view, rendered and written as BMP.
Overlay::Params exportView(const Picture &p1, const Picture &p2)
{
    Overlay::Params p = firstView(p1, p2);
    p.Z = 100;
    p.exportMode = true;
    return p;
}

void BM_ExportBmp24Megapixel(benchmark::State &state)
{
    const std::vector<Result<Picture>> loaded = loadPictures({photoPath(), photoPath(777)});
    const Overlay::Params p = exportView(loaded[0].value(), loaded[1].value());
    const QString out = workDir().filePath(QStringLiteral("export.bmp"));
    for (auto _ : state) {
        QImage bit;
        if (!Overlay::render(bit, Overlay::compute(p), loaded[0].value(), loaded[1].value(), false)
                 .ok() ||
            !PictureFile::save(bit, out).ok())
            state.SkipWithError("export failed");
    }
}
BENCHMARK(BM_ExportBmp24Megapixel)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// The export's composite alone, rendered into a fresh bitmap as the export does.
void BM_RenderExport24Megapixel(benchmark::State &state)
{
    const std::vector<Result<Picture>> loaded = loadPictures({photoPath(), photoPath(777)});
    const Overlay::Params p = exportView(loaded[0].value(), loaded[1].value());
    for (auto _ : state) {
        QImage bit;
        if (!Overlay::render(bit, Overlay::compute(p), loaded[0].value(), loaded[1].value(), false)
                 .ok())
            state.SkipWithError("render failed");
        benchmark::DoNotOptimize(bit.constBits());
    }
}
BENCHMARK(BM_RenderExport24Megapixel)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// The same from file to file: both pictures loaded, the export rendered and written.
void BM_ExportBmpFromFiles(benchmark::State &state)
{
    const QStringList files = {photoPath(), photoPath(777)};
    const QString out = workDir().filePath(QStringLiteral("export-files.bmp"));
    for (auto _ : state) {
        const std::vector<Result<Picture>> loaded = loadPictures(files);
        QImage bit;
        if (!loaded[0] || !loaded[1] ||
            !Overlay::render(bit,
                             Overlay::compute(exportView(loaded[0].value(), loaded[1].value())),
                             loaded[0].value(), loaded[1].value(), false)
                 .ok() ||
            !PictureFile::save(bit, out).ok())
            state.SkipWithError("export failed");
    }
}
BENCHMARK(BM_ExportBmpFromFiles)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// The 24-megapixel composite of the export, rendered once.
const QImage &exportComposite()
{
    static const QImage composite = [] {
        const std::vector<Result<Picture>> loaded = loadPictures({photoPath(), photoPath(777)});
        const Overlay::Params p = exportView(loaded[0].value(), loaded[1].value());
        QImage bit;
        if (!Overlay::render(bit, Overlay::compute(p), loaded[0].value(), loaded[1].value(), false)
                 .ok())
            bit = QImage();
        return bit;
    }();
    return composite;
}

// Writing the composite as BMP alone.
void BM_SaveBmp24Megapixel(benchmark::State &state)
{
    const QString out = workDir().filePath(QStringLiteral("saved.bmp"));
    if (exportComposite().isNull())
        state.SkipWithError("render failed");
    for (auto _ : state) {
        if (!PictureFile::save(exportComposite(), out).ok())
            state.SkipWithError("save failed");
    }
}
BENCHMARK(BM_SaveBmp24Megapixel)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The same through Qt's writer, as the program saved BMP before: a 24-bit conversion first.
void BM_QtWriterBmp24Megapixel(benchmark::State &state)
{
    const QString out = workDir().filePath(QStringLiteral("qt.bmp"));
    if (exportComposite().isNull())
        state.SkipWithError("render failed");
    for (auto _ : state) {
        QImageWriter writer(out, "bmp");
        if (!writer.write(exportComposite().convertToFormat(QImage::Format_RGB888)))
            state.SkipWithError("save failed");
    }
}
BENCHMARK(BM_QtWriterBmp24Megapixel)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// ImageMagick's command line: picture 2 made half transparent, mapped by the same affine
// placement, laid over picture 1 and written as BMP, from file to file. With argument 1
// it samples bilinearly as our render does (no filter); with 0 it uses its default
// resampling for distortions.
void BM_ImageMagickExportBmp(benchmark::State &state)
{
    QString program = QStandardPaths::findExecutable(QStringLiteral("magick"));
    if (program.isEmpty())
        program = QStandardPaths::findExecutable(QStringLiteral("convert"));
    if (program.isEmpty()) {
        state.SkipWithError("ImageMagick is not installed");
        return;
    }
    const QString a = photoPath(), b = photoPath(777);
    const std::vector<Result<Picture>> loaded = loadPictures({a, b});
    const Overlay::Params p = exportView(loaded[0].value(), loaded[1].value());
    const Overlay::Geometry g = Overlay::compute(p);
    // Picture 2's pixel (x, y) lands at o + x * ex + y * ey.
    const Overlay::Point o = Overlay::landing(g, p, 0, 0);
    const Overlay::Point ex = Overlay::landing(g, p, 1, 0);
    const Overlay::Point ey = Overlay::landing(g, p, 0, 1);
    const QString affine = QStringLiteral("%1,%2,%3,%4,%5,%6")
                               .arg(ex.x - o.x, 0, 'f', 9)
                               .arg(ex.y - o.y, 0, 'f', 9)
                               .arg(ey.x - o.x, 0, 'f', 9)
                               .arg(ey.y - o.y, 0, 'f', 9)
                               .arg(o.x, 0, 'f', 6)
                               .arg(o.y, 0, 'f', 6);
    QStringList args = {
        a,     "(",   b,          "-alpha",         "set",        "-channel", "A", "-evaluate",
        "set", "50%", "+channel", "-virtual-pixel", "transparent"};
    if (state.range(0) == 1)
        args << "-interpolate"
             << "bilinear"
             << "-filter"
             << "point";
    args << "-distort"
         << "AffineProjection" << affine << ")"
         << "-compose"
         << "over"
         << "-composite"
         << "-type"
         << "TrueColor"
         << QStringLiteral("BMP3:") + workDir().filePath(QStringLiteral("magick.bmp"));
    for (auto _ : state) {
        if (QProcess::execute(program, args) != 0)
            state.SkipWithError("ImageMagick failed");
    }
}
BENCHMARK(BM_ImageMagickExportBmp)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
