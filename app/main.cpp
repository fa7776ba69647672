// Program start: reads the command line, creates the windows once each, in their order,
// and runs the message loop until the main window closes.
#include "AlignCommand.h"
#include "ApplyCommand.h"
#include "BatchCommand.h"
#include "CommandLine.h"
#include "MainUnit.h"
#include "Messages.h"
#include "Translations.h"
#include "Windows.h"

#include <QApplication>
#include <QCoreApplication>
#include <QIcon>

#include <cstdio>

namespace {

QStringList argumentList(int argc, char *argv[])
{
    QStringList list;
    for (int i = 0; i < argc; ++i)
        list << QString::fromLocal8Bit(argv[i]);
    return list;
}

// The toolkit's own options all begin with a dash; without one, the first reading is final.
bool mayHoldToolkitOptions(const QStringList &arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i].startsWith(QLatin1Char('-')))
            return true;
    }
    return false;
}

// A call that works without a window, or with its options, never needs the toolkit's
// options: even its mistakes are told without a display.
bool asksForNoWindow(const QStringList &arguments)
{
    static const QStringList kWords = {
        QStringLiteral("--align"),         QStringLiteral("--refine"),
        QStringLiteral("--apply"),         QStringLiteral("--stapel"),
        QStringLiteral("--ohne-rotation"), QStringLiteral("--mit-stauchung"),
        QStringLiteral("--modell"),        QStringLiteral("--transform"),
        QStringLiteral("--ausgabe"),       QStringLiteral("--differenz"),
        QStringLiteral("--ausgabe-ordner")};
    for (qsizetype i = 1; i < arguments.size() && arguments[i] != QStringLiteral("--"); ++i) {
        const QString word = arguments[i].section(QLatin1Char('='), 0, 0);
        if (kWords.contains(word))
            return true;
    }
    return false;
}

int printAndEnd(const CommandLine::Outcome &outcome)
{
    std::FILE *to = outcome.exitCode == 0 ? stdout : stderr;
    std::fputs(outcome.text.toLocal8Bit().constData(), to);
    std::fflush(to);
    return outcome.exitCode;
}

} // namespace

int main(int argc, char *argv[])
{
    // Help, version and plain wrong calls are printed before anything needs a display.
    const QStringList arguments = argumentList(argc, argv);
    const CommandLine::Outcome early = CommandLine::parse(arguments);
    if (early.action == CommandLine::Outcome::Exit &&
        (early.exitCode == 0 || !mayHoldToolkitOptions(arguments) || asksForNoWindow(arguments)))
        return printAndEnd(early);
    // Aligning from the command line needs no display either: only decoding and arithmetic.
    if (early.action == CommandLine::Outcome::Align) {
        QCoreApplication core(argc, argv);
        return printAndEnd(AlignCommand::run(early));
    }
    if (early.action == CommandLine::Outcome::Refine) {
        QCoreApplication core(argc, argv);
        return printAndEnd(AlignCommand::refine(early));
    }
    if (early.action == CommandLine::Outcome::Apply) {
        QCoreApplication core(argc, argv);
        return printAndEnd(ApplyCommand::run(early));
    }
    if (early.action == CommandLine::Outcome::Batch) {
        QCoreApplication core(argc, argv);
        return BatchCommand::run(early);
    }

    // The application takes the toolkit's own options (-style, -platform, ...) out of the
    // arguments; what is left is read once more.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Motivo"));
    QApplication::setOrganizationName(QStringLiteral("Zelvano"));
    QApplication::setApplicationVersion(CommandLine::versionNumber());
    // The desktop entry and the icon that an installed program finds in the icon theme.
    QGuiApplication::setDesktopFileName(QStringLiteral(MOTIVO_APP_ID));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral(MOTIVO_APP_ID)));
    const CommandLine::Outcome outcome = CommandLine::parse(QApplication::arguments());
    if (outcome.action == CommandLine::Outcome::Exit)
        return printAndEnd(outcome);
    installQtTranslations();
    installMessageBoxes();

    Windows::create();

    MainForm->startFiles = outcome.files;
    MainForm->startSession = outcome.sessionFile;
    MainForm->show();
    MainForm->raise();
    MainForm->activateWindow();
    const int result = app.exec();
    Windows::destroy();
    return result;
}
