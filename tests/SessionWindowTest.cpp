// Sessions in the main window: saved and opened through the menu and the keys, everything
// put back in one undo step; missing and changed pictures told and looked for; refused files
// changing nothing; the question before a changed session is left; the recent sessions;
// the caption.
#include "ControlPointDialog.h"
#include "MainWindowFixture.h"
#include "SessionFile.h"
#include "SessionLink.h"

#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <functional>

namespace {

using V = OverlayState::Value;

class SessionWindow : public MainWindow {
protected:
    // The pictures must be on disk before start(), after which the window shows bild1.jpg and
    // bild2.jpg. anders.jpg is only there to be loaded later. The three differ in size, so a width
    // is enough to tell which one is shown.
    void SetUp() override
    {
        MainWindow::SetUp();
        writeStartPicture("bild1.jpg", 240, 160, QColor(200, 60, 40));
        writeStartPicture("bild2.jpg", 120, 100, QColor(30, 90, 220));
        writeStartPicture("anders.jpg", 200, 150, QColor(20, 160, 40));
        start();
    }

    // `run` is the click, key or call that brings up the dialog, and `fileName` is the file chosen
    // in it.
    static void naming(QFileDialog *dialog, const QString &fileName,
                       const std::function<void()> &run)
    {
        namingFile(dialog, fileName, run);
    }

    // Looked up anew at each call, because some tests destroy the window and start another; a
    // reference kept from before would dangle.
    OverlayState &state() { return *MainForm->state; }
    SessionLink &link() { return *MainForm->sessionLink; }
    QString file(const char *name) const { return dir.filePath(QString::fromUtf8(name)); }

    // The control-point dialog with `pairs`, closed again, keeping them.
    ControlPointDialog *placePairs(const std::vector<ControlPoints::Pair> &pairs)
    {
        // The dialog is looked for only after the click that opens it. Callers have to check for
        // null.
        QTest::mouseClick(MainForm->Panel1->PasspunkteBtn, Qt::LeftButton);
        auto *dialog = MainForm->findChild<ControlPointDialog *>();
        if (!dialog)
            return nullptr;
        // This choice is the model the first test expects back as RotationCompression.
        dialog->BothRadio->setChecked(true);
        dialog->setPairs(pairs);
        QTest::mouseClick(dialog->CloseBtn, Qt::LeftButton);
        return dialog;
    }

    // A saved session with shift `xMove`; the values stay as saved.
    void saveWith(Extended xMove, const QString &fileName)
    {
        // The shift is set before the save, so it belongs to what is saved and the session counts
        // as unchanged afterwards.
        state().setValue(V::XMove, xMove);
        ASSERT_TRUE(link().save(fileName)) << texts().join("; ").toStdString();
    }

