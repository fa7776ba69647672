// Program start: reads the command line, creates the windows once each, in their order,
// and runs the message loop until the main window closes.
#include "AlignCommand.h"
#include "ApplyCommand.h"
#include "BatchCommand.h"
#include "ChangeCommand.h"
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
    // The reading is final before anything needs a display: help, version and every wrong
    // call are printed without one. The toolkit's own options are left out of it; the
    // application takes them below.
    const CommandLine::Outcome outcome = CommandLine::parse(argumentList(argc, argv));
    if (outcome.action == CommandLine::Outcome::Exit)
        return printAndEnd(outcome);
    // Aligning from the command line needs no display either: only decoding and arithmetic.
    if (outcome.action == CommandLine::Outcome::Align) {
        QCoreApplication core(argc, argv);
        return printAndEnd(AlignCommand::run(outcome));
    }
    if (outcome.action == CommandLine::Outcome::Refine) {
        QCoreApplication core(argc, argv);
        return printAndEnd(AlignCommand::refine(outcome));
    }
    if (outcome.action == CommandLine::Outcome::Apply) {
        QCoreApplication core(argc, argv);
        return printAndEnd(ApplyCommand::run(outcome));
    }
    if (outcome.action == CommandLine::Outcome::Changes) {
        QCoreApplication core(argc, argv);
        return printAndEnd(ChangeCommand::run(outcome));
    }
    if (outcome.action == CommandLine::Outcome::Batch) {
        QCoreApplication core(argc, argv);
        return BatchCommand::run(outcome);
    }

    // The application takes the toolkit's own options (-style, -platform, ...).
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Motivo"));
    QApplication::setOrganizationName(QStringLiteral("Zelvano"));
    QApplication::setApplicationVersion(CommandLine::versionNumber());
    // The desktop entry and the icon that an installed program finds in the icon theme.
    QGuiApplication::setDesktopFileName(QStringLiteral(MOTIVO_APP_ID));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral(MOTIVO_APP_ID)));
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
