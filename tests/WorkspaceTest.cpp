// The comparing workspace, driven as a user drives it: the wheel, drags with and without
// Shift and Ctrl, keys in the view, the window's shortcuts also from a number field, undo
// and redo, the compare mode choice, the pointer readout, dropped files, the scroll bars'
// reach and the blink box.
#include "MainWindowFixture.h"
#include "PaintBox.h"
#include "RandFUnit.h"
#include "ViewMath.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>

#include <functional>

namespace {

// The start pictures' colours, through JPEG.
bool isRed(QRgb c)
{
    return qRed(c) > 240 && qGreen(c) < 20 && qBlue(c) < 20;
}
bool isBlue(QRgb c)
{
    return qBlue(c) > 240 && qRed(c) < 20 && qGreen(c) < 20;
}

class Workspace : public MainWindow {
protected:
    // Picture 1 blue, picture 2 red and smaller, both at 100 %, picture 2 opaque.
    void startWithPictures(int w1 = 400, int h1 = 200, int w2 = 100, int h2 = 50)
    {
        writeStartPicture("bild1.jpg", w1, h1, Qt::blue);
        writeStartPicture("bild2.jpg", w2, h2, Qt::red);
        start();
        MainForm->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(MainForm));
        MainForm->Panel1->zoomed->setValue(100);
        MainForm->Panel1->TransEd->setValue(0);
        MainForm->history.reset();
    }

    PaintBox *view() const { return MainForm->PaintBox1; }
    QRgb viewPixel(int x, int y) const { return view()->canvas().pixel(x, y); }
    int xMove() const { return MainForm->Panel1->XmoveEd->asInteger(); }
    int yMove() const { return MainForm->Panel1->YMoveEd->asInteger(); }
    QString readout() const { return MainForm->Panel1->InfoLabel->text().section('\n', 0, 0); }

    void wheel(QPoint at, int delta, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QWheelEvent e(QPointF(at), QPointF(view()->mapToGlobal(at)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, mods, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view(), &e);
    }

    // A left drag in the view in a few steps, with the modifiers held at the press.
    void drag(QPoint from, QPoint to, Qt::KeyboardModifiers mods = Qt::NoModifier, int steps = 4)
    {
        QTest::mousePress(view(), Qt::LeftButton, mods, from);
        for (int i = 1; i <= steps; ++i)
            QTest::mouseMove(view(), from + (to - from) * i / steps);
        QTest::mouseRelease(view(), Qt::LeftButton, mods, to);
    }

    void hover(QPoint at) { QTest::mouseMove(view(), at); }

    // Resizes the main window as the user or the window manager does, and waits for it.
    static void resizeWindow(QSize size)
    {
        MainForm->resize(size);
        ASSERT_TRUE(QTest::qWaitFor([&] { return MainForm->size() == size; }));
        QCoreApplication::processEvents();
    }

    // Saves the output as the save button does, answering its two dialogs as they show.
    QImage saveOutput(const QString &name)
    {
        const QString target = dir.filePath(name);
        QTimer answer;
        answer.setInterval(20);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            if (RandForm->isVisible()) {
                RandForm->BitBtn1->click();
            } else if (MainForm->SaveDialog1->isVisible()) {
                auto *field = MainForm->SaveDialog1->findChild<QLineEdit *>("fileNameEdit");
                field->setText(target);
                QTest::keyClick(field, Qt::Key_Return);
            }
        });
        answer.start();
        MainForm->Panel1->BildSpeichernBtn->click();
        answer.stop();
        waitForSave();
        return QImage(target);
    }

    void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier, QWidget *to = nullptr)
    {
        QTest::keyClick(to ? to : view(), Qt::Key(k), mods);
    }

    void dropFiles(const QStringList &files, QPoint inView)
    {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString &f : files)
            urls << QUrl::fromLocalFile(f);
        data.setUrls(urls);
        const QPointF at = view()->mapTo(MainForm, inView);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(MainForm, &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(MainForm, &drop);
    }
};

