/*
 * Turns Win32-style message box requests into modal Qt boxes. The three functions that show or ask
 * encode their request as MB_ bits and pass it to MessageBoxWithDetails; installMessageBoxes
 * registers showMessageBox as the handler that draws the box and answers with an ID code. The
 * asking functions then translate that code into a bool or an UnsavedChoice. Register the handler
 * before the first message that should appear as a box.
 */
#include "Messages.h"

#include "DrawDib.h"
#include "MessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {

static_assert(kErrorBoxType == MB_ICONERROR);

QMessageBox::Icon iconFor(UINT type)
{
    if ((type & MB_ICONERROR) == MB_ICONERROR)
        return QMessageBox::Critical;
    if ((type & MB_ICONQUESTION) == MB_ICONQUESTION)
        return QMessageBox::Question;
    if ((type & MB_ICONINFORMATION) == MB_ICONINFORMATION)
        return QMessageBox::Information;
    return QMessageBox::NoIcon;
}

// A modal box over the active window, titled with the program's name unless the message
// brings a title of its own; the button that ended it.
int showMessageBox(const QString &text, const QString &caption, UINT type)
{
    QMessageBox box(QApplication::activeWindow());
    box.setObjectName(QStringLiteral("MessageBox"));
    box.setWindowTitle(caption.isEmpty() ? QApplication::applicationName() : caption);
    box.setText(text);
    // The handler's signature has no room for the details, so they are fetched from the message
    // box layer.
    box.setDetailedText(messageBoxDetails());
    box.setIcon(iconFor(type));
    // MB_YESNO is 4 and MB_YESNOCANCEL is 3, so they share no bits: 0x23 gives 0 for the first
    // mask and 3 for the second, and gets three buttons. 0x24 fails the first test and becomes a
    // yes/no question below.
    if ((type & MB_YESNO) != MB_YESNO && (type & MB_YESNOCANCEL) == MB_YESNOCANCEL) {
        box.setStandardButtons(QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
        box.button(QMessageBox::Save)->setText(QStringLiteral("Speichern"));
        box.button(QMessageBox::Discard)->setText(QStringLiteral("Verwerfen"));
        box.button(QMessageBox::Cancel)->setText(QStringLiteral("Abbrechen"));
        box.setDefaultButton(QMessageBox::Save);
        box.setEscapeButton(QMessageBox::Cancel);
        const int chosen = box.exec();
        return chosen == QMessageBox::Save      ? IDYES
               : chosen == QMessageBox::Discard ? IDNO
                                                : IDCANCEL;
    }
    const bool question = (type & MB_YESNO) == MB_YESNO;
    box.setStandardButtons(question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok);
    // A question's safe answer is the default: Return alone writes nothing.
    box.setDefaultButton(question ? QMessageBox::No : QMessageBox::Ok);
    const int answer = box.exec();
    // With a single button, closing the box by Escape also counts as IDOK.
    if (!question)
        return IDOK;
    return answer == QMessageBox::Yes ? IDYES : IDNO;
}

} // namespace

void showMessage(const QString &text, MessageKind kind, const QString &details)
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
    MessageBoxWithDetails(text, details, caption, type);
}

bool askYesNo(const QString &question)
{
    return MessageBoxWithDetails(question, QString(), QString(), MB_YESNO | MB_ICONQUESTION) ==
           IDYES;
}

UnsavedChoice askSaveDiscardCancel(const QString &question)
{
    switch (
        MessageBoxWithDetails(question, QString(), QString(), MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDYES:
        return UnsavedChoice::Save;
    case IDNO:
        return UnsavedChoice::Discard;
    // Whatever is not an explicit yes or no cancels, so changes are discarded only on request.
    default:
        return UnsavedChoice::Cancel;
    }
}

void installMessageBoxes()
{
    setMessageBoxHandler(showMessageBox);
    setDrawMessageSink([](const QString &text) { showMessage(text); });
}