    // An ordinary pair, a check point and an automatic one, so both flags are seen set and unset.
    // The points lie inside bild1.jpg (240 × 160) and bild2.jpg (120 × 100).
    const std::vector<ControlPoints::Pair> kPairs = {
        {{20.5, 30}, {10, 15.25}, false, false},
        {{200, 140}, {100, 90}, true, false},
        {{220, 20}, {110, 8}, false, true},
    };
};

// The pairs of the dialog's entries.
std::vector<ControlPoints::Pair> pairsOf(const ControlPointDialog &d)
{
    std::vector<ControlPoints::Pair> pairs;
    // Both points are dereferenced without a check, so this is for dialogs whose entries are
    // complete.
    for (const ControlPointDialog::Entry &e : d.entries())
        pairs.push_back({*e.p1, *e.p2, e.checkPoint, e.automatic});
    return pairs;
}

// Sets everything away from its default, saves, changes everything again, opens the session and
// compares. The last part undoes the opening with a single step.
TEST_F(SessionWindow, ASessionPutsBackEverythingInOneUndoStep)
{
    ControlPointDialog *dialog = placePairs(kPairs);
    ASSERT_NE(dialog, nullptr);
    // By position: zoom, zoom2, transparency, compression, xMove, yMove, angle and the two mirror
    // flags, which match the setMirrored call below.
    const OverlayState::Parameters saved{400, 111.11L, 35, 93.5L, -7, 12, -3.98L, false, true};
    {
        // The batch holds the changes together until the end of the block, so the checks after it
        // see the finished state.
        const OverlayState::Batch batch(state());
        const std::pair<V, Extended> values[] = {
            {V::Zoom, saved.zoom},
            {V::Zoom2, saved.zoom2},
            {V::Transparency, saved.transparency},
            {V::Compression, saved.compression},
            {V::XMove, saved.xMove},
            {V::YMove, saved.yMove},
            {V::Angle, saved.angle},
            {V::BlinkInterval, 450},
        };
        for (const auto &[v, value] : values)
            state().setValue(v, value);
        state().setMirrored(false, true);
        state().setMode(Overlay::CompareMode::Split);
        state().setSplitFraction(0.3);
        state().setScroll({40, 25});
    }
    // Switched on by a click rather than through the state, so that the box and the state are both
    // on when the session is saved.
    QTest::mouseClick(MainForm->Panel1->EinAusblendenCheck, Qt::LeftButton);
    ASSERT_TRUE(state().blinking());
    ASSERT_EQ(state().parameters(), saved);
    const QPoint scroll = state().scroll();
    // Makes sure the view accepted this scroll position; otherwise the comparison after opening
    // would prove little.
    ASSERT_EQ(scroll, QPoint(40, 25));

    const QString session = file("arbeit.motivo");
    naming(link().SessionDialog, session, [&] { link().saveSessionAction->trigger(); });
    ASSERT_TRUE(messages.isEmpty()) << texts().join("; ").toStdString();
    // Read back from disk without the window, so that an error in writing is not hidden by a
    // matching one in opening.
    const Result<SessionFile::Session> written = SessionFile::load(session);
    ASSERT_TRUE(written.ok()) << written.error().toStdString();
    // Just the name, because the pictures lie in the same folder as the session.
    EXPECT_EQ(written->picture1.relativePath, "bild1.jpg");
    EXPECT_EQ(written->picture2.size, QSize(120, 100));
    EXPECT_EQ(written->picture1.sha256.size(), 64);

    // Everything elsewhere: other pictures (which drop the pairs), values, mode, blinking.
    MainForm->loadFiles({file("anders.jpg"), file("bild1.jpg")}, false);
    // The second click on the same box switches the blinking off again.
    QTest::mouseClick(MainForm->Panel1->EinAusblendenCheck, Qt::LeftButton);
    state().setParameters({80, 100, 50, 100, 0, 0, 0});
    state().setMode(Overlay::CompareMode::Blend);
    // Neither the saved model nor the one to be expected, so opening the session has to change it.
    dialog->setModel(ControlPoints::Model::Rotation);
    ASSERT_TRUE(dialog->entries().empty());
    // Closes the step with the changes made so far, so that the undo at the end takes back the
    // opening alone and stops at `before`.
    MainForm->history.checkpoint();
    const OverlayState::Parameters before = state().parameters();

    recorder.choice = IDNO; // the changes since the save are dropped
    naming(link().SessionDialog, session, [&] { link().openSessionAction->trigger(); });
    // The question about the changes is the one message: the pictures were found and their
    // checksums still fit.
    ASSERT_EQ(messages.size(), 1) << texts().join("; ").toStdString();
    EXPECT_TRUE(messages[0].text.startsWith("Die Sitzung „arbeit.motivo“ wurde seit dem Speichern "
                                            "geändert"));
    EXPECT_EQ(state().parameters(), saved);
    EXPECT_EQ(state().value(V::BlinkInterval), 450);
    EXPECT_EQ(state().mode(), Overlay::CompareMode::Split);
    EXPECT_DOUBLE_EQ(state().splitFraction(), 0.3);
    EXPECT_TRUE(state().blinking());
    EXPECT_TRUE(MainForm->Panel1->EinAusblendenCheck->isChecked());
    EXPECT_EQ(state().scroll(), scroll);
    EXPECT_EQ(MainForm->Panel1->WinkelEd->value(), Extended(-3.98L));
    EXPECT_EQ(pairsOf(*dialog), kPairs);
    EXPECT_EQ(dialog->model(), ControlPoints::Model::RotationCompression);
    EXPECT_TRUE(MainForm->windowTitle().endsWith("bild1.jpg / bild2.jpg"))
        << MainForm->windowTitle().toStdString();
    // The width of bild2.jpg again; the files loaded in between are 200 and 240 wide.
    EXPECT_EQ(MainForm->di0.width(), 120);
    EXPECT_FALSE(link().modified());

    // One undo step back to picture 2's placement and the transparency before; the global
    // zoom is the view's, not a step.
    MainForm->PaintBox1->undoAction->trigger();
    // The placement is compared and not all parameters, since those include the global zoom, which
    // the undo leaves alone.
    EXPECT_EQ(state().placement(), before.placement());
    EXPECT_EQ(state().value(V::Transparency), before.transparency);
}

TEST_F(SessionWindow, TheKeysAndTheViewsMenuReachTheSessions)
{
    QStringList seen;
    // The menu runs its own event loop, so sendEvent below returns only once the menu is closed.
    // The timer has to be set before that: it fires inside this loop, reads the entries and closes
    // the menu.
    QTimer::singleShot(100, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        // Text and shortcut are joined, so an entry without a shortcut, like the one for the
        // recent sessions, ends in " | ".
        for (QAction *a : menu->actions())
            seen << a->text() + " | " + a->shortcut().toString();
        menu->close();
    });
    CompareView *view = MainForm->PaintBox1;
    QContextMenuEvent e(QContextMenuEvent::Mouse, {50, 50}, view->mapToGlobal(QPoint(50, 50)));
    QApplication::sendEvent(view, &e);
    EXPECT_TRUE(seen.contains("Sitzung öffnen... | Ctrl+O")) << seen.join(", ").toStdString();
    EXPECT_TRUE(seen.contains("Sitzung speichern... | Ctrl+S"));
    EXPECT_TRUE(seen.contains("Zuletzt geöffnete Sitzungen | "));