TEST_F(Workspace, ModeChoiceSitsInThePanelAndFollowsTheDigitKeys)
{
    startWithPictures();
    auto *combo = MainForm->findChild<QComboBox *>("AnsichtCombo");
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->geometry(), QRect(264, 166, 121, 21));
    const QStringList items = {"Überblenden", "Differenz", "Teilung",
                               "Schachbrett", "Lupe",      "Nebeneinander"};
    ASSERT_EQ(combo->count(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(combo->itemText(i), items[i]);
    EXPECT_EQ(combo->currentIndex(), 0);
    auto *label = MainForm->findChild<QLabel *>("ansichtLabel");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "Ansicht:");
    EXPECT_EQ(label->x(), 199);
    EXPECT_EQ(MainForm->findChild<QLabel *>("InfoLabel")->geometry(), QRect(392, 160, 257, 31));

    view()->setFocus();
    const struct {
        int key;
        Overlay::CompareMode mode;
    } keys[] = {
        {Qt::Key_2, Overlay::CompareMode::Difference}, {Qt::Key_3, Overlay::CompareMode::Split},
        {Qt::Key_4, Overlay::CompareMode::Checker},    {Qt::Key_5, Overlay::CompareMode::Lens},
        {Qt::Key_6, Overlay::CompareMode::SideBySide}, {Qt::Key_1, Overlay::CompareMode::Blend}};
    for (const auto &k : keys) {
        const int renders = MainForm->renderCount();
        key(k.key);
        EXPECT_EQ(MainForm->state->mode(), k.mode) << k.key;
        EXPECT_EQ(combo->currentText(), items[int(k.mode)]);
        EXPECT_EQ(MainForm->renderCount(), renders + 1);
    }
    // In a number field a digit is typed, not a mode.
    typeInto(MainForm->Panel1->TransEd, "3");
    EXPECT_EQ(MainForm->state->mode(), Overlay::CompareMode::Blend);
    EXPECT_EQ(MainForm->Panel1->TransEd->text(), "3");
    combo->setCurrentIndex(2);
    EXPECT_EQ(MainForm->state->mode(), Overlay::CompareMode::Split);
    EXPECT_TRUE(MainForm->PaintBox1->modeActions()->actions().at(2)->isChecked());
}

TEST_F(Workspace, TheWheelZoomsAboutThePointer)
{
    startWithPictures(2000, 1000);
    const QPoint at(300, 120);
    hover(at);
    const QString before = readout();
    const int renders = MainForm->renderCount();
    wheel(at, 120);
    EXPECT_EQ(MainForm->Panel1->zoomed->text(), "125");
    EXPECT_EQ(MainForm->renderCount(), renders + 1);
    hover(at);
    EXPECT_EQ(readout().section("   ", 0, 0), before.section("   ", 0, 0));
    wheel(at, -240); // two notches down
    EXPECT_EQ(MainForm->Panel1->zoomed->text(), "80");
    hover(at);
    EXPECT_EQ(readout().section("   ", 0, 0), before.section("   ", 0, 0));
    // Half notches of a fine wheel add up.
    wheel(at, 60);
    EXPECT_EQ(MainForm->Panel1->zoomed->text(), "80");
    wheel(at, 60);
    EXPECT_EQ(MainForm->Panel1->zoomed->text(), "100");
}

TEST_F(Workspace, DragsPanMoveAndTurn)
{
    startWithPictures();
    // A plain drag pans: the pictures follow the pointer.
    drag({100, 100}, {130, 80});
    EXPECT_EQ(MainForm->ScrollBar1->value(), -30);
    EXPECT_EQ(MainForm->ScrollBar2->value(), 20);
    EXPECT_EQ(viewPixel(20, 10), qRgb(255, 255, 255));
    EXPECT_TRUE(isRed(viewPixel(40, 10)));

    // Shift moves picture 2 by the drag over the zoom.
    MainForm->Panel1->zoomed->setValue(50);
    drag({100, 100}, {140, 80}, Qt::ShiftModifier);
    EXPECT_EQ(xMove(), 80);
    EXPECT_EQ(yMove(), -40);

    // Ctrl turns picture 2 about the point where the drag began: the pixel of picture 2
    // there stays.
    MainForm->ScrollBar1->setValue(0);
    MainForm->ScrollBar2->setValue(0);
    MainForm->Panel1->zoomed->setValue(100);
    MainForm->Panel1->XmoveEd->setValue(0);
    MainForm->Panel1->YMoveEd->setValue(0);
    const QPoint pivot(60, 30);
    hover(pivot);
    const QString under = readout().section("   ", 1);
    ASSERT_NE(under, "Bild 2: \u2013");
    // Out to the right, which sets the direction to turn from, then round to below: a
    // quarter turn clockwise.
    QTest::mousePress(view(), Qt::LeftButton, Qt::ControlModifier, pivot);
    QTest::mouseMove(view(), pivot + QPoint(40, 0));
    EXPECT_EQ(MainForm->Panel1->WinkelEd->value(), 0);
    QTest::mouseMove(view(), pivot + QPoint(30, 30));
    QTest::mouseMove(view(), pivot + QPoint(0, 40));
    QTest::mouseRelease(view(), Qt::LeftButton, Qt::ControlModifier, pivot + QPoint(0, 40));
    EXPECT_NEAR(MainForm->Panel1->WinkelEd->value(), -90, 0.01);
    EXPECT_EQ(xMove(), 41); // about the middle of pixel (60, 30)
    EXPECT_EQ(yMove(), -80);
    hover({1, 1});
    hover(pivot);
    EXPECT_EQ(readout().section("   ", 1), under) << readout().toStdString();
}

