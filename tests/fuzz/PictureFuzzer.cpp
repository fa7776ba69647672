// Fuzzes picture loading: any bytes go through the loader's conversion to a record, and a
// record that loads is drawn and rendered as picture 2. Any fault aborts, so that the
// fuzzer keeps the input.
#include "ImageLibrary.h"
#include "LoadDrawRender.h"

#include <QGuiApplication>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void silence(QtMsgType, const QMessageLogContext &, const QString &) {}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Qt's image plugins need an application object; it lives as long as the process.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int qtArgc = 1;
    static char *qtArgv[] = {(*argv)[0], nullptr};
    (void)argc;
    new QGuiApplication(qtArgc, qtArgv);
    // Decoders complain about every broken file; that is the normal case here.
    qInstallMessageHandler(silence);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    dib loaded;
    PxOpenImageBytes(&loaded, data, size);
    const QStringList faults = LoadDrawRender::exercise(loaded);
    if (!faults.isEmpty()) {
        std::fprintf(stderr, "fault: %s\n", qPrintable(faults.join(QStringLiteral("; "))));
        std::abort();
    }
    return 0;
}