    // Ctrl+S from a number field with the focus, Ctrl+O from the view.
    MainForm->activateWindow();
    // Shortcuts work only in the active window, so the test waits for that before sending keys.
    ASSERT_TRUE(QTest::qWaitForWindowActive(MainForm));
    MainForm->Panel1->TransEd->setFocus();
    const QString session = file("taste.motivo");
    naming(link().SessionDialog, session, [&] {
        QTest::keyClick(MainForm->Panel1->TransEd->lineEdit(), Qt::Key_S, Qt::ControlModifier);
    });
    EXPECT_TRUE(QFileInfo::exists(session));
    // Away from the saved shift of 0, so the session counts as changed and opening one asks first.
    state().setValue(V::XMove, 5);
    // Cancelled at the question about the changes: no file is asked for.
    recorder.choice = IDCANCEL;
    // An open file dialog would block trigger() below for good. The timer therefore looks for it
    // every 20 ms, notes it and closes it, so that a wrong dialog fails the test instead of
    // hanging it.
    bool fileAsked = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (QApplication::activeModalWidget() == link().SessionDialog) {
            fileAsked = true;
            link().SessionDialog->reject();
        }
    });
    watch.start(20);
    link().openSessionAction->trigger();
    QTest::qWait(100);
    watch.stop();
    EXPECT_FALSE(fileAsked);
    EXPECT_EQ(messages.size(), 1) << texts().join("; ").toStdString();
    recorder.choice = IDNO;
    MainForm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(MainForm));
    view->setFocus();
    naming(link().SessionDialog, session,
           [&] { QTest::keyClick(view, Qt::Key_O, Qt::ControlModifier); });
    // The 5 was dropped and the saved 0 is back, so Ctrl+O did open the file.
    EXPECT_EQ(state().value(V::XMove), 0);
}