TEST_F(Workspace, ArrowKeysMovePicture2AndSpaceHidesItWhileHeld)
{
    startWithPictures();
    view()->setFocus();
    const int renders = MainForm->renderCount();
    key(Qt::Key_Right);
    key(Qt::Key_Down, Qt::ShiftModifier);
    key(Qt::Key_Left, Qt::ShiftModifier);
    key(Qt::Key_Up);
    EXPECT_EQ(xMove(), -9);
    EXPECT_EQ(yMove(), 9);
    EXPECT_EQ(MainForm->renderCount(), renders + 4);

    MainForm->Panel1->XmoveEd->setValue(0);
    MainForm->Panel1->YMoveEd->setValue(0);
    EXPECT_TRUE(isRed(viewPixel(10, 10)));
    QTest::keyPress(view(), Qt::Key_Space);
    EXPECT_TRUE(isBlue(viewPixel(10, 10)));
    QTest::keyRelease(view(), Qt::Key_Space);
    EXPECT_TRUE(isRed(viewPixel(10, 10)));
}

TEST_F(Workspace, ShortcutsWorkWhereverTheFocusIs)
{
    startWithPictures();
    MainForm->Panel1->Zoomed2->setValue(150);
    MainForm->Panel1->StauchYEd->setValue(80);
    MainForm->Panel1->WinkelEd->setValue(12.5L);
    MainForm->Panel1->XmoveEd->setValue(7);
    MainForm->Panel1->YMoveEd->setValue(-3);
    MainForm->ScrollBar1->setValue(200);
    typeInto(MainForm->Panel1->TransEd, "40");
    QWidget *field = MainForm->Panel1->TransEd->lineEdit();
    ASSERT_TRUE(field->hasFocus());

    int renders = MainForm->renderCount();
    key(Qt::Key_R, Qt::ControlModifier, field);
    EXPECT_EQ(MainForm->renderCount(), renders + 1);
    for (SpinEdit *e : {MainForm->Panel1->Zoomed2, MainForm->Panel1->StauchYEd})
        EXPECT_EQ(e->value(), 100);
    for (SpinEdit *e :
         {MainForm->Panel1->WinkelEd, MainForm->Panel1->XmoveEd, MainForm->Panel1->YMoveEd})
        EXPECT_EQ(e->value(), 0);
    EXPECT_EQ(MainForm->Panel1->TransEd->text(), "40"); // the field kept its text

    key(Qt::Key_1, Qt::ControlModifier, field);
    EXPECT_EQ(MainForm->Panel1->zoomed->value(), 100);
    key(Qt::Key_0, Qt::ControlModifier, field);
    EXPECT_EQ(MainForm->Panel1->zoomed->value(), 136); // 640 x 273 over 400 x 200
    EXPECT_EQ(MainForm->ScrollBar1->value(), 0);
    EXPECT_EQ(MainForm->ScrollBar2->value(), 0);
}

