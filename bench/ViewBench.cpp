// The main window's way from the user to the pixel, over the example pictures in the
// 640 x 273 view: a wheel notch over the view and a keystroke's change of a number field,
// each drawn at once and completely. The meter never starts (no pause between changes).
// Only object names are used, so that the same measure runs on any version of the window.
#include "MainUnit.h"
#include "SpinEdit.h"
#include "Windows.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWheelEvent>

#include <benchmark/benchmark.h>

namespace {

void processEventsFor(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void startWindow()
{
    Windows::create();
    MainForm->startFiles = {QStringLiteral(MOTIVO_EXAMPLES "/bild1.jpg"),
                            QStringLiteral(MOTIVO_EXAMPLES "/bild2.jpg")};
    MainForm->show();
    processEventsFor(500);
}

// Up and down in turn, about a point of the view.
void wheelNotch(benchmark::State &state)
{
    startWindow();
    QWidget *view = MainForm->findChild<QWidget *>(QStringLiteral("PaintBox1"));
    const QPointF at(313, 121);
    int delta = 120;
    for (auto _ : state) {
        QWheelEvent e(at, view->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &e);
        delta = -delta;
    }
    Windows::destroy();
}
BENCHMARK(wheelNotch)->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();

// The zoom of picture 2 between 100 and 101, as typing or stepping writes the field.
void keystroke(benchmark::State &state)
{
    startWindow();
    auto *field = MainForm->findChild<SpinEdit *>(QStringLiteral("Zoomed2"));
    int zoom = 100;
    for (auto _ : state) {
        zoom = zoom == 100 ? 101 : 100;
        field->setValue(zoom);
    }
    Windows::destroy();
}
BENCHMARK(keystroke)->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