TEST_F(SessionWindow, AMissingPictureIsNamedAndCanBeLookedFor)
{
    const QString session = file("arbeit.motivo");
    saveWith(-30, session);
    ASSERT_TRUE(QDir(dir.path()).mkdir("woanders"));
    ASSERT_TRUE(QFile::rename(file("bild2.jpg"), file("woanders/bild2.jpg")));
    // Away from the saved -30: a 7 still there later shows that nothing was opened, a -30 that the
    // session was.
    state().setValue(V::XMove, 7);

    // Not looked for: nothing changes.
    recorder.choice = IDNO; // the changed session is left without saving
    // `choice` answers the question about unsaved changes, `answer` the ones about the pictures.
    // Here the latter declines to look for the file.
    recorder.answer = IDNO;
    EXPECT_FALSE(link().open(session));
    const QStringList missing = texts().filter("fehlt");
    ASSERT_EQ(missing.size(), 1) << texts().join("; ").toStdString();
    EXPECT_TRUE(missing[0].startsWith("Bild 2 der Sitzung fehlt:")) << missing[0].toStdString();
    EXPECT_TRUE(missing[0].contains(QDir::toNativeSeparators(file("bild2.jpg"))));
    EXPECT_EQ(state().value(V::XMove), 7);
    EXPECT_EQ(link().fileName(), session) << "the session saved before stays";
    // The refused opening must not take the changes for settled either: the 7 is still not saved.
    EXPECT_TRUE(link().modified());

    // Looked for and found: the session opens with it.
    messages.clear();
    recorder.answer = IDYES;
    // Pictures are looked for in a dialog of their own, not in the one for sessions.
    naming(link().PictureDialog, file("woanders/bild2.jpg"),
           [&] { EXPECT_TRUE(link().open(session)); });
    EXPECT_EQ(state().value(V::XMove), -30);
    // The session now refers to the place where the picture was found, not to the one in the file.
    EXPECT_EQ(MainForm->sessionLink->current().picture2.path, file("woanders/bild2.jpg"));
}

TEST_F(SessionWindow, AChangedPictureIsToldAndMayStillBeUsed)
{
    const QString session = file("arbeit.motivo");
    saveWith(-30, session);
    // The same size, other pixels: only the checksum tells.
    writeStartPicture("bild2.jpg", 120, 100, QColor(250, 250, 0));
    state().setValue(V::XMove, 7);
    recorder.choice = IDNO;
    recorder.answer = IDNO; // not another file: this one
    EXPECT_TRUE(link().open(session));
    // The question about the unsaved session speaks of changes too; the colon picks out the
    // message about the picture.
    const QStringList asked = texts().filter("geändert:");
    ASSERT_EQ(asked.size(), 1) << texts().join("; ").toStdString();
    EXPECT_TRUE(asked[0].startsWith("Bild 2 hat sich seit dem Speichern der Sitzung geändert"));
    EXPECT_EQ(state().value(V::XMove), -30);
    // The changed file is the one shown, and its checksum the one a new save writes.
    const Result<QByteArray> now = SessionFile::checksum(file("bild2.jpg"));
    ASSERT_TRUE(now.ok());
    // Were the old checksum kept, the next save would write it and the same picture would be
    // reported as changed again.
    EXPECT_EQ(link().current().picture2.sha256, now.value());
    EXPECT_FALSE(link().modified());
}

