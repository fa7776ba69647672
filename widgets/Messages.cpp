#include "Messages.h"

#include "DrawDib.h"
#include "MessageBox.h"

#include <QApplication>
#include <QMessageBox>

namespace {

static_assert(kErrorBoxType == MB_ICONERROR);

QMessageBox::Icon iconFor(UINT type)
{
    if ((type & MB_ICONERROR) == MB_ICONERROR)
        return QMessageBox::Critical;
    if ((type & MB_ICONINFORMATION) == MB_ICONINFORMATION)
        return QMessageBox::Information;
    return QMessageBox::NoIcon;
}

// A modal box over the active window, titled with the program's name unless the message
// brings a title of its own.
void showMessageBox(const QString &text, const QString &caption, UINT type)
{
    QMessageBox box(QApplication::activeWindow());
    box.setObjectName(QStringLiteral("MessageBox"));
    box.setWindowTitle(caption.isEmpty() ? QApplication::applicationName() : caption);
    box.setText(text);
    box.setIcon(iconFor(type));
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

} // namespace

void showMessage(const QString &text, MessageKind kind)
{
    QString caption;
    UINT type = MB_OK;
    switch (kind) {
    case MessageKind::Plain:
        break;
    case MessageKind::Information:
        type |= MB_ICONINFORMATION;
        break;
    case MessageKind::Error:
        caption = QCoreApplication::applicationName();
        type |= MB_ICONERROR;
        break;
    }
    MessageBoxW(0, reinterpret_cast<const char16_t *>(text.utf16()),
                caption.isEmpty() ? nullptr : reinterpret_cast<const char16_t *>(caption.utf16()),
                type);
}

void installMessageBoxes()
{
    setMessageBoxHandler(showMessageBox);
    setDrawMessageSink([](const QString &text) { showMessage(text); });
}
