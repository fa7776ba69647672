// The landmark picking dialog run for real with simulated clicks, and the two alignment
// commands of the main window driving it through both showings, down to the view they
// render.
#include "AlignmentMath.h"
#include "AssistentFUnit.h"
#include "ClippedPaintBox.h"
#include "CompareView.h"
#include "FormStorage.h"
#include "HandlerGuard.h"
#include "ImageLibrary.h"
#include "MainPanel.h"
#include "MainUnit.h"
#include "MainWindowFixture.h"
#include "MeterLink.h"
#include "PaintBox.h"
#include "SpinEdit.h"
#include "TestPictures.h"
#include "Windows.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <set>

namespace {

using AlignmentMath::Point;

// The windows made at once, in a working directory without start pictures.
class AlignmentWindows : public MainWindow {
protected:
    // The base class prepares the surroundings first, then all windows are created. form is only a
    // copy of the global AssistentForm pointer, so a test that destroys and creates the windows
    // again has to fetch it anew.
    void SetUp() override
    {
        MainWindow::SetUp();
        Windows::create();
        form = AssistentForm;
    }
    void TearDown() override
    {
        MainWindow::TearDown();
        pictures.clear(); // after the windows that borrow them
    }

    // A 24-bit picture whose pixel (x, y) has the colour `colour(x, y)`; kept until the
    // test ends.
    const Picture &picture(int w, int h, const std::function<QRgb(int, int)> &colour)
    {
        return pictures.emplace_back(TestPictures::painted(w, h, colour));
    }
    const Picture &whitePicture(int w, int h)
    {
        return pictures.emplace_back(TestPictures::white(w, h));
    }

    // Shows the dialog as a caller does, but not modally, so that the test can click.
    void showDialog(const Picture &pic, int zoom)
    {
        // mode holds the number of points picked so far and keeps its last value when the dialog
        // closes, so a showing has to start from 0 to accept two new points.
        form->mode = 0;
        form->di = &pic;
        form->show();
        // A fatal failure here leaves only this helper, not the calling test, which goes on with
        // its next line.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
        // Set after the window is up, because the first showing fits the zoom to the picture and
        // would overwrite an earlier value.
        form->zoomed->setValue(zoom);
        QCoreApplication::processEvents();
    }

    // The position is in paint box coordinates, that is in zoomed picture pixels, and the event
    // goes straight to the paint box however far the scroll box is scrolled.
    void click(QPoint at, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseClick(form->PaintBox1, button, modifiers, at);
    }

    // What the scroll box shows, drawn afresh through the paint box's paint handler.
    QImage shown() const { return form->ScrollBox1->viewport()->grab().toImage(); }

    // Counts only pure red and masks out the alpha byte. A test picture must therefore hold no
    // pure red of its own, or its pixels would be taken for the cross. Sets make the comparison
    // with crossAt independent of drawing order.
    static std::set<std::pair<int, int>> redPixels(const QImage &image)
    {
        std::set<std::pair<int, int>> red;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if ((image.pixel(x, y) & 0xFFFFFF) == 0xFF0000)
                    red.insert({x, y});
        return red;
    }
    // The expected pixels come from the same AlignmentMath::crossPixels, so a comparison checks
    // the cross's position, its completeness and that no other red is there.
    static std::set<std::pair<int, int>> crossAt(int cx, int cy)
    {
        std::set<std::pair<int, int>> pixels;
        for (const AlignmentMath::Pixel &p : AlignmentMath::crossPixels(cx, cy))
            pixels.insert({int(p.x), int(p.y)});
        return pixels;
    }

