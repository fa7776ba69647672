// Program start: creates the windows once each, in their order, and runs the message loop
// until the main window closes.
#include "HandlerGuard.h"
#include "MainUnit.h"
#include "MessageBox.h"
#include "Windows.h"

#include <QApplication>
#include <QMessageBox>

namespace {

// Message boxes of the program: modal, over the active window, titled with the
// application's name unless they bring a title of their own.
void showMessageBox(const QString &text, const QString &caption, UINT type)
{
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(caption.isEmpty() ? QApplication::applicationName() : caption);
    box.setText(text);
    box.setIcon((type & kErrorBoxType) == kErrorBoxType ? QMessageBox::Critical
                                                        : QMessageBox::NoIcon);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Motivo"));
    QApplication::setOrganizationName(QStringLiteral("Zelvano"));
    setMessageBoxHandler(showMessageBox);

    Windows::create();

    MainForm->show();
    MainForm->raise();
    MainForm->activateWindow();
    const int result = app.exec();
    Windows::destroy();
    return result;
}