// A picture of another size is asked about once more: the pairs and the shift were for the
// old one. Declined, nothing changes.
TEST_F(SessionWindow, APictureOfAnotherSizeIsOpenedOnlyWhenTheUserSaysSo)
{
    const QString session = file("arbeit.motivo");
    saveWith(-30, session);
    writeStartPicture("bild2.jpg", 130, 100, QColor(30, 90, 220));
    state().setValue(V::XMove, 7);
    recorder.choice = IDNO;
    // One answer for two questions: No to choosing another file, and No to using this one with its
    // new size.
    recorder.answer = IDNO; // this file, then: not with this size
    EXPECT_FALSE(link().open(session));
    const QStringList asked = texts().filter("Pixel");
    ASSERT_EQ(asked.size(), 1) << texts().join("; ").toStdString();
    EXPECT_TRUE(asked[0].startsWith("Bild 2 hat 130 × 100 Pixel, beim Speichern der Sitzung "
                                    "waren es 120 × 100"))
        << asked[0].toStdString();
    EXPECT_EQ(state().value(V::XMove), 7);
    // Still the picture loaded before, 120 wide, although the file on disk is now 130 wide.
    EXPECT_EQ(MainForm->di0.width(), 120);

    // Told to use this file and to take its size: opened.
    messages.clear();
    // The recorder gives the same answer to both picture questions, but here the one about the
    // size needs Yes and the other No. The handler set before is returned and put back below,
    // because this one refers to locals of the test and must not outlive it.
    const MessageBoxHandler recording = setMessageBoxHandler(
        MessageBoxHandler([&](const QString &text, const QString &, UINT type) {
            messages.append(Message{text, {}, type, {}});
            return text.contains("Pixel") ? IDYES : IDNO;
        }));
    EXPECT_TRUE(link().open(session));
    setMessageBoxHandler(recording);
    EXPECT_EQ(texts().filter("Pixel").size(), 1) << texts().join("; ").toStdString();
    EXPECT_EQ(state().value(V::XMove), -30);
    EXPECT_EQ(MainForm->di0.width(), 130);
}

TEST_F(SessionWindow, ARefusedSessionChangesNothing)
{
    // Returns the full path, so that the table below can write its files while it is filled.
    // EXPECT is used because ASSERT cannot stand in a function that returns a value.
    const auto writeText = [&](const char *name, const QByteArray &text) {
        QFile f(file(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return file(name);
    };
    const QString good = file("gut.motivo");
    // This session stays the current one through all the refusals, which the last check of each
    // round confirms.
    saveWith(0, good);
    QByteArray whole;
    {
        QFile f(good);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        whole = f.readAll();
    }
    writeText("notiz.txt", "kein Bild");
    // A valid session whose single picture is `picture`, taken relative to the session's folder:
    // "." is therefore that folder itself.
    const auto picturedAs = [](const char *picture) {
        return QByteArray(R"({"format":"motivo-session","version":1,"picture1":{"path":")") +
               picture + R"(","width":10,"height":10}})";
    };
    // The first two fail on the text of the session, the next three are valid and fail on their
    // picture, and the last is refused for its size. So refusals early and late in the opening are
    // held to the same rule.
    const struct {
        QString file;
        const char *reason;
    } cases[] = {
        {writeText("halb.motivo", whole.left(whole.size() / 2)), "kein gültiges JSON"},
        {writeText("neu.motivo", R"({"format":"motivo-session","version":7})"), "neueren Version"},
        {writeText("text.motivo", picturedAs("notiz.txt")), "lässt sich nicht laden"},
        {writeText("ordner.motivo", picturedAs(".")), "Ordner"},
        {writeText("geraet.motivo", picturedAs("/dev/zero")), "Gerät"},
        {writeText("gross.motivo", QByteArray(10 << 20, ' ')), "zu groß"},
    };
    // Another pair and values than the good session's.
    MainForm->loadFiles({file("anders.jpg"), file("bild1.jpg")}, false);
    // Neither the saved 0 nor a default, so a session applied in part would show.
    state().setValue(V::XMove, 33);
    const QString title = MainForm->windowTitle();
    for (const auto &c : cases) {
        messages.clear();
        recorder.choice = IDNO;
        EXPECT_FALSE(link().open(c.file)) << c.file.toStdString();
        // The question about unsaved changes is recorded as well, so only the refusals are
        // counted. Their text is the same for every case; the reason and the file name are in the
        // details.
        const QList<Message> refused = [&] {
            QList<Message> m;
            for (const Message &one : messages)
                if (one.text == "Die Sitzung konnte nicht geöffnet werden.")
                    m << one;
            return m;
        }();
        ASSERT_EQ(refused.size(), 1)
            << c.file.toStdString() << ": " << texts().join("; ").toStdString();
        EXPECT_TRUE(refused[0].details.contains(QString::fromUtf8(c.reason)))
            << refused[0].details.toStdString();
        EXPECT_TRUE(refused[0].details.contains(QFileInfo(c.file).fileName()));
        EXPECT_EQ(state().value(V::XMove), 33);
        EXPECT_EQ(MainForm->windowTitle(), title);
        EXPECT_EQ(link().fileName(), good);
    }
}