TEST_F(Workspace, UndoAndRedoStepOverGesturesEditsAndCommands)
{
    startWithPictures();
    const auto state = [] { return MainForm->state->undoValues(); };
    const auto zoom = [] { return MainForm->state->value(OverlayState::Value::Zoom); };
    const OverlayState::UndoValues start = state();

    // A drag of many moves is one step.
    drag({100, 100}, {150, 120}, Qt::ShiftModifier, 10);
    const OverlayState::UndoValues dragged = state();
    ASSERT_NE(dragged, start);
    // An edit typed until the field loses the focus is one step; undo in the field ends
    // the edit first, as leaving it would.
    typeInto(MainForm->Panel1->WinkelEd, "1");
    QTest::keyClicks(MainForm->Panel1->WinkelEd->lineEdit(), "5");
    const QWidget *field = MainForm->Panel1->WinkelEd->lineEdit();
    ASSERT_TRUE(field->hasFocus());
    EXPECT_EQ(MainForm->Panel1->WinkelEd->text(), "15");
    key(Qt::Key_Z, Qt::ControlModifier, MainForm->Panel1->WinkelEd->lineEdit());
    EXPECT_EQ(state(), dragged);
    EXPECT_EQ(MainForm->Panel1->WinkelEd->text(), "0.00");

    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(state(), start);
    key(Qt::Key_Z, Qt::ControlModifier); // nothing more to undo
    EXPECT_EQ(state(), start);

    key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(state(), dragged);
    const int renders = MainForm->renderCount();
    key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(MainForm->Panel1->WinkelEd->value(), 15);
    EXPECT_EQ(MainForm->renderCount(), renders + 1); // six controls, one render

    // The reset is one step.
    view()->setFocus();
    key(Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(MainForm->Panel1->WinkelEd->value(), 0);
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(MainForm->Panel1->WinkelEd->value(), 15);
    EXPECT_EQ(MainForm->Panel1->XmoveEd->value(), dragged.xMove);
    EXPECT_EQ(zoom(), 100);
}

// The global zoom is the view, not a step: after zooming with the wheel, Ctrl+1 and a typed
// zoom, Ctrl+Z undoes the move of picture 2 at once and leaves the zoom as it is.
TEST_F(Workspace, ZoomingIsNoUndoStep)
{
    startWithPictures();
    drag({100, 100}, {150, 120}, Qt::ShiftModifier);
    ASSERT_EQ(xMove(), 50);
    wheel({50, 50}, 120);
    QTest::qWait(600); // notches far apart
    wheel({50, 50}, 120);
    key(Qt::Key_1, Qt::ControlModifier);
    typeInto(MainForm->Panel1->zoomed, "250");
    view()->setFocus();
    EXPECT_EQ(MainForm->Panel1->zoomed->value(), 250);
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(xMove(), 0);
    EXPECT_EQ(yMove(), 0);
    EXPECT_EQ(MainForm->Panel1->zoomed->value(), 250);
    key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(xMove(), 50);
    EXPECT_EQ(MainForm->Panel1->zoomed->value(), 250);
    // The transparency is a step.
    typeInto(MainForm->Panel1->TransEd, "70");
    view()->setFocus();
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(MainForm->Panel1->TransEd->value(), 0);
    EXPECT_EQ(xMove(), 50);
}

// Ctrl+1 keeps the point of picture 1 under the pointer, or in the view's middle when the
// pointer is not over the view; Ctrl+0 shows the fit, and again nothing moves.
TEST_F(Workspace, CtrlOneKeepsThePointUnderThePointer)
{
    startWithPictures(2000, 1000);
    const auto pointAt = [](QPointF at) {
        return Overlay::pointOfPicture1(MainForm->state->geometry(), MainForm->state->params(),
                                        at.x(), at.y())
            .value();
    };
    view()->setFocus();
    key(Qt::Key_0, Qt::ControlModifier);
    ASSERT_EQ(MainForm->Panel1->zoomed->value(), 27); // min(640 / 2000, 273 / 1000)
    for (const QPoint at : {QPoint(300, 120), QPoint(17, 250), QPoint(630, 5)}) {
        key(Qt::Key_0, Qt::ControlModifier);
        hover(at);
        const Overlay::Point before = pointAt(at);
        key(Qt::Key_1, Qt::ControlModifier);
        EXPECT_EQ(MainForm->Panel1->zoomed->value(), 100);
        // The scroll position is whole: within half a pixel at 100 %.
        const Overlay::Point after = pointAt(at);
        EXPECT_NEAR(after.x, before.x, 0.5 + 1e-9) << at.x();
        EXPECT_NEAR(after.y, before.y, 0.5 + 1e-9) << at.y();
    }
    // Ctrl+0 fits and keeps the point under the pointer, near the view's right edge, as
    // far as it can: picture 1, 540 of the view's 640 pixels wide, lies against that edge.
    // A second Ctrl+0 changes nothing.
    key(Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(MainForm->ScrollBar1->value(), -100);
    const int renders = MainForm->renderCount();
    key(Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(MainForm->renderCount(), renders);

    // The pointer gone from the view: its middle stays.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view(), &leave);
    const QPointF middle(view()->width() / 2.0, view()->height() / 2.0);
    const Overlay::Point before = pointAt(middle);
    key(Qt::Key_1, Qt::ControlModifier);
    const Overlay::Point after = pointAt(middle);
    EXPECT_NEAR(after.x, before.x, 0.5 + 1e-9);
    EXPECT_NEAR(after.y, before.y, 0.5 + 1e-9);
}

// The readout names the pixels under the pointer after every change of the view, also by
// keys while the pointer rests.
TEST_F(Workspace, TheReadoutFollowsKeyboardChangesOfTheView)
{
    startWithPictures(2000, 1000, 1500, 800);
    MainForm->Panel1->XmoveEd->setValue(40);
    view()->setFocus();
    key(Qt::Key_0, Qt::ControlModifier);
    const QPoint at(200, 100);
    hover(at);
    const auto fresh = [&] {
        // What a move of the pointer onto the same spot shows.
        const QString shown = readout();
        hover(at + QPoint(1, 0));
        hover(at);
        return std::pair(shown, readout());
    };
    const struct {
        const char *name;
        std::function<void()> change;
        bool moves; // whether the pixels under the pointer change
    } changes[] = {
        // 100 % keeps the point under the pointer: the pixel of picture 1 may stay.
        {"Ctrl+1", [&] { key(Qt::Key_1, Qt::ControlModifier); }, false},
        {"Ctrl+R", [&] { key(Qt::Key_R, Qt::ControlModifier); }, true},
        {"arrow", [&] { key(Qt::Key_Right, Qt::ShiftModifier); }, true},
        {"Ctrl+Z", [&] { key(Qt::Key_Z, Qt::ControlModifier); }, true},
        {"Ctrl+0", [&] { key(Qt::Key_0, Qt::ControlModifier); }, true},
        {"scroll bar",
         [] { MainForm->ScrollBar1->triggerAction(QAbstractSlider::SliderPageStepAdd); }, true},
    };
    for (const auto &c : changes) {
        const QString before = readout();
        c.change();
        const auto [shown, expected] = fresh();
        EXPECT_EQ(shown, expected) << c.name;
        if (c.moves) {
            EXPECT_NE(shown, before) << c.name;
        }
    }
} // namespace

TEST_F(Workspace, TheSplitDividerIsDraggedAndKeepsItsFractionOnResize)
{
    startWithPictures();
    MainForm->state->setMode(Overlay::CompareMode::Split);
    const int w = view()->width();
    drag({w / 2 + 4, 50}, {w / 4, 60});
    EXPECT_NEAR(MainForm->state->splitFraction(), 0.25, 0.01);
    EXPECT_EQ(MainForm->ScrollBar1->value(), 0); // the divider, not the view, moved
    drag({w / 2, 50}, {w / 2 + 20, 50});         // away from the divider: a pan
    EXPECT_EQ(MainForm->ScrollBar1->value(), -20);
    MainForm->resize(MainForm->width() + 200, MainForm->height());
    EXPECT_NEAR(MainForm->state->splitFraction(), 0.25, 0.01);
}

TEST_F(Workspace, TheReadoutNamesThePixelOfEachPictureUnderThePointer)
{
    startWithPictures();
    MainForm->Panel1->XmoveEd->setValue(50);
    hover({60, 20});
    EXPECT_EQ(readout(), "Bild 1: 60, 20   Bild 2: 10, 20");
    hover({20, 100});
    EXPECT_EQ(readout(), "Bild 1: 20, 100   Bild 2: \u2013");
    MainForm->Panel1->zoomed->setValue(200);
    MainForm->ScrollBar1->setValue(-600);
    hover({500, 250});
    EXPECT_EQ(readout(), "Bild 1: \u2013   Bild 2: \u2013");
    hover({621, 41});
    EXPECT_EQ(readout(), "Bild 1: 10, 20   Bild 2: \u2013");
    EXPECT_EQ(MainForm->Panel1->InfoLabel->text().count('\n'), 1); // the second line is kept free
}

TEST_F(Workspace, DroppedFilesLoadByWhereAndHowMany)
{
    startWithPictures();
    const auto write = [&](const char *name, int w, QColor c) {
        writeStartPicture(name, w, 30, c);
        return dir.filePath(name);
    };
    const QString a = write("a.jpg", 31, Qt::green), b = write("b.jpg", 32, Qt::green),
                  c = write("c.jpg", 33, Qt::green), d = write("d.jpg", 34, Qt::green);
    const int w = view()->width();
    dropFiles({a}, {w / 4, 50});
    EXPECT_EQ(MainForm->di.width(), 31);
    EXPECT_EQ(MainForm->di0.width(), 100);
    dropFiles({b}, {3 * w / 4, 50});
    EXPECT_EQ(MainForm->di.width(), 31);
    EXPECT_EQ(MainForm->di0.width(), 32);
    dropFiles({c, d}, {3 * w / 4, 50});
    EXPECT_EQ(MainForm->di.width(), 33);
    EXPECT_EQ(MainForm->di0.width(), 34);

    messages.clear();
    QFile broken(dir.filePath("kaputt.jpg"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("kein Bild");
    broken.close();
    dropFiles({broken.fileName()}, {w / 4, 50});
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].text, "Konnte das Bild nicht laden.");
    EXPECT_EQ(MainForm->di.width(), 33);
    dropFiles({a, b, c}, {w / 4, 50});
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages[1].text.contains("höchstens zwei"));
    EXPECT_EQ(MainForm->di.width(), 33);
}

TEST_F(Workspace, ScrollBarsReachTheFarEdgesAndStartAtZeroForANewPicture1)
{
    startWithPictures(20000, 300);
    const int viewW = view()->width(), viewH = view()->height();
    // The pictures with a view's room each way.
    EXPECT_EQ(MainForm->ScrollBar1->maximum(), 20000);
    EXPECT_EQ(MainForm->ScrollBar1->minimum(), -viewW);
    EXPECT_EQ(MainForm->ScrollBar2->maximum(), 300);
    EXPECT_EQ(MainForm->ScrollBar2->minimum(), -viewH);
    MainForm->ScrollBar1->setValue(20000 - viewW);
    EXPECT_TRUE(isBlue(viewPixel(viewW - 1, 150))); // picture 1's last column
    MainForm->ScrollBar1->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(MainForm->ScrollBar1->value(), 20000 - viewW - 10);
    // Picture 2 moved far left widens the other end.
    MainForm->Panel1->XmoveEd->setValue(-30000);
    EXPECT_EQ(MainForm->ScrollBar1->minimum(), -30000 - viewW);
    MainForm->ScrollBar2->setValue(-500);
    MainForm->LadeBild(dir.filePath("bild2.jpg"));
    EXPECT_EQ(MainForm->ScrollBar1->value(), 0);
    EXPECT_EQ(MainForm->ScrollBar2->value(), 0);
}

// A first start keeps the window's size; while the user has not zoomed since picture 1 was
// loaded, the fit follows the window's size.
TEST_F(Workspace, TheFitFollowsResizingUntilTheUserZooms)
{
    writeStartPicture("bild1.jpg", 400, 200, Qt::blue);
    writeStartPicture("bild2.jpg", 100, 50, Qt::red);
    start();
    EXPECT_EQ(MainForm->size(), QSize(661, 487));
    const auto fitted = [this] {
        return ViewMath::fitZoom(view()->width(), view()->height(), 400, 200);
    };
    EXPECT_EQ(MainForm->Panel1->zoomed->value(), 136);
    // Made large, as by maximising: picture 1 fills the view, not its corner.
    resizeWindow({1400, 900});
    ASSERT_GT(view()->width(), 1000);
    EXPECT_EQ(MainForm->Panel1->zoomed->value(), fitted());
    const int drawnH = 200 * fitted() / 100;
    EXPECT_TRUE(isBlue(viewPixel(10, drawnH - 2)));

    // Zoomed by the wheel: the window's size leaves the zoom alone.
    wheel({100, 100}, 120);
    const Extended zoomed = MainForm->Panel1->zoomed->value();
    resizeWindow({800, 600});
    EXPECT_EQ(MainForm->Panel1->zoomed->value(), zoomed);
    // Ctrl+0 fits, and the fit follows again; so it does after a new picture 1.
    view()->setFocus();
    key(Qt::Key_0, Qt::ControlModifier);
    resizeWindow({1000, 700});
    EXPECT_EQ(MainForm->Panel1->zoomed->value(), fitted());
    typeInto(MainForm->Panel1->zoomed, "90");
    view()->setFocus();
    resizeWindow({900, 650});
    EXPECT_EQ(MainForm->Panel1->zoomed->value(), 90);
    MainForm->LadeBild(dir.filePath("bild1.jpg"));
    resizeWindow({1100, 800});
    EXPECT_EQ(MainForm->Panel1->zoomed->value(), fitted());
}

// The thumbs show where the view is over the pictures: a thumb as long as the view is to
// the range, and a short drag of it moves the view a short way.
TEST_F(Workspace, AThumbDragMovesTheViewAsFarAsTheThumbShows)
{
    startWithPictures(); // 400 x 200 at 100 %
    QScrollBar *bar = MainForm->ScrollBar1;
    const int viewW = view()->width();
    const auto part = [bar](QStyle::SubControl control) {
        QStyleOptionSlider o;
        o.initFrom(bar);
        o.orientation = bar->orientation();
        o.minimum = bar->minimum();
        o.maximum = bar->maximum();
        o.sliderPosition = bar->sliderPosition();
        o.sliderValue = bar->value();
        o.singleStep = bar->singleStep();
        o.pageStep = bar->pageStep();
        o.subControls = QStyle::SC_All;
        return bar->style()->subControlRect(QStyle::CC_ScrollBar, &o, control, bar);
    };
    const QRect thumb = part(QStyle::SC_ScrollBarSlider);
    const QRect groove = part(QStyle::SC_ScrollBarGroove);
    const double range = 400 + viewW;
    EXPECT_NEAR(double(thumb.width()) / groove.width(), viewW / (range + viewW), 0.02);
    // At 0 the view starts at picture 1: the thumb a view's share from the groove's start.
    const int free = groove.width() - thumb.width();
    EXPECT_NEAR(thumb.left() - groove.left(), free * viewW / range, 2);

    const QPoint grab = thumb.center();
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, grab);
    QTest::mouseMove(bar, grab + QPoint(60, 0));
    QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, grab + QPoint(60, 0));
    EXPECT_NEAR(bar->value(), 60 * range / free, 4);
    EXPECT_EQ(MainForm->state->scroll().x(), bar->value());
    // Picture 1 still in view.
    int blue = 0;
    const QImage shown = view()->canvas();
    for (int x = 0; x < shown.width(); ++x)
        blue += isBlue(shown.pixel(x, 150));
    EXPECT_GT(blue, 100);
}

