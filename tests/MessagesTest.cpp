// How the windows tell the user something: the kinds of message as the message box layer
// receives them, and the boxes that installMessageBoxes shows for them, scaled drawing's
// fallback messages among them.
#include "Messages.h"
#include "DrawDib.h"
#include "MessageRecorder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

namespace {

// Messages are checked at two depths here. With a MessageRecorder in place, a message is compared
// as recorded text, type and caption; otherwise installMessageBoxes is called and a real
// QMessageBox opens. Such a box holds up its caller until it closes, so a zero timer is queued
// before the call, and its callback finds the active modal box, reads it and closes it. The
// message box handler is shared between tests, so those that install boxes keep the previous one
// and put it back at the end.
struct Shown {
    QString text;
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Shows the message through the installed boxes and reads the box while it is up.
Shown showAndRead(const std::function<void()> &show)
{
    Shown shown;
    // The timer can fire only once an event loop runs, and that is the loop of the open box. It
    // therefore has to be queued before show(), which returns only after the box is gone.
    QTimer::singleShot(0, [&shown] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // Without a box, shown keeps its empty text and the caller's comparison fails.
        if (!box)
            return;
        shown = {box->text(), box->windowTitle(), box->icon()};
        // Ends the box's loop; without it show() would not return and the test would hang.
        box->accept();
    });
    show();
    return shown;
}

TEST(Messages, EachKindReachesTheMessageBoxLayerWithItsTypeAndTitle)
{
    const struct {
        MessageKind kind;
        UINT type;
        QString caption;
    } cases[] = {
        {MessageKind::Plain, MB_OK, {}},
        {MessageKind::Information, MB_OK | MB_ICONINFORMATION, {}},
        {MessageKind::Error, MB_OK | kErrorBoxType, QCoreApplication::applicationName()},
    };
    for (const auto &c : cases) {
        // A fresh recorder for each kind, so a count of 1 means that this one call reached the
        // layer exactly once.
        MessageRecorder recorder;
        showMessage(QStringLiteral("Text"), c.kind);
        ASSERT_EQ(recorder.messages.size(), 1);
        EXPECT_EQ(recorder.messages[0].text, "Text");
        EXPECT_EQ(recorder.messages[0].type, c.type);
        EXPECT_EQ(recorder.messages[0].caption, c.caption);
    }
}

TEST(Messages, InstalledBoxesShowTheIconOfTheirKind)
{
    // Setting an empty handler also hands back the one in place, which is kept for the end of the
    // test.
    const MessageBoxHandler previous = setMessageBoxHandler({});
    // installMessageBoxes sets the drawing sink as well, so that is kept and restored too.
    const DrawMessageSink previousSink = setDrawMessageSink({});
    installMessageBoxes();
    const struct {
        MessageKind kind;
        QMessageBox::Icon icon;
    } cases[] = {
        {MessageKind::Plain, QMessageBox::NoIcon},
        {MessageKind::Information, QMessageBox::Information},
        {MessageKind::Error, QMessageBox::Critical},
    };
    for (const auto &c : cases) {
        const Shown shown = showAndRead([&] { showMessage(QStringLiteral("Hallo"), c.kind); });
        EXPECT_EQ(shown.text, "Hallo");
        // The title is the application name for all three kinds, even for Plain and Information,
        // whose caption reaches the layer empty.
        EXPECT_EQ(shown.title, QCoreApplication::applicationName());
        EXPECT_EQ(shown.icon, c.icon);
    }
    setMessageBoxHandler(previous);
    setDrawMessageSink(previousSink);
}

TEST(Messages, DetailsAndQuestionsReachTheBoxes)
{
    const MessageBoxHandler previous = setMessageBoxHandler({});
    installMessageBoxes();
    QString details;
    QTimer::singleShot(0, [&details] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        details = box->detailedText();
        box->accept();
    });
    showMessage(QStringLiteral("Kurz"), MessageKind::Plain, QStringLiteral("Lang und breit"));
    EXPECT_EQ(details, "Lang und breit");