TEST_F(SessionWindow, AChangedSessionAsksBeforeItIsLeft)
{
    const QString session = file("arbeit.motivo");
    const QString other = file("andere.motivo");
    // `session` is saved last and is thus the current, unchanged one when the window is closed.
    saveWith(-30, other);
    saveWith(-30, session);
    // Unchanged: the window closes without a question.
    EXPECT_TRUE(MainForm->close());
    EXPECT_TRUE(messages.isEmpty()) << texts().join("; ").toStdString();

    // The rows depend on their order: each round opens the same file, and only Yes writes the 44
    // into it. Placed earlier, that row would make the -30 expected by the others wrong.
    const struct {
        int choice;
        bool closes;
        Extended written; // the shift in the file afterwards
    } cases[] = {{IDCANCEL, false, -30}, {IDNO, true, -30}, {IDYES, true, 44}};
    for (const auto &c : cases) {
        // The round before may have closed the window, so each one starts with a new one and opens
        // the session again.
        Windows::destroy();
        start();
        ASSERT_TRUE(link().open(session)) << texts().join("; ").toStdString();
        state().setValue(V::XMove, 44);
        messages.clear();
        recorder.choice = c.choice;
        if (!c.closes) {
            // Opening another session asks as well, and stays when cancelled.
            EXPECT_FALSE(link().open(other));
            EXPECT_EQ(link().fileName(), session);
            EXPECT_EQ(state().value(V::XMove), 44);
        }
        EXPECT_EQ(MainForm->close(), c.closes) << c.choice;
        EXPECT_EQ(MainForm->isVisible(), !c.closes);
        ASSERT_FALSE(messages.isEmpty());
        // The last message, because after Cancel there are two: one from opening the other session
        // and one from closing.
        EXPECT_TRUE(messages.last().text.contains("„arbeit.motivo“ wurde seit dem Speichern "
                                                  "geändert"))
            << messages.last().text.toStdString();
        // Taken from the file, since the state of the window does not tell whether the 44 was
        // written.
        const Result<SessionFile::Session> read = SessionFile::load(session);
        ASSERT_TRUE(read.ok());
        EXPECT_EQ(read->values.xMove, c.written) << c.choice;
    }
}

TEST_F(SessionWindow, TheRecentSessionsKeepTheLastEightNewestFirst)
{
    EXPECT_FALSE(link().recentSessionsAction->isEnabled());
    QStringList sessions;
    for (int i = 1; i <= 9; ++i) {
        // Counted from 1 in the names and from 0 in the list: sessions[4] is s5.motivo, saved with
        // shift 5.
        sessions << file(QStringLiteral("s%1.motivo").arg(i).toUtf8().constData());
        saveWith(i, sessions.last());
    }
    // Saved again, the fifth comes first.
    saveWith(5, sessions[4]);
    // Nine saves leave s9 to s2, as s1 is the one too many. Saving s5 again moves it to the front
    // without a second entry: s5, s9, s8, s7, s6, s4, s3, s2.
    const QStringList expected = {sessions[4], sessions[8], sessions[7], sessions[6],
                                  sessions[5], sessions[3], sessions[2], sessions[1]};
    // Compares the file kept in each action's data, not the text shown. It goes through MainForm
    // at each call and so works for the new window too.
    const auto shownInMenu = [] {
        QStringList files;
        for (const QAction *a : MainForm->sessionLink->recentMenu->actions())
            files << a->data().toString();
        return files;
    };
    EXPECT_EQ(shownInMenu(), expected) << shownInMenu().join(", ").toStdString();
    EXPECT_TRUE(link().recentSessionsAction->isEnabled());

    // Kept over a new start; an entry opens its session.
    Windows::destroy();
    start();
    // The entries below are picked by position, so a wrong order has to end the test here.
    ASSERT_EQ(shownInMenu(), expected);
    link().recentMenu->actions().at(3)->trigger(); // s7
    EXPECT_EQ(link().fileName(), sessions[6]);
    EXPECT_EQ(state().value(V::XMove), 7);
    EXPECT_EQ(shownInMenu().constFirst(), sessions[6]);

    // One that is gone is told and leaves the list.
    ASSERT_TRUE(QFile::remove(sessions[8]));
    // Opening s7 moved it to the front, so the list now begins s7, s5, s9 and the removed file is
    // at index 2.
    const QAction *gone = link().recentMenu->actions().at(2);
    ASSERT_EQ(gone->data().toString(), sessions[8]);
    link().recentMenu->actions().at(2)->trigger();
    // Nothing was changed since s7 was opened, so no question comes before the refusal.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].text, "Die Sitzung konnte nicht geöffnet werden.");
    EXPECT_FALSE(shownInMenu().contains(sessions[8]));
    EXPECT_EQ(link().fileName(), sessions[6]);
}