    std::deque<Picture> pictures; // addresses stay while more are added
    TAssistentForm *form = nullptr;
};

using PickingDialog = AlignmentWindows;

TEST_F(PickingDialog, LaidOutAsDesigned)
{
    EXPECT_EQ(form->windowTitle(), "Bilder deckungsgleich überlagern");
    EXPECT_EQ(form->size(), QSize(698, 518));
    // The panel's height of 41 and the scroll box's 477 add up to the window's 518; the fitted
    // zooms expected in later tests are worked out from the 698 x 477 box.
    EXPECT_EQ(form->Panel1->geometry(), QRect(0, 0, 698, 41));
    EXPECT_EQ(form->Label1->text(), "Zoom:");
    EXPECT_EQ(form->Label1->pos(), QPoint(7, 4));
    EXPECT_EQ(form->zoomed->geometry(), QRect(53, 4, 84, 21));
    EXPECT_EQ(form->zoomed->parentWidget(), form->Panel1);
    EXPECT_EQ(form->Label2->text(), "Bitte klicken Sie nun in beiden Bildern zwei markante "
                                    "Punkte an, die überlagert werden sollen.");
    EXPECT_EQ(form->Label2->pos(), QPoint(144, 8));
    EXPECT_EQ(form->ScrollBox1->geometry(), QRect(0, 41, 698, 477));
    EXPECT_EQ(form->ScrollBox1->widget(), form->PaintBox1);
    for (const char *name :
         {"Panel1", "Label1", "zoomed", "Label2", "ScrollBox1", "PaintBox1", "FormStorage1"})
        EXPECT_NE(form->findChild<QObject *>(name), nullptr) << name;
    EXPECT_EQ(form->objectName(), "AssistentForm");

    // zoomed: whole numbers, 1 to 30000, step 10, starting at 100.
    EXPECT_EQ(form->zoomed->text(), "100");
    form->zoomed->setValue(12.5);
    EXPECT_EQ(form->zoomed->text(), "12");
    // Values set by the program are limited to the range, unlike typed ones, which a later test
    // uses to reach zooms outside it.
    form->zoomed->setValue(0);
    EXPECT_EQ(form->zoomed->text(), "1");
    form->zoomed->setValue(40000);
    EXPECT_EQ(form->zoomed->text(), "30000");
    form->zoomed->setValue(100);
    form->zoomed->stepUp();
    EXPECT_EQ(form->zoomed->text(), "110");
    EXPECT_EQ(form->mode, 0);
    EXPECT_FALSE(form->first);
}

TEST_F(PickingDialog, FirstShowingFitsTheZoomLaterShowingsKeepTheCallers)
{
    form->di = &whitePicture(1000, 500);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    // first is false until the dialog has been shown once and true from then on, which is what
    // keeps the second showing below from fitting the zoom again.
    EXPECT_TRUE(form->first);
    EXPECT_EQ(form->zoomed->text(), "69"); // min(69800 div 1000, 47700 div 500)
    // 1000 and 500 pixels at 69 percent. The smaller of the two quotients, 69 and 95, is used so
    // that the whole picture fits in the box.
    EXPECT_EQ(form->PaintBox1->size(), QSize(690, 345));
    form->close();

    form->zoomed->setValue(150);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    EXPECT_EQ(form->zoomed->text(), "150");
    EXPECT_EQ(form->PaintBox1->size(), QSize(1500, 750));
}

TEST_F(PickingDialog, AClickPicksTheNearestPicturePixelTiesToEven)
{
    // The picked coordinate is click * 100 / zoom, rounded to the nearest whole number. At zoom 50
    // a click at 5 gives 10, at zoom 200 a click at 3 gives 1.5 and so 2.
    const struct {
        int zoom, pictureSize, click, want;
    } cases[] = {
        {300, 20, 1, 0},    {300, 20, 2, 1}, // 0.33 and 0.67
        {200, 20, 1, 0},    {200, 20, 3, 2}, // 0.5 and 1.5 go to the even 0 and 2
        {1000, 10, 99, 10},                  // 9.9: one past the last pixel
        {50, 20, 5, 10},    {100, 20, 7, 7},
    };
    for (const auto &c : cases) {
        showDialog(whitePicture(c.pictureSize, c.pictureSize), c.zoom);
        click({c.click, c.click});
        EXPECT_EQ(form->mode, 1) << c.zoom << " " << c.click;
        EXPECT_EQ(form->poi1, (Point{c.want, c.want})) << c.zoom << " " << c.click;
        // One click leaves the dialog open at mode 1, so it has to be closed before the next case
        // shows it again.
        form->close();
    }
}

// Two clicks count as different by the picture pixel they round to, not by their position in the
// box, so a double click on one landmark does not use up the second point.
TEST_F(PickingDialog, TheSecondDistinctPixelClosesTheDialog)
{
    showDialog(whitePicture(100, 100), 300);
    click({9, 9}); // 3, 3
    ASSERT_EQ(form->mode, 1);
    EXPECT_EQ(form->poi1, (Point{3, 3}));
    click({10, 10}); // 3.33: the same pixel again
    EXPECT_EQ(form->mode, 1);
    EXPECT_TRUE(form->isVisible());
    // 12 / 3 is 4 while 10 / 3 still rounds to 3: a difference in one coordinate is enough for a
    // second point.
    click({12, 10}); // 4, 3
    EXPECT_EQ(form->mode, 2);
    EXPECT_EQ(form->poi1, (Point{3, 3}));
    EXPECT_EQ(form->poi2, (Point{4, 3}));
    EXPECT_FALSE(form->isVisible());
}

TEST_F(PickingDialog, EveryButtonPicksWhateverKeysAreHeld)
{
    const struct {
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
    } presses[] = {
        {Qt::RightButton, Qt::NoModifier},
        {Qt::MiddleButton, Qt::ControlModifier},
        {Qt::LeftButton, Qt::ShiftModifier | Qt::AltModifier},
    };
    // The second click closes the dialog by itself, so each round can show it again without an
    // explicit close.
    for (const auto &p : presses) {
        showDialog(whitePicture(50, 50), 100);
        click({5, 6}, p.button, p.modifiers);
        click({20, 21}, p.button, p.modifiers);
        EXPECT_EQ(form->mode, 2) << p.button;
        EXPECT_EQ(form->poi1, (Point{5, 6}));
        EXPECT_EQ(form->poi2, (Point{20, 21}));
    }
}

// Callers tell a finished picking from an abandoned one by mode alone: 0 or 1 after an early
// close, 2 after both points.
TEST_F(PickingDialog, ClosingEarlyLeavesTheModeAndClicksOutsidePickingDoNothing)
{
    const Picture &pic = whitePicture(50, 50);
    showDialog(pic, 100);
    QTest::keyClick(form, Qt::Key_Escape);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->mode, 0);