    for (const auto [button, yes] :
         {std::pair{QMessageBox::Yes, true}, std::pair{QMessageBox::No, false}}) {
        // Stays NoButton if no box comes up, so the check for No below cannot pass by accident.
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        // The init-capture copies the structured binding into a variable of the lambda's own,
        // since C++17 does not let a lambda capture a binding directly.
        QTimer::singleShot(0, [&defaultButton, button = button] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            defaultButton = box->standardButton(box->defaultButton());
            // The click closes the box and settles the answer: Yes has to make askYesNo return
            // true, No false.
            box->button(button)->click();
        });
        EXPECT_EQ(askYesNo(QStringLiteral("Wirklich?")), yes);
        EXPECT_EQ(defaultButton, QMessageBox::No); // Return alone changes nothing
    }
    setMessageBoxHandler(previous);
}

// Unsaved changes: three German buttons, each with its answer; Escape cancels.
TEST(Messages, UnsavedChangesAreAskedWithSaveDiscardAndCancel)
{
    const MessageBoxHandler previous = setMessageBoxHandler({});
    installMessageBoxes();
    const struct {
        const char *press; // a button's text, or nothing for Escape
        UnsavedChoice answer;
    } cases[] = {{"Speichern", UnsavedChoice::Save},
                 {"Verwerfen", UnsavedChoice::Discard},
                 {"Abbrechen", UnsavedChoice::Cancel},
                 {nullptr, UnsavedChoice::Cancel}};
    for (const auto &c : cases) {
        QStringList buttons;
        QString defaultText;
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            for (QAbstractButton *b : box->buttons())
                buttons << b->text();
            // A box without a default button gives an empty text, which fails the comparison below
            // instead of dereferencing null.
            defaultText = box->defaultButton() ? box->defaultButton()->text() : QString();
            if (!c.press) {
                // Escape goes to the box itself, not to a button, and has to give the same answer
                // as Abbrechen.
                QTest::keyClick(box, Qt::Key_Escape);
                return;
            }
            for (QAbstractButton *b : box->buttons())
                if (b->text() == QString::fromUtf8(c.press))
                    b->click();
        });
        EXPECT_EQ(askSaveDiscardCancel(QStringLiteral("Speichern?")), c.answer)
            << (c.press ? c.press : "Escape");
        // Sorted because the order in which the box lists its buttons is not what is tested, only
        // that there are exactly these three.
        buttons.sort();
        EXPECT_EQ(buttons, QStringList({"Abbrechen", "Speichern", "Verwerfen"}));
        EXPECT_EQ(defaultText, "Speichern");
    }
    setMessageBoxHandler(previous);
}

TEST(Messages, ScaledDrawingFallbacksAppearAsPlainBoxes)
{
    const MessageBoxHandler previous = setMessageBoxHandler({});
    const DrawMessageSink previousSink = setDrawMessageSink({});
    installMessageBoxes();
    {
        // Created after installMessageBoxes, so that the recorder and not a box receives the
        // message; no dialog opens and no timer is needed. The block ends the recorder's life
        // before the previous handler goes back.
        MessageRecorder recorder;
        // The sink that installMessageBoxes set hands the text to showMessage.
        const DrawMessageSink installed = setDrawMessageSink({});
        ASSERT_TRUE(installed);
        installed(QStringLiteral("Could not create bitmap."));
        ASSERT_EQ(recorder.messages.size(), 1);
        EXPECT_EQ(recorder.messages[0].text, "Could not create bitmap.");
        EXPECT_TRUE(recorder.messages[0].caption.isEmpty());
        // MB_OK without an icon flag, together with the empty caption, is what MessageKind::Plain
        // gives in the first test.
        EXPECT_EQ(recorder.messages[0].type, MB_OK);
    }
    setMessageBoxHandler(previous);
    setDrawMessageSink(previousSink);
}

} // namespace
