// Program start: creates the windows once each, in their order, and runs the message loop
// until the main window closes.
#include "MainUnit.h"
#include "Messages.h"
#include "Translations.h"
#include "Windows.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Motivo"));
    QApplication::setOrganizationName(QStringLiteral("Zelvano"));
    installQtTranslations();
    installMessageBoxes();

    Windows::create();

    MainForm->show();
    MainForm->raise();
    MainForm->activateWindow();
    const int result = app.exec();
    Windows::destroy();
    return result;
}