    showDialog(pic, 100);
    click({5, 5});
    form->close(); // as the close box does
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->mode, 1);

    for (int mode : {2, 7, -1}) {
        showDialog(pic, 100);
        // Set after showDialog, which would put it back to 0.
        form->mode = mode;
        // A marker value that neither click below would produce at zoom 100, so an overwritten
        // point shows.
        form->poi1 = {1, 1};
        click({5, 5});
        click({9, 9});
        EXPECT_EQ(form->mode, mode);
        EXPECT_EQ(form->poi1, (Point{1, 1}));
        EXPECT_TRUE(form->isVisible());
        form->close();
    }
}

TEST_F(PickingDialog, TheModalShowingReturnsAfterTheSecondPoint)
{
    form->di = &whitePicture(100, 100);
    form->mode = 0;
    // exec blocks until the dialog closes, so the clicks are queued beforehand and run from the
    // modal event loop.
    QTimer::singleShot(0, [this] {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
        click({10, 10});
        click({50, 40});
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, form, &QWidget::close);
    guard.start(5000); // a dialog that stayed open would hang the run
    const int result = form->exec();
    // A guard still running proves that the second click closed the dialog and not the timeout.
    EXPECT_TRUE(guard.isActive());
    EXPECT_EQ(result, QDialog::Rejected); // closed the ordinary way: callers go by `mode`
    EXPECT_EQ(form->mode, 2);
    const int zoom = form->zoomed->text().toInt();
    // Click (50, 40) times 100, divided by the zoom. This is the first showing, so the zoom is the
    // fitted 477 (47700 div 100), which makes the point (10, 8).
    EXPECT_EQ(form->poi2, (Point{AlignmentMath::roundToInt32(5000.0L / zoom),
                                 AlignmentMath::roundToInt32(4000.0L / zoom)}));
}

TEST_F(PickingDialog, TheCrossMarksTheFirstPointAtEveryZoom)
{
    showDialog(whitePicture(60, 40), 200);
    // No cross is drawn before a first point exists.
    EXPECT_TRUE(redPixels(shown()).empty());
    click({41, 31}); // 20.5 and 15.5 round to 20 and 16
    ASSERT_EQ(form->poi1, (Point{20, 16}));
    // Drawn at once, before any repaint: 10 pixels per stroke.
    EXPECT_EQ(redPixels(form->PaintBox1->canvas()), crossAt(40, 32));
    EXPECT_EQ(redPixels(shown()), crossAt(40, 32));

    // The cross is placed from the stored picture pixel, not from the click: 20 * 3 and 16 * 3
    // give (60, 48), whereas the click at (41, 31) scaled along would land near (61, 46).
    form->zoomed->setValue(300);
    EXPECT_EQ(redPixels(shown()), crossAt(60, 48));
    form->zoomed->setValue(250); // 50 and 40
    EXPECT_EQ(redPixels(shown()), crossAt(50, 40));
}

// Ties the three coordinate systems together: viewport, paint box (viewport plus scroll position)
// and picture (paint box divided by the zoom).
TEST_F(PickingDialog, AScrolledBoxShowsAndPicksThePixelUnderTheClick)
{
    // Every pixel of its own colour, none of them red.
    const auto colour = [](int x, int y) { return qRgb(x, y, 128); };
    showDialog(picture(200, 100, colour), 1000);
    ASSERT_EQ(form->PaintBox1->size(), QSize(2000, 1000));
    form->ScrollBox1->horizontalScrollBar()->setValue(1234);
    form->ScrollBox1->verticalScrollBar()->setValue(467);
    // A scroll bar limits values to its range, so this makes sure the positions were accepted
    // before the numbers below rely on them.
    ASSERT_EQ(form->ScrollBox1->horizontalScrollBar()->value(), 1234);
    ASSERT_EQ(form->ScrollBox1->verticalScrollBar()->value(), 467);
    QCoreApplication::processEvents();
    // The canvas covers only what the scroll box shows.
    EXPECT_LE(form->PaintBox1->canvas().width(), form->ScrollBox1->viewport()->width());

    // Viewport point (298, 195) is paint box point (1532, 662): picture pixel (153.2, 66.2).
    const QPoint inViewport(298, 195);
    EXPECT_EQ(shown().pixel(inViewport) & 0xFFFFFF, colour(153, 66) & 0xFFFFFF);
    const QPoint inWindow = form->ScrollBox1->viewport()->mapTo(form, inViewport);
    // Sent to the window rather than to the paint box, so that Qt itself has to find the scrolled
    // child and translate the position, which click() would bypass.
    QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, inWindow);
    ASSERT_EQ(form->mode, 1);
    EXPECT_EQ(form->poi1, (Point{153, 66}));
    // The cross at (1530, 660) in the box, seen scrolled.
    EXPECT_EQ(redPixels(shown()), crossAt(1530 - 1234, 660 - 467));
}