TEST_F(Workspace, BlinkingOffShowsPicture2AndTheOutputAlwaysHoldsIt)
{
    startWithPictures();
    MainForm->Panel1->EinAusblendenCheck->click();
    MainForm->Timer1Timer(MainForm->Timer1);
    ASSERT_TRUE(MainForm->notshowbild2());
    EXPECT_TRUE(isBlue(viewPixel(10, 10)));
    MainForm->Panel1->EinAusblendenCheck->click();
    EXPECT_FALSE(MainForm->Timer1->isActive());
    EXPECT_FALSE(MainForm->notshowbild2());
    EXPECT_TRUE(isRed(viewPixel(10, 10)));

    // Saved while the blink has picture 2 hidden: the file holds it.
    MainForm->Panel1->EinAusblendenCheck->click();
    MainForm->Timer1Timer(MainForm->Timer1);
    ASSERT_TRUE(MainForm->notshowbild2());
    MainForm->Timer1->stop();
    const QImage saved = saveOutput("ergebnis.bmp");
    ASSERT_FALSE(saved.isNull());
    EXPECT_TRUE(isRed(saved.pixel(10, 10)));
}

TEST_F(Workspace, TheOutputIsComposedInTheCurrentMode)
{
    startWithPictures(400, 200, 300, 50); // picture 2 red over the left three quarters
    for (SpinEdit *margin :
         {RandForm->RandLEd, RandForm->RandOEd, RandForm->RandREd, RandForm->RandUEd})
        margin->setValue(0);
    const struct {
        Overlay::CompareMode mode;
        QPoint at;
        QRgb want; // red over blue as the mode shows it
    } cases[] = {
        {Overlay::CompareMode::Difference, {10, 10}, qRgb(255, 0, 255)},
        {Overlay::CompareMode::Split, {10, 10}, qRgb(0, 0, 255)},   // left of the divider
        {Overlay::CompareMode::Split, {250, 10}, qRgb(255, 0, 0)},  // right of it
        {Overlay::CompareMode::Checker, {10, 10}, qRgb(0, 0, 255)}, // tile (0, 0)
        {Overlay::CompareMode::Checker, {40, 10}, qRgb(255, 0, 0)}, // tile (1, 0)
        {Overlay::CompareMode::Lens, {250, 10}, qRgb(255, 0, 0)},   // blended, opaque here
    };
    int n = 0;
    for (const auto &c : cases) {
        MainForm->state->setMode(c.mode);
        // The divider at the same fraction of the output's width.
        MainForm->state->setSplitFraction(0.5);
        const QImage saved = saveOutput(QString("ausgabe%1.bmp").arg(++n));
        ASSERT_EQ(saved.size(), QSize(400, 200)) << int(c.mode);
        const QRgb got = saved.pixel(c.at);
        EXPECT_TRUE(std::abs(qRed(got) - qRed(c.want)) < 16 &&
                    std::abs(qGreen(got) - qGreen(c.want)) < 16 &&
                    std::abs(qBlue(got) - qBlue(c.want)) < 16)
            << int(c.mode) << " at " << c.at.x() << ": " << std::hex << got;
    }
}