TEST_F(SessionWindow, TheCaptionNamesTheSessionAndMarksItsChanges)
{
    // Without a session the caption starts with the program's name.
    EXPECT_EQ(MainForm->windowTitle(), "Zelvano Motivo 1.0 \u2013 bild1.jpg / bild2.jpg");
    saveWith(10, file("vergleich.motivo"));
    EXPECT_EQ(MainForm->windowTitle(),
              "vergleich \u2013 Zelvano Motivo 1.0 \u2013 bild1.jpg / bild2.jpg");
    state().setValue(V::Transparency, 80);
    EXPECT_TRUE(MainForm->windowTitle().startsWith("vergleich* \u2013"));
    // The star comes from comparing with what was saved, not from a flag set by the first change:
    // at the saved 50 it goes away again.
    state().setValue(V::Transparency, 50);
    EXPECT_TRUE(MainForm->windowTitle().startsWith("vergleich \u2013"))
        << "back as saved is no change";
    // Scrolling is no change; another picture is.
    state().setScroll(state().scroll() + QPoint(5, 5));
    EXPECT_FALSE(link().modified());
    // With `true`, the single file takes the place of picture 2 and bild1.jpg stays.
    MainForm->loadFiles({file("anders.jpg")}, true);
    EXPECT_EQ(MainForm->windowTitle(),
              "vergleich* \u2013 Zelvano Motivo 1.0 \u2013 bild1.jpg / anders.jpg");
    // Saving under the same name takes the current state as the saved one, so the star disappears
    // although anders.jpg is still shown.
    ASSERT_TRUE(link().save(link().fileName()));
    EXPECT_TRUE(MainForm->windowTitle().startsWith("vergleich \u2013"));
}

// A session dropped on the window and one named at the start open like the menu's.
TEST_F(SessionWindow, ADroppedOrStartedSessionOpens)
{
    const QString session = file("arbeit.motivo");
    saveWith(-12, session);
    state().setValue(V::XMove, 3);
    // The events keep only a pointer to the data, so it has to live until the drop has been
    // handled.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(session)});
    // The events go to the main window, so the point in the view is converted to its coordinates.
    const QPoint at = MainForm->PaintBox1->mapTo(MainForm, QPoint(20, 20));
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(MainForm, &enter);
    recorder.choice = IDNO;
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(MainForm, &drop);
    EXPECT_EQ(state().value(V::XMove), -12);

    Windows::destroy();
    // Not start(), because the file to open must be set between creating the window and showing
    // it.
    Windows::create();
    MainForm->startSession = session;
    MainForm->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(MainForm));
    EXPECT_EQ(state().value(V::XMove), -12);
    EXPECT_EQ(link().fileName(), session);
    // The session was opened, and no message about a failure came up on the way.
    EXPECT_TRUE(texts().filter("konnte nicht").isEmpty()) << texts().join("; ").toStdString();
}

} // namespace