TEST_F(PickingDialog, ZoomsWithoutAreaOrBeyondTheScreenNeitherCrashNorMisPick)
{
    showDialog(whitePicture(320, 320), 100);
    form->zoomed->setFocus();
    // Typing replaces the selected text and reaches values that setValue would limit, and the box
    // follows the text at once, without Enter or a change of focus.
    form->zoomed->lineEdit()->selectAll();
    QTest::keyClicks(form->zoomed->lineEdit(), "0");
    EXPECT_EQ(form->PaintBox1->size(), QSize(0, 0));
    shown();
    // A box of 0 x 0 offers nothing to click, so the handler is called directly. It must leave
    // before dividing by a zoom of 0, and no point may be recorded.
    form->PaintBox1MouseDown(form->PaintBox1, Qt::LeftButton, {}, 5, 5);
    EXPECT_EQ(form->mode, 0);

    form->zoomed->lineEdit()->selectAll();
    QTest::keyClicks(form->zoomed->lineEdit(), "-40");
    EXPECT_EQ(form->PaintBox1->size(), QSize(0, 0));

    form->zoomed->lineEdit()->selectAll();
    QTest::keyClicks(form->zoomed->lineEdit(), "900000000000");
    // 320 pixels at this zoom come to 2880000000000, far beyond what a widget can measure, so both
    // sides are cut to kMaxExtent.
    EXPECT_EQ(form->PaintBox1->size(), QSize(AlignmentMath::kMaxExtent, AlignmentMath::kMaxExtent));
    const QImage view = shown();
    EXPECT_EQ(view.pixel(10, 10) & 0xFFFFFF, 0xFFFFFFu);
    click({1000, 1000});
    EXPECT_EQ(form->mode, 1);
    // 1000 * 100 / 900000000000 is far below half a pixel, so the pick is the first pixel.
    EXPECT_EQ(form->poi1, (Point{0, 0}));
}