TEST_F(Workspace, TheControlPointDialogIsOneUndoStep)
{
    startWithPictures();
    const ParameterHistory::State start = MainForm->state->undoValues();
    // A change just before, not yet ended by a checkpoint: the opening ends it.
    MainForm->Panel1->TransEd->setValue(30);
    const ParameterHistory::State before = MainForm->state->undoValues();
    MainForm->Panel1->PasspunkteBtn->click();
    auto *dialog = MainForm->findChild<QDialog *>("ControlPointDialog");
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->isVisible());
    // What the dialog's fit writes, several controls and several times.
    MainForm->Panel1->Zoomed2->setValue(120);
    MainForm->Panel1->WinkelEd->setValue(3);
    MainForm->Panel1->XmoveEd->setValue(15);
    QPushButton *close = nullptr;
    for (QPushButton *b : dialog->findChildren<QPushButton *>())
        if (b->text() == "Schließen")
            close = b;
    ASSERT_NE(close, nullptr);
    close->click();
    EXPECT_EQ(MainForm->Panel1->XmoveEd->value(), 15);
    MainForm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(MainForm));
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(MainForm->state->undoValues(), before);
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(MainForm->state->undoValues(), start);
}

TEST_F(Workspace, TheContextMenuOffersModesViewCommandsOutputsAndUndoWithTheirKeys)
{
    startWithPictures();
    QStringList seen;
    QTimer::singleShot(100, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction *a : menu->actions())
            if (!a->isSeparator())
                seen << a->text() + " | " + a->shortcut().toString();
        menu->close();
    });
    QContextMenuEvent e(QContextMenuEvent::Mouse, {50, 50}, view()->mapToGlobal(QPoint(50, 50)));
    QApplication::sendEvent(view(), &e);
    EXPECT_EQ(seen, QStringList({"Überblenden | 1",
                                 "Differenz | 2",
                                 "Teilung | 3",
                                 "Schachbrett | 4",
                                 "Lupe | 5",
                                 "Nebeneinander | 6",
                                 "Einpassen | Ctrl+0",
                                 "Zoom 100 % | Ctrl+1",
                                 "Bild 2 zurücksetzen | Ctrl+R",
                                 "Bild 2 um 90° nach links drehen | Ctrl+Shift+Left",
                                 "Bild 2 um 90° nach rechts drehen | Ctrl+Shift+Right",
                                 "Bild 2 spiegeln | ",
                                 "Feinabgleich | Ctrl+E",
                                 "Bild 2 ausgerichtet speichern... | ",
                                 "Differenzbild speichern... | ",
                                 "Transformation speichern... | ",
                                 "Transformation laden... | ",
                                 "Sitzung öffnen... | Ctrl+O",
                                 "Sitzung speichern... | Ctrl+S",
                                 "Zuletzt geöffnete Sitzungen | ",
                                 "Rückgängig | Ctrl+Z",
                                 "Wiederholen | Ctrl+Shift+Z"}));
}

} // namespace