TEST_F(PickingDialog, AStaleBoxSizeIsRepairedAtTheNextPaint)
{
    // Uses up the first showing, so that the one below does not fit the zoom and thereby change
    // the box size on its own.
    showDialog(whitePicture(100, 50), 100);
    EXPECT_EQ(form->PaintBox1->size(), QSize(100, 50));
    form->close();
    // Another picture at the same zoom: no change event, the showing's paint resizes.
    form->mode = 0;
    form->di = &whitePicture(80, 120);
    form->zoomed->setValue(100);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    // The resizing happens while painting, which may come after the window counts as exposed, so
    // the size is polled.
    EXPECT_TRUE(QTest::qWaitFor([this] { return form->PaintBox1->size() == QSize(80, 120); }));
    EXPECT_EQ(shown().pixel(79, 119) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(PickingDialog, ThePlacementIsKeptAndTheFirstFitUsesTheRestoredSize)
{
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    form->resize(898, 600);
    QCoreApplication::processEvents();
    // Closing writes the placement to the settings, which the block below reads back under the
    // class name.
    form->close();
    {
        // Kept in a scope of its own so that this settings object is gone before the windows are
        // created again.
        const auto settings = FormStorage::openSettings();
        settings->beginGroup("TAssistentForm");
        EXPECT_EQ(settings->value("Width").toInt(), 898);
        EXPECT_EQ(settings->value("Height").toInt(), 600);
    }

    // At the next program start the first showing fits the zoom to the restored box.
    Windows::destroy();
    Windows::create();
    // The old pointer refers to a destroyed window.
    form = AssistentForm;
    form->di = &whitePicture(1000, 500);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    EXPECT_EQ(form->size(), QSize(898, 600));
    EXPECT_EQ(form->ScrollBox1->size(), QSize(898, 559));
    // The quotients are 89 and 111. Fitted to the designed size instead, the zoom would be 69, so
    // the value shows that the placement is restored before the fit.
    EXPECT_EQ(form->zoomed->text(), "89"); // min(89800 div 1000, 55900 div 500)
}

// --- The alignment commands ---

class AlignmentCommands : public AlignmentWindows {
protected:
    void SetUp() override
    {
        AlignmentWindows::SetUp();
        MainForm->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(MainForm));
        messages.clear(); // the missing start pictures
        // Each field reports its name on a change, so changes holds the order in which a command
        // wrote the fields.
        for (SpinEdit *e : edits())
            QObject::connect(e, &SpinEdit::changed, MainForm,
                             [this, e] { changes.append(e->objectName()); });
    }

    // texts() follows this order and a test picks from it by position: index 4 is StauchYEd.
    QList<SpinEdit *> edits() const
    {
        return {MainForm->Panel1->Zoomed2, MainForm->Panel1->WinkelEd,  MainForm->Panel1->XmoveEd,
                MainForm->Panel1->YMoveEd, MainForm->Panel1->StauchYEd, MainForm->Panel1->zoomed,
                MainForm->Panel1->TransEd};
    }
    // The fields' texts, in place of the messages' texts.
    QStringList texts() const
    {
        QStringList t;
        for (SpinEdit *e : edits())
            t << e->text();
        return t;
    }

    // Loads picture 1 and 2: white, with 5 x 5 markers of the given colours at the points.
    void loadPictures(QSize size1, QList<Point> marks1, QSize size2, QList<Point> marks2)
    {
        MainForm->LadeBild(writePicture("p1.png", size1, marks1, Qt::blue));
        MainForm->LadeBild2(writePicture("p2.png", size2, marks2, Qt::red));
        ASSERT_TRUE(messages.isEmpty());
    }
    // Each point is the centre of its marker, and parts outside the picture are left out. PNG is
    // lossless, so the colours arrive exactly as painted.
    QString writePicture(const QString &name, QSize size, const QList<Point> &marks, QColor colour)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::white);
        for (const Point &p : marks)
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx)
                    if (image.rect().contains(p.X + dx, p.Y + dy))
                        image.setPixel(p.X + dx, p.Y + dy, colour.rgb());
        const QString path = dir.filePath(name);
        // Not ASSERT_TRUE, because that returns without a value and so cannot be used in a
        // function that returns one.
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }

    // Acts on the picking dialog at its next showings, one action per showing, from inside
    // its modal loop; a showing that an action leaves open is closed and reported.
    void script(QList<std::function<void()>> showings)
    {
        delete scriptTimer; // the previous script, done or not
        scriptTimer = new QTimer(MainForm);
        // The lambda owns a copy of the list and consumes it, hence mutable; the caller's list
        // stays whole and can be used for another run.
        QObject::connect(scriptTimer, &QTimer::timeout, MainForm, [this, showings]() mutable {
            if (!form->isVisible())
                return;
            if (!showings.isEmpty()) {
                // Read before the action, which normally closes the dialog, so the list has one
                // zoom per scripted showing.
                zoomsShown.append(form->zoomed->text().toInt());
                showings.takeFirst()();
            }
            if (form->isVisible()) {
                leftOpen = true;
                form->close();
            }
        });
        scriptTimer->start(10);
    }
    // Clicks the picture points, at the zoom of the showing.
    std::function<void()> clicks(QList<Point> points)
    {
        return [this, points] {
            // Read when the action runs, not when the script is written, because the zoom is
            // fitted to each picture only as it is shown.
            const auto zoom = form->zoomed->value();
            for (const Point &p : points)
                click({AlignmentMath::zoomedCoordinate(p.X, zoom),
                       AlignmentMath::zoomedCoordinate(p.Y, zoom)});
        };
    }
    // The checks run inside the showing, before the command goes on to use the points or shows the
    // dialog for the second picture.
    std::function<void()> pick(Point first, Point second)
    {
        return [this, first, second] {
            clicks({first, second})();
            EXPECT_EQ(form->mode, 2);
            EXPECT_EQ(form->poi1, first);
            EXPECT_EQ(form->poi2, second);
        };
    }
    std::function<void()> pickOneThenClose(Point first)
    {
        // Closes the dialog itself, so that the script does not count the showing as left open.
        return [this, first] {
            clicks({first})();
            EXPECT_EQ(form->mode, 1);
            form->close();
        };
    }
    std::function<void()> escape()
    {
        return [this] { QTest::keyClick(form, Qt::Key_Escape); };
    }

    // Returns only after the command has ended, including the dialogs it shows.
    void run(QPushButton *button) { QTest::mouseClick(button, Qt::LeftButton); }

    // Takes a view position. It equals the position in picture 1 only with that picture at zoom
    // 100 and an unscrolled view.
    QRgb viewPixel(Point p) const { return MainForm->PaintBox1->canvas().pixel(p.X, p.Y); }

    // A QPointer because MainForm owns the timer and may delete it first; the pointer is then null
    // and deleting it does nothing.
    QPointer<QTimer> scriptTimer;
    QStringList changes;
    QList<int> zoomsShown;
    bool leftOpen = false;
};

TEST_F(AlignmentCommands, WithRotationWritesInOrderAndRendersEachChange)
{
    loadPictures({400, 260}, {}, {200, 400}, {});
    // Starting values that differ from the results 200, 0 and 100, so that writing them counts as
    // a change.
    MainForm->Panel1->Zoomed2->setValue(70);
    MainForm->Panel1->WinkelEd->setValue(10);
    MainForm->Panel1->StauchYEd->setValue(50);
    changes.clear();
    const int renders = MainForm->renderCount();
    script({pick({120, 80}, {320, 80}), pick({10, 30}, {110, 30})});
    run(MainForm->Panel1->OverlapBtn);
    EXPECT_FALSE(leftOpen);
    // Picture 1 gives min(69800 div 400, 47700 div 260), which is 174, and picture 2 gives
    // min(69800 div 200, 47700 div 400), which is 119.
    EXPECT_EQ(zoomsShown, (QList<int>{174, 119})); // each picture fitted to the box
    EXPECT_EQ(changes, (QStringList{"Zoomed2", "WinkelEd", "XmoveEd", "YMoveEd", "StauchYEd"}));
    EXPECT_EQ(MainForm->renderCount() - renders, 5);
    // The landmarks are 200 and 100 pixels apart, hence zoom 200, and both pairs are level, hence
    // angle 0. Picture 2's first point (10, 30) scales to (20, 60), and (120, 80) less that is the
    // move (100, 20).
    EXPECT_EQ(MainForm->Panel1->Zoomed2->value(), 200);
    EXPECT_EQ(MainForm->Panel1->WinkelEd->value(), 0);
    EXPECT_EQ(MainForm->Panel1->XmoveEd->text(), "100");
    EXPECT_EQ(MainForm->Panel1->YMoveEd->text(), "20");
    EXPECT_EQ(MainForm->Panel1->StauchYEd->value(), 100);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(AlignmentCommands, WithoutRotationWritesInOrderAndRendersEachChange)
{
    loadPictures({400, 300}, {}, {200, 250}, {});
    MainForm->Panel1->WinkelEd->setValue(10);
    changes.clear();
    const int renders = MainForm->renderCount();
    script({pick({100, 50}, {300, 250}), pick({20, 10}, {120, 210})});
    run(MainForm->Panel1->OverLapBtn2);
    EXPECT_FALSE(leftOpen);
    EXPECT_EQ(zoomsShown, (QList<int>{159, 190}));
    // Here the compression is written before the move, unlike in the command with rotation.
    EXPECT_EQ(changes, (QStringList{"Zoomed2", "WinkelEd", "StauchYEd", "XmoveEd", "YMoveEd"}));
    EXPECT_EQ(MainForm->renderCount() - renders, 5);
    // Across, 200 / 100 pixels give zoom 200. Down, 200 / 200 pixels need a factor of 1, so the
    // compression is 50. The move is 100 - 20 * 2 = 60 and 50 - 10 * 2 * 0.5 = 40.
    EXPECT_EQ(MainForm->Panel1->Zoomed2->value(), 200);
    EXPECT_EQ(MainForm->Panel1->WinkelEd->value(), 0);
    EXPECT_EQ(MainForm->Panel1->StauchYEd->value(), 50);
    EXPECT_EQ(MainForm->Panel1->XmoveEd->text(), "60");
    EXPECT_EQ(MainForm->Panel1->YMoveEd->text(), "40");
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(AlignmentCommands, DoubtfulLandmarksAskFirstAndNoWritesNothing)
{
    loadPictures({400, 260}, {}, {200, 400}, {});
    MainForm->Panel1->WinkelEd->setValue(10);
    const QStringList before = texts();
    // Picture 1's landmarks 3 pixels apart.
    for (const int answer : {IDNO, IDYES}) {
        messages.clear();
        recorder.answer = answer;
        script({pick({120, 80}, {123, 80}), pick({10, 30}, {110, 30})});
        run(MainForm->Panel1->OverlapBtn);
        ASSERT_EQ(messages.size(), 1);
        // The type is a combination of flags, so only the bits for the question are compared.
        EXPECT_EQ(messages[0].type & MB_YESNO, MB_YESNO);
        EXPECT_TRUE(messages[0].text.contains("Bild 1 liegen nur 3 Pixel"));
        EXPECT_TRUE(messages[0].text.endsWith("Trotzdem übernehmen?"));
        if (answer == IDNO)
            EXPECT_EQ(texts(), before);
        else
            EXPECT_EQ(MainForm->Panel1->Zoomed2->value(), 3); // 3 / 100 pixels, as asked
    }
}

TEST_F(AlignmentCommands, EndingEitherShowingWithoutTwoPointsChangesNothing)
{
    loadPictures({400, 260}, {}, {200, 400}, {});
    MainForm->Panel1->WinkelEd->setValue(10);
    const QStringList before = texts();
    const int renders = MainForm->renderCount();
    // shown is the number of showings expected: giving up on picture 1 must keep the dialog for
    // picture 2 from appearing.
    const struct {
        const char *name;
        QList<std::function<void()>> showings;
        int shown;
    } cases[] = {
        {"picture 1 closed at once", {escape()}, 1},
        {"picture 1 closed after one point", {pickOneThenClose({50, 50})}, 1},
        {"picture 2 closed at once", {pick({120, 80}, {320, 80}), escape()}, 2},
        {"picture 2 closed after one point",
         {pick({120, 80}, {320, 80}), pickOneThenClose({10, 30})},
         2},
    };
    for (QPushButton *button : {MainForm->Panel1->OverlapBtn, MainForm->Panel1->OverLapBtn2})
        for (const auto &c : cases) {
            zoomsShown.clear();
            script(c.showings);
            run(button);
            EXPECT_EQ(zoomsShown.size(), c.shown) << c.name;
            EXPECT_EQ(texts(), before) << c.name;
        }
    // Compared once after all runs of both commands, so a single needless rendering in any of them
    // would show.
    EXPECT_EQ(MainForm->renderCount(), renders);
    EXPECT_FALSE(leftOpen);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(AlignmentCommands, WithoutRotationLandmarksOnOneLineOfPicture2EndWithAMessage)
{
    loadPictures({400, 300}, {}, {200, 250}, {});
    MainForm->Panel1->WinkelEd->setValue(10);
    const QStringList before = texts();

    // One column: nothing is written.
    script({pick({100, 50}, {300, 250}), pick({40, 10}, {40, 200})});
    run(MainForm->Panel1->OverLapBtn2);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].text,
              "Die beiden Punkte in Bild 2 liegen senkrecht übereinander. Daraus lässt sich der "
              "Zoom von Bild 2 nicht berechnen. Bitte wählen Sie zwei Punkte, die waagerecht "
              "auseinander liegen.");
    EXPECT_EQ(messages[0].caption, QCoreApplication::applicationName());
    EXPECT_EQ(messages[0].type & kErrorBoxType, kErrorBoxType);
    EXPECT_EQ(texts(), before);

    // One row: the zoom and the angle stay written, the rest not.
    changes.clear();
    // The points are 100 pixels apart across, so the zoom comes out as 200, but 0 apart down,
    // which leaves nothing to divide by for the compression. The zoom and angle have already been
    // written by then.
    script({pick({100, 50}, {300, 250}), pick({20, 40}, {120, 40})});
    run(MainForm->Panel1->OverLapBtn2);
    // The message of the first run is still in the list, so the new one is at index 1.
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[1].text,
              "Die beiden Punkte in Bild 2 liegen waagerecht nebeneinander. Daraus lässt sich "
              "die Stauchung Y nicht berechnen. Bitte wählen Sie zwei Punkte, die senkrecht "
              "auseinander liegen.");
    EXPECT_EQ(messages[1].type & kErrorBoxType, kErrorBoxType);
    EXPECT_EQ(changes, (QStringList{"Zoomed2", "WinkelEd"}));
    EXPECT_EQ(MainForm->Panel1->Zoomed2->value(), 200);
    EXPECT_EQ(MainForm->Panel1->StauchYEd->text(), before[4]);
    EXPECT_FALSE(leftOpen);
}

// End to end on the rendered view: picture 1 carries blue markers at its landmarks,
// picture 2 red ones at its own; after the command the view shows both markers blended
// where picture 1's are.
TEST_F(AlignmentCommands, TheViewLaysPicture2sLandmarksOntoPicture1s)
{
    // In the first case equally long lines, one upright and one level, make a pure turn. In the
    // second the landmarks lie about 261 and 318 pixels apart, which makes a zoom of about 82
    // percent together with a turn. The third stretches 100 to 200 pixels across and keeps 200
    // down.
    const struct {
        const char *name;
        bool withRotation;
        QSize size1;
        Point a1, a2;
        QSize size2;
        Point b1, b2;
    } cases[] = {
        {"quarter turn", true, {400, 260}, {100, 60}, {100, 220}, {240, 100}, {40, 40}, {200, 40}},
        {"turned and halved",
         true,
         {400, 260},
         {80, 200},
         {300, 60},
         {300, 300},
         {30, 40},
         {250, 270}},
        {"zoom 200, compression 50",
         false,
         {400, 260},
         {100, 50},
         {300, 250},
         {200, 250},
         {20, 10},
         {120, 210}},
    };
    // The fields need no reset between cases, because either command writes zoom, angle,
    // compression and both moves.
    for (const auto &c : cases) {
        loadPictures(c.size1, {c.a1, c.a2}, c.size2, {c.b1, c.b2});
        // At zoom 100 a landmark's picture coordinates are also its view coordinates, which
        // viewPixel relies on.
        MainForm->Panel1->zoomed->setValue(100);
        MainForm->Panel1->TransEd->setValue(50);
        script({pick(c.a1, c.a2), pick(c.b1, c.b2)});
        run(c.withRotation ? MainForm->Panel1->OverlapBtn : MainForm->Panel1->OverLapBtn2);
        for (Point a : {c.a1, c.a2}) {
            // The markers are several pixels wide, so small rounding differences in the written
            // fields still leave red over blue at the centre.
            const QRgb p = viewPixel(a);
            // Half red over blue: no white left in either marker's place.
            EXPECT_GT(qRed(p), 90) << c.name << " at " << a.X << ", " << a.Y;
            EXPECT_GT(qBlue(p), 90) << c.name << " at " << a.X << ", " << a.Y;
            // Pure red and blue mixed in halves give about 127 each and no green. If either
            // picture contributed white here, green would rise to about 127, well over the limit.
            EXPECT_LT(qGreen(p), 40) << c.name << " at " << a.X << ", " << a.Y;
        }
    }
    EXPECT_FALSE(leftOpen);
}

} // namespace
