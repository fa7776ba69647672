// The control-point dialog run for real with simulated clicks, drags, keys and the wheel,
// against stand-in controls; a pane's clicks and drags on their own; and the dialog opened
// from the main window, down to its controls and the pictures the window loads.
#include "ControlPointDialog.h"
#include "AlignmentPairs.h"
#include "CompareView.h"
#include "FitSummary.h"
#include "MainPanel.h"
#include "MainUnit.h"
#include "MainWindowFixture.h"
#include "MeterLink.h"
#include "PointPane.h"
#include "Reasons.h"
#include "SpinEdit.h"
#include "TestPictures.h"
#include "Windows.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

using ControlPoints::PointF;
using ControlPoints::Values;

// The main window's side as plain values: what was written, and whether it was put back.
class FakeControls : public OverlayControls {
public:
    // The two default pictures are 400 × 300 and 300 × 200, and their colours follow from the
    // pixel's position: (300, 10) in picture 1 is red 44, green 10, blue 184. That lets a test
    // tell which pixel is on screen. The colours wrap at 256 and have little structure to search,
    // which the test of a failing search relies on.
    FakeControls()
        : first(TestPictures::painted(
              400, 300, [](int x, int y) { return qRgb(x % 256, y % 256, (x * y) % 256); })),
          second(TestPictures::painted(
              300, 200, [](int x, int y) { return qRgb((x * 3) % 256, 255 - y % 256, 90); }))
    {
    }
    // Takes over pictures made elsewhere. The search tests use it to put in a generated pair, and
    // an empty Picture stands for one that is missing.
    FakeControls(Picture one, Picture two) : first(std::move(one)), second(std::move(two)) {}
    Values values() const override { return current; }
    void apply(const Values &v) override
    {
        current = v;
        // Counts writes, because a write of equal values would leave no trace in `current`.
        ++applied;
    }
    ControlPoints::Rules rules() const override { return ControlPoints::mainWindowRules(); }
    // Holds one state at a time: a later snapshot replaces the earlier one, and restore() goes
    // back to the latest.
    void snapshot() override { saved = current; }
    void restore() override
    {
        current = saved;
        ++restored;
    }
    // Hands out the address of the member. A test that assigns a new picture to it changes what
    // the dialog sees through the same pointer, and has to call pictureReplaced() to let it know.
    const Picture *picture1() const override { return &first; }
    const Picture *picture2() const override { return &second; }

    Picture first, second;
    // The five values differ from one another and from the neutral 100, 100, 0, 0, 0, so a check
    // against them also notices swapped or reset values.
    Values current{80, 100, 5, 12, -7};
    Values saved;
    int applied = 0, restored = 0;
};

class ControlPointDialogTest : public MainWindow {
protected:
    void SetUp() override
    {
        MainWindow::SetUp();
        dialog = new ControlPointDialog;
        // The controls have to be in place before start(), which shows the dialog and takes the
        // snapshot that Abbrechen goes back to.
        dialog->setControls(&controls);
        dialog->resize(1000, 700);
        dialog->start();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        dialog->activateWindow();
        // Key presses reach the dialog's shortcuts only while it is the active window, so being
        // visible is not enough for the tests with Ctrl+Z, Delete or Return.
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        // The panes fit their pictures once they have their size.
        dialog->Pane1->fitToView();
        dialog->Pane2->fitToView();
    }
    void TearDown() override
    {
        // Deleted before the base class clears up and while `controls` still exists.
        delete dialog;
        MainWindow::TearDown();
    }

    // The widget pixel that shows picture point `p`.
    static QPoint pixelOf(PointPane *pane, PointF p)
    {
        const QPointF w = pane->toWidget(p);
        // Rounds down rather than towards zero, which matters left of or above the pane's corner:
        // -0.4 belongs to pixel -1, not to pixel 0.
        return {int(std::floor(w.x())), int(std::floor(w.y()))};
    }
    void click(PointPane *pane, PointF p, Qt::MouseButton button = Qt::LeftButton)
    {
        // The pane takes the centre of the pixel clicked, so the point it gets can differ a little
        // from `p`; expectNear() allows for that.
        QTest::mouseClick(pane, button, {}, pixelOf(pane, p));
    }
    // The pair (a in picture 1, b in picture 2), clicked in that order.
    void placePair(PointF a, PointF b)
    {
        // Needs the previous pair to be complete. With a half-placed pair open, the click in
        // picture 1 would move that pair's point instead of starting a new one.
        click(dialog->Pane1, a);
        click(dialog->Pane2, b);
    }
    // A point clicked is within half a screen pixel of where it was aimed at.
    static void expectNear(const std::optional<PointF> &got, PointF want, PointPane *pane)
    {
        // Ends just this helper when the point is missing, so that the lines below don't read an
        // empty optional; the calling test goes on.
        ASSERT_TRUE(got);
        // Half a screen pixel in picture pixels: 0.4 at a scale of 1.25, 1 at a scale of 0.5. The
        // tiny addition covers rounding in the conversion between the two.
        const double slack = 0.5 / pane->scale() + 1e-9;
        EXPECT_NEAR(got->x, want.x, slack);
        EXPECT_NEAR(got->y, want.y, slack);
    }

    FakeControls controls;
    ControlPointDialog *dialog = nullptr;
};

// Follows one pair from its first click to a fit. A half-placed pair is already an entry, one
// whole pair is too few for the rotation model, and the second one sends values to the controls
// without any further button.
TEST_F(ControlPointDialogTest, ClicksPlacePairsAndTheFitGoesToTheControlsAtOnce)
{
    EXPECT_FALSE(dialog->isModal());
    EXPECT_EQ(dialog->HintLabel->text(),
              QStringLiteral("Als Nächstes: Punkt 1 in Bild 1 anklicken."));
    click(dialog->Pane1, {50, 40});
    EXPECT_EQ(dialog->HintLabel->text(),
              QStringLiteral("Als Nächstes: Punkt 1 in Bild 2 anklicken."));
    // The first click has made an entry whose second point is still empty. Code that goes through
    // the entries must reckon with that.
    ASSERT_EQ(dialog->entries().size(), 1u);
    EXPECT_FALSE(dialog->entries()[0].p2);
    // A second click in the same picture moves the point of the pair being placed.
    click(dialog->Pane1, {60, 45});
    ASSERT_EQ(dialog->entries().size(), 1u);
    expectNear(dialog->entries()[0].p1, {60, 45}, dialog->Pane1);
    click(dialog->Pane2, {30, 20});
    expectNear(dialog->entries()[0].p2, {30, 20}, dialog->Pane2);
    EXPECT_EQ(dialog->SummaryLabel->text(), QStringLiteral("Noch 1 Paar nötig"));
    EXPECT_EQ(controls.current, (Values{80, 100, 5, 12, -7})) << "nothing to fit yet";

    placePair({340, 250}, {270, 180});
    ASSERT_EQ(dialog->entries().size(), 2u);
    ASSERT_TRUE(dialog->lastFit());
    // The expected fit is worked out from the points the dialog really holds, not from those aimed
    // at, since clicks land up to half a screen pixel off. That is why the values can be compared
    // exactly.
    std::vector<ControlPoints::Pair> pairs;
    for (const auto &e : dialog->entries())
        pairs.push_back({*e.p1, *e.p2});
    // 300 and 200 are the size of picture 2, which the fit needs besides the pairs.
    const auto want = ControlPoints::fit(pairs, ControlPoints::Model::Rotation, 300, 200);
    ASSERT_TRUE(want);
    EXPECT_EQ(controls.current, want->values);
    // Only the beginning and the end are compared, since the figure between them depends on the
    // pixels the clicks fell on.
    EXPECT_TRUE(dialog->SummaryLabel->text().startsWith(QStringLiteral("Mittlerer Fehler ")));
    EXPECT_TRUE(dialog->SummaryLabel->text().endsWith(QStringLiteral(" aus 2 Paaren")));

    QTableWidget *table = dialog->PaarTabelle;
    ASSERT_EQ(table->rowCount(), 2);
    // Rows are numbered from 1, so row index 1 shows "2". The columns used here are 0 for the
    // number, 1 for x in picture 1, 5 for the error and 6 for the check-point box.
    EXPECT_EQ(table->item(1, 0)->text(), QStringLiteral("2"));
    // Numbers in the table follow German notation whatever the system's locale: 60.25 reads
    // "60,25".
    EXPECT_EQ(table->item(0, 1)->text(),
              QLocale(QLocale::German).toString(dialog->entries()[0].p1->x, 'f', 2));
    EXPECT_FALSE(table->item(1, 5)->text().isEmpty()); // the error
    EXPECT_EQ(table->item(1, 6)->checkState(), Qt::Unchecked);

    // The model changes the fit at once: a third pair lets compression and angle both vary.
    placePair({300, 40}, {230, 20});
    // Taken after the third pair and before the model changes, so the difference below comes from
    // the model alone.
    const Values before = controls.current;
    dialog->BothRadio->click();
    EXPECT_EQ(dialog->model(), ControlPoints::Model::RotationCompression);
    EXPECT_NE(controls.current, before);
}

// The nine good pairs form a 3 × 3 grid, for instance (330, 240) with (220, 160). The tenth
// belongs at about (133, 67) in picture 2 but is put at (30, 30), some 110 pixels away there or
// 164 measured in picture 1.
TEST_F(ControlPointDialogTest, CheckPointsOutliersAndTheSummary)
{
    // Nine pairs that agree, picture 2 at two thirds, and one far off.
    for (const double y : {60.0, 150.0, 240.0})
        for (const double x : {60.0, 195.0, 330.0})
            placePair({x, y}, {x * 2 / 3, y * 2 / 3});
    placePair({200, 100}, {30, 30});
    QTableWidget *table = dialog->PaarTabelle;
    ASSERT_EQ(table->rowCount(), 10);
    // A row not marked has no brush at all. The comparison demands a mark on row 9 and equally
    // demands none on the nine good rows, which the outlier also pulls off their places while it
    // is in the fit.
    for (int row = 0; row < 10; ++row)
        EXPECT_EQ(table->item(row, 0)->background().style() != Qt::NoBrush, row == 9) << row;
    EXPECT_EQ(table->item(9, 0)->background().color(), QColor(255, 200, 200));

    // Made a check point, the pair leaves the fit and its error is shown on its own.
    table->item(9, 6)->setCheckState(Qt::Checked);
    EXPECT_TRUE(dialog->entries()[9].checkPoint);
    ASSERT_TRUE(dialog->lastFit());
    // The number of pairs that went into the fit: ten less the check point.
    EXPECT_EQ(dialog->lastFit()->fitted, 9);
    // Without the outlier only the inaccuracy of the clicks is left, while its own error, over 100
    // by either picture's measure, is now in `checkRms`.
    EXPECT_LT(dialog->lastFit()->rms, 1.0);
    EXPECT_GT(dialog->lastFit()->checkRms, 100);
    EXPECT_TRUE(
        dialog->SummaryLabel->text().contains(QStringLiteral(" aus 9 Paaren · Prüfpunkte ")))
        << dialog->SummaryLabel->text().toStdString();
    // The figure in brackets is the number of check points.
    EXPECT_TRUE(dialog->SummaryLabel->text().endsWith(QStringLiteral(" px (1)")));
    dialog->undo();
    EXPECT_FALSE(dialog->entries()[9].checkPoint);
}

// A press, two moves and a release on a marker. The controls follow the drag, but undo has to
// treat all of it as one step.
TEST_F(ControlPointDialogTest, DraggingAMarkerMovesItsPointInOneStep)
{
    placePair({100, 100}, {100, 80});
    placePair({300, 200}, {250, 150});
    const auto before = dialog->entries();
    PointPane *pane = dialog->Pane2;
    const QPoint from = pixelOf(pane, {100, 80});
    const QPoint to = pixelOf(pane, {140, 60});
    QTest::mousePress(pane, Qt::LeftButton, {}, from);
    // The press alone selects the pair, before the pointer has moved.
    EXPECT_EQ(dialog->selected(), 0);
    // A stop halfway, so the drag passes through a position that must not turn up as a step of its
    // own in the undo history.
    QTest::mouseMove(pane, (from + to) / 2);
    QTest::mouseMove(pane, to);
    QTest::mouseRelease(pane, Qt::LeftButton, {}, to);
    ASSERT_EQ(dialog->entries().size(), 2u);
    // The marker was placed at the centre of pixel `from` and moves by `to` minus `from`, so it
    // ends at the centre of pixel `to`, again within half a screen pixel of the aim.
    expectNear(dialog->entries()[0].p2, {140, 60}, pane);
    // Exact equality: the partner in picture 1 and the other pair have to be untouched, not just
    // close.
    EXPECT_EQ(dialog->entries()[0].p1, before[0].p1);
    EXPECT_EQ(dialog->entries()[1], before[1]);
    const Values moved = controls.current;

    QTest::keyClick(dialog, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(dialog->entries(), before) << "the drag is one step";
    EXPECT_NE(controls.current, moved);
    QTest::keyClick(dialog, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    expectNear(dialog->entries()[0].p2, {140, 60}, pane);
    // Redo has to refit as well, not just put the point back in the table.
    EXPECT_EQ(controls.current, moved);
}

TEST_F(ControlPointDialogTest, DeleteRemovesTheSelectedPairAndUndoBringsItBack)
{
    placePair({100, 100}, {100, 80});
    placePair({300, 200}, {250, 150});
    placePair({320, 60}, {260, 40});
    const auto all = dialog->entries();
    // Selects through the table instead of a marker; the dialog's own selection has to follow,
    // since Delete acts on that.
    dialog->PaarTabelle->selectRow(1);
    EXPECT_EQ(dialog->selected(), 1);
    QTest::keyClick(dialog, Qt::Key_Delete);
    ASSERT_EQ(dialog->entries().size(), 2u);
    // The third pair moves up to index 1. Indexes into the entries don't survive a removal.
    EXPECT_EQ(dialog->entries()[1], all[2]);
    EXPECT_EQ(dialog->PaarTabelle->rowCount(), 2);

    QTest::keyClick(dialog, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(dialog->entries(), all);
    QTest::keyClick(dialog, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(dialog->entries().size(), 2u);
    // Undone to the start, the controls are back at their values from the opening.
    for (int i = 0; i < 10; ++i)
        dialog->undo();
    // Three pairs took six clicks and the removal one more step, so at most seven of the ten undos
    // have something to take back. The rest must do nothing.
    EXPECT_TRUE(dialog->entries().empty());
    EXPECT_EQ(controls.current, (Values{80, 100, 5, 12, -7}));
}

// Closes the dialog in three ways. The count in `restored` tells whether the controls were put
// back, and the argument of `finished` tells the listener the same: false for Abbrechen and Esc,
// true for Return.
TEST_F(ControlPointDialogTest, AbbrechenPutsTheControlsBackAndSchliessenKeeps)
{
    QSignalSpy finished(dialog, &ControlPointDialog::finished);
    placePair({100, 100}, {100, 80});
    placePair({300, 200}, {250, 150});
    // Makes sure the fit has changed something; otherwise the restored values below would prove
    // nothing.
    EXPECT_NE(controls.current, controls.saved);
    QTest::mouseClick(dialog->CancelBtn, Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(controls.restored, 1);
    EXPECT_EQ(controls.current, (Values{80, 100, 5, 12, -7}));
    ASSERT_EQ(finished.count(), 1);
    EXPECT_FALSE(finished.at(0).at(0).toBool());

    // Opened again, the pairs are still there; Return closes and keeps.
    QSignalSpy started(dialog, &ControlPointDialog::started);
    dialog->start();
    EXPECT_EQ(started.count(), 1);
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    // Placed after reopening, so what Return has to keep is a fit made since the latest snapshot.
    placePair({320, 60}, {260, 40});
    const Values fitted = controls.current;
    QTest::keyClick(dialog, Qt::Key_Return);
    EXPECT_FALSE(dialog->isVisible());
    // Still 1 from the first closing: Return must not restore.
    EXPECT_EQ(controls.restored, 1);
    EXPECT_EQ(controls.current, fitted);
    ASSERT_EQ(finished.count(), 2);
    EXPECT_TRUE(finished.at(1).at(0).toBool());

    // Esc is Abbrechen.
    dialog->start();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_EQ(controls.restored, 2);
    EXPECT_FALSE(finished.at(2).at(0).toBool());
}

// The three checks build on one another at the same pointer position: the zoom keeps the picture
// point under it, the pan carries that point along, and the loupe then shows whatever has come to
// lie there.
TEST_F(ControlPointDialogTest, WheelZoomsAboutThePointerRightButtonPansAndTheLoupeMagnifies)
{
    PointPane *pane = dialog->Pane1;
    const QPoint at = pixelOf(pane, {120, 90});
    // The half pixel leads from the pixel's corner to its centre, which is where the pane takes
    // the pointer to be.
    const PointF under = pane->toPicture(QPointF(at) + QPointF(0.5, 0.5));
    const double scale = pane->scale();
    // An angle delta of 240 is two notches of an ordinary wheel at 120 each. The event is sent
    // directly, with both the pane's and the screen's coordinates filled in.
    QWheelEvent wheel(QPointF(at), pane->mapToGlobal(QPointF(at)), {}, {0, 240}, Qt::NoButton, {},
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(pane, &wheel);
    // Each notch multiplies the scale by 1.25, so two make it 1.5625 times as large.
    EXPECT_NEAR(pane->scale(), scale * 1.25 * 1.25, 1e-9);
    const PointF still = pane->toPicture(QPointF(at) + QPointF(0.5, 0.5));
    EXPECT_NEAR(still.x, under.x, 1e-9);
    EXPECT_NEAR(still.y, under.y, 1e-9);

    QTest::mousePress(pane, Qt::RightButton, {}, at);
    QTest::mouseMove(pane, at + QPoint(30, -20));
    QTest::mouseRelease(pane, Qt::RightButton, {}, at + QPoint(30, -20));
    // The pointer went 30 right and 20 up, and the same picture point must still be under it.
    const PointF panned = pane->toPicture(QPointF(at + QPoint(30, -20)) + QPointF(0.5, 0.5));
    EXPECT_NEAR(panned.x, under.x, 1e-9);
    EXPECT_NEAR(panned.y, under.y, 1e-9);
    EXPECT_TRUE(dialog->entries().empty()) << "panning places no point";

    // The loupe beside the pointer shows the picture pixel under it, eight times larger.
    QTest::mouseMove(pane, at);
    const QRect loupe = pane->loupeRect();
    ASSERT_FALSE(loupe.isEmpty());
    // The loupe must not cover the very spot the user is aiming at.
    EXPECT_FALSE(loupe.contains(at));
    const QImage shot = pane->grab().toImage();
    // Computed anew, because the pan has moved another picture point under `at`.
    const PointF p = pane->toPicture(QPointF(at) + QPointF(0.5, 0.5));
    const QRgb want =
        TestPictures::colorAt(controls.first, int(std::floor(p.x)), int(std::floor(p.y)));
    // Next to the cross-hair's centre, off its lines.
    const QPoint c = loupe.center() + QPoint(3, 3);
    // At eight times the size a picture pixel is 8 wide on screen, so 3 off its centre is still
    // inside it. The mask drops the alpha byte, which may differ between the grabbed image and the
    // picture.
    EXPECT_EQ(shot.pixel(c) & 0xFFFFFF, want & 0xFFFFFF);
}

TEST_F(ControlPointDialogTest, ClicksBesideThePicturePlaceNothing)
{
    PointPane *pane = dialog->Pane1;
    const QPoint centre = pane->rect().center();
    // Three notches outwards. Fitted to the pane, the picture could touch its edges, and a point
    // beside it would then lie outside the widget.
    QWheelEvent wheel(QPointF(centre), pane->mapToGlobal(QPointF(centre)), {}, {0, -360},
                      Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(pane, &wheel); // zoomed out: room around the picture
    for (const PointF off :
         {PointF{-3, 100}, PointF{100, -3}, PointF{402, 100}, PointF{100, 302}}) {
        // Without this check a click outside the pane would pass the test for the wrong reason.
        ASSERT_TRUE(pane->rect().contains(pixelOf(pane, off)));
        click(pane, off);
    }
    EXPECT_TRUE(dialog->entries().empty());
    click(pane, {396, 296}); // near the corner, within a screen pixel
    EXPECT_EQ(dialog->entries().size(), 1u);
}

// Goes through saving, a failed load, a good load and a cancelled choice in this order. The file
// saved first is the one loaded later, and the message count of 1 has to hold to the end.
TEST_F(ControlPointDialogTest, LoadingReplacesThePairsAndADamagedFileChangesNothing)
{
    placePair({100, 100}, {100, 80});
    placePair({300, 200}, {250, 150});
    const auto placed = dialog->entries();
    const QString saved = dir.filePath(QStringLiteral("paare.csv"));
    // Takes the place of the file dialog and returns the path directly, so nothing blocks the
    // test. The bool it is passed makes no difference here.
    dialog->chooseFile = [&](bool) { return saved; };
    dialog->SaveBtn->click();
    ASSERT_TRUE(QFile::exists(saved));

    const QString bad = dir.filePath(QStringLiteral("kaputt.csv"));
    {
        // The inner block closes the file before the dialog reads it; until then the text could
        // still be in the buffer.
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A complete row whose last coordinate is "nan", a text that number parsing may accept
        // although it is no position. The message has to name that column.
        f.write("x1,y1,x2,y2,pruefpunkt\n1,2,3,nan,0\n");
    }
    dialog->chooseFile = [&](bool) { return bad; };
    dialog->LoadBtn->click();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].text.contains(QStringLiteral("Spalte y2")));
    EXPECT_EQ(dialog->entries(), placed);

    // Two pairs were four clicks, so four undos empty the table. Had the failed load left a step
    // of its own, one point would remain.
    for (int i = 0; i < 4; ++i)
        dialog->undo();
    EXPECT_TRUE(dialog->entries().empty());
    dialog->chooseFile = [&](bool) { return saved; };
    dialog->LoadBtn->click();
    EXPECT_EQ(dialog->entries(), placed);
    dialog->undo();
    EXPECT_TRUE(dialog->entries().empty()) << "loading is one step";

    // Cancelled choosing does nothing.
    dialog->chooseFile = [](bool) { return QString(); };
    dialog->LoadBtn->click();
    EXPECT_TRUE(dialog->entries().empty());
    EXPECT_EQ(messages.size(), 1);
}

TEST_F(ControlPointDialogTest, TheSearchRunsOffTheUserInterfaceThreadAndAFailureChangesNothing)
{
    placePair({100, 100}, {100, 80});
    const auto placed = dialog->entries();
    QTest::keyClick(dialog, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog->searching(); }, 5000));
    // The wait above can succeed before the search has even begun, since the shortcut clicks the
    // button later from the event loop. The message is the sure sign that the search has run.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !messages.isEmpty(); }, 5000));
    // value(0) gives an empty entry if no message came, because the failed wait above doesn't end
    // the test.
    EXPECT_EQ(messages.value(0).text, Reasons::tooLittleStructure());
    EXPECT_EQ(dialog->entries(), placed);
    EXPECT_TRUE(dialog->SearchBtn->isEnabled());
}

// Picture 2 turned by 12° and at 90 % within picture 1 of a photo-like scene: a pair on
// which the search finds points.
AlignmentPairs::Recipe searchableRecipe()
{
    AlignmentPairs::Recipe recipe;
    recipe.origin = cv::Point(200, 150);
    recipe.size1 = cv::Size(800, 600);
    recipe.size2 = cv::Size(640, 480);
    Values turned;
    turned.zoom2 = 90;
    turned.angle = 12;
    // Has to follow the line that sets `size2`, which goes into the calculation. Picture 2 shows
    // at 576 × 432; turned by 12° about (410, 290) it spans roughly 83 to 737 across and 19 to 561
    // down, so it lies wholly within 800 × 600.
    recipe.truth = AlignmentPairs::centredAt(turned, recipe.size2, 410, 290);
    recipe.quality1 = 90;
    recipe.quality2 = 75;
    return recipe;
}

// Passes a failure on to the caller, who has to check the result before using its pictures.
Result<AlignmentPairs::Made> makeSearchablePair(const AlignmentPairs::Recipe &recipe)
{
    const cv::Mat scene = AlignmentPairs::photoLikeScene(cv::Size(1200, 900), 7);
    return AlignmentPairs::makePair(scene, recipe);
}

// Runs on its own dialog and message recorder instead of the fixture, since it needs pictures with
// real structure. Automatic pairs have to replace those of the previous search and leave
// hand-placed ones alone.
TEST(ControlPointSearchInTheDialog, FoundPairsFitTheTrueOverlayAndReplaceThoseOfTheLastSearch)
{
    const AlignmentPairs::Recipe recipe = searchableRecipe();
    Result<AlignmentPairs::Made> made = makeSearchablePair(recipe);
    ASSERT_TRUE(made) << made.error().toStdString();
    // Moves the pictures out, so `made` must not be used for them afterwards. Declared before the
    // dialog, the controls are destroyed after it.
    FakeControls controls(std::move(made->picture1), std::move(made->picture2));
    MessageRecorder messages;
    ControlPointDialog dialog;
    dialog.setControls(&controls);
    dialog.start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

    // A pair placed by hand where the true overlay puts picture 2's point (100, 100).
    const cv::Point2d at = AlignmentPairs::landing(recipe.truth, recipe.size2, 100, 100);
    dialog.setPairs({{{at.x, at.y}, {100, 100}}});
    // The second round starts with the automatic pairs of the first in the table. The same limits
    // have to hold again, which pairs piling up from round to round could break.
    for (int search = 0; search < 2; ++search) {
        QTest::mouseClick(dialog.SearchBtn, Qt::LeftButton);
        // A mouse click starts the search before it returns, unlike the shortcut, so waiting for
        // searching() to turn false is enough here.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.searching(); }, 20000));
        // The text after the assertion is evaluated only when it fails, so the first message is
        // not read from an empty list.
        ASSERT_TRUE(messages.messages.isEmpty()) << messages.messages[0].text.toStdString();
        const auto &entries = dialog.entries();
        ASSERT_GE(entries.size(), 5u);
        ASSERT_LE(entries.size(), 25u);
        // The pair placed by hand keeps its place at the front, with the automatic ones behind it.
        EXPECT_FALSE(entries[0].automatic);
        EXPECT_EQ(*entries[0].p2, (PointF{100, 100}));
        for (std::size_t i = 1; i < entries.size(); ++i)
            EXPECT_TRUE(entries[i].automatic) << i;
    }
    ASSERT_TRUE(dialog.lastFit()) << dialog.lastFit().error().toStdString();
    // Compares the overlay from the fitted values with the true one instead of the values
    // themselves.
    const AlignmentPairs::Error error =
        AlignmentPairs::overlayError(recipe.truth, controls.current, recipe.size1, recipe.size2);
    EXPECT_LT(error.max, 1.0);
    EXPECT_LT(dialog.lastFit()->rms, 0.5);

    // Abbrechen during a search stops it, and what it would have found never arrives; a
    // new search runs as usual.
    const auto before = dialog.entries();
    QTest::mouseClick(dialog.SearchBtn, Qt::LeftButton);
    EXPECT_TRUE(dialog.searching());
    QTest::mouseClick(dialog.CancelBtn, Qt::LeftButton);
    EXPECT_FALSE(dialog.searching());
    // Abbrechen has closed the dialog as well as stopped the search, so it is opened again first.
    dialog.start();
    QTest::mouseClick(dialog.SearchBtn, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.searching(); }, 20000));
    // Gives a late result of the stopped search time to be delivered before the entries are
    // counted.
    QTest::qWait(100);
    EXPECT_EQ(dialog.entries().size(), before.size());
    EXPECT_TRUE(messages.messages.isEmpty());
}

// Searched with rotation alone, a squeezed picture once got pairs in a band and a good
// figure; now the pairs show the misfit, the better model is offered and one click takes it.
// A stereo pair's search is warned of while its pairs are in the table.
TEST(ControlPointSearchInTheDialog, TheBetterModelIsOfferedAndParallaxTold)
{
    AlignmentPairs::Recipe recipe = searchableRecipe();
    // Picture 2 is neither turned nor scaled, just squeezed to 90 % of its height: 480 rows show
    // as 432. Rotation with one common scale cannot reproduce that, which is what makes the other
    // model better.
    recipe.truth =
        AlignmentPairs::centredAt(AlignmentPairs::values(100, 90, 0), recipe.size2, 410, 290);
    Result<AlignmentPairs::Made> made = makeSearchablePair(recipe);
    ASSERT_TRUE(made) << made.error().toStdString();
    FakeControls controls(std::move(made->picture1), std::move(made->picture2));
    MessageRecorder messages;
    ControlPointDialog dialog;
    dialog.setControls(&controls);
    dialog.start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_FALSE(dialog.Summary->BetterModelBtn->isVisible());

    QTest::mouseClick(dialog.SearchBtn, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.searching(); }, 20000));
    ASSERT_TRUE(messages.messages.isEmpty()) << messages.messages[0].text.toStdString();
    ASSERT_TRUE(dialog.lastFit());
    // The misfit has to show in the figure: over 3 here, against under 0.5 where the model is
    // right.
    EXPECT_GT(dialog.lastFit()->rms, 3.0);
    EXPECT_TRUE(dialog.Summary->BetterModelBtn->isVisible());
    EXPECT_EQ(dialog.Summary->BetterModelBtn->text(),
              QStringLiteral("„Ohne Rotation, mit Stauchung Y“ übernehmen"));
    EXPECT_TRUE(dialog.Summary->WarningLabel->text().contains(QStringLiteral("passt besser")));
    // Three breaks make four lines of text.
    EXPECT_EQ(dialog.Summary->ModelLabel->text().count(QStringLiteral("<br>")), 3);
    // The pattern accepts 50 to 99 %, so pairs crowded into a narrow band would fail it.
    EXPECT_TRUE(dialog.Summary->ModelLabel->text().contains(
        QRegularExpression(QStringLiteral("Die Paare spannen [5-9][0-9] % der Überlappung auf."))))
        << dialog.Summary->ModelLabel->text().toStdString();
    EXPECT_TRUE(dialog.Summary->ModelLabel->text().startsWith(QStringLiteral("<b>Mit Rotation")));

    QTest::mouseClick(dialog.Summary->BetterModelBtn, Qt::LeftButton);
    // The button works through the radio button, so the model on display and the one in use stay
    // together. The refit follows without another search, and offer and warning disappear.
    EXPECT_TRUE(dialog.CompressionRadio->isChecked());
    EXPECT_FALSE(dialog.Summary->BetterModelBtn->isVisible());
    EXPECT_TRUE(dialog.Summary->WarningLabel->isHidden())
        << dialog.Summary->WarningLabel->text().toStdString();
    const AlignmentPairs::Error error =
        AlignmentPairs::overlayError(recipe.truth, controls.current, recipe.size1, recipe.size2);
    EXPECT_LT(error.max, 0.3);

    Result<AlignmentPairs::Made> stereo = AlignmentPairs::makeStereoPair({800, 600}, 24, 21);
    ASSERT_TRUE(stereo);
    // A second dialog with its own controls; the first one stays open beside it.
    FakeControls stereoControls(std::move(stereo->picture1), std::move(stereo->picture2));
    ControlPointDialog second;
    second.setControls(&stereoControls);
    second.start();
    QTest::mouseClick(second.SearchBtn, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !second.searching(); }, 20000));
    EXPECT_TRUE(second.Summary->WarningLabel->text().contains(Reasons::differentViewpoints()))
        << second.Summary->WarningLabel->text().toStdString();
    // The warning belongs to the pairs that were found, so emptying the table has to take it away.
    second.setPairs({});
    EXPECT_TRUE(second.Summary->WarningLabel->isHidden());
}

TEST(ControlPointSearchInTheDialog, ANewPictureDropsTheSearchForTheOldOnes)
{
    Result<AlignmentPairs::Made> made = makeSearchablePair(searchableRecipe());
    ASSERT_TRUE(made) << made.error().toStdString();
    FakeControls controls(std::move(made->picture1), std::move(made->picture2));
    MessageRecorder messages;
    ControlPointDialog dialog;
    dialog.setControls(&controls);
    dialog.start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

    QTest::mouseClick(dialog.SearchBtn, Qt::LeftButton);
    ASSERT_TRUE(dialog.searching());
    // Assigned in the middle of the search; the dialog learns of it through the next call.
    controls.second = TestPictures::white(320, 240);
    dialog.pictureReplaced(2);
    // The search counts as over at once, without waiting for the thread to finish, and the button
    // is free for the new picture.
    EXPECT_FALSE(dialog.searching());
    EXPECT_TRUE(dialog.SearchBtn->isEnabled());
    // Long enough for the search to have found its pairs, which never arrive.
    QTest::qWait(1500);
    EXPECT_TRUE(dialog.entries().empty());
    EXPECT_TRUE(messages.messages.isEmpty());
}

// Covers the three ways in which a picture can be missing. Each round has its own controls and
// dialog, while the message list is shared and so emptied first.
TEST_F(ControlPointDialogTest, SearchingWithoutBothPicturesSaysSo)
{
    const struct {
        const char *name;
        bool one, two;
    } cases[] = {
        {"no pictures", false, false},
        {"picture 1 only", true, false},
        {"picture 2 only", false, true},
    };
    const auto pictureIf = [](bool there) {
        return there ? TestPictures::white(300, 200) : Picture();
    };
    for (const auto &c : cases) {
        messages.clear();
        FakeControls missing(pictureIf(c.one), pictureIf(c.two));
        ControlPointDialog lacking;
        lacking.setControls(&missing);
        lacking.start();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&lacking)) << c.name;
        // The fixture's dialog is open too, so the new one has to be the active window before
        // Ctrl+F is sent.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&lacking)) << c.name;
        QTest::keyClick(&lacking, Qt::Key_F, Qt::ControlModifier);
        // A button's shortcut clicks it from the event loop.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !messages.isEmpty(); }, 1000)) << c.name;
        EXPECT_FALSE(lacking.searching()) << c.name;
        EXPECT_EQ(texts(), QStringList{Reasons::noPictures()}) << c.name;
        // Pairs from a file fit nothing and write nothing while a picture is missing.
        lacking.setPairs({{{10, 10}, {12, 11}}, {{200, 150}, {190, 140}}});
        // Two pairs would be enough for the rotation model, so the missing picture is the only
        // thing that stops the fit.
        EXPECT_EQ(lacking.SummaryLabel->text(), Reasons::noPictures()) << c.name;
        EXPECT_EQ(missing.current, (Values{80, 100, 5, 12, -7})) << c.name;
    }
}

// Replaces a picture twice, once with the dialog open and once with it closed. The undo history
// outlives both the replacement and the closing, but the snapshot for Abbrechen is taken anew.
TEST_F(ControlPointDialogTest, ThePairsGoWithThePicturesTheyWerePlacedOn)
{
    placePair({100, 100}, {100, 80});
    placePair({300, 200}, {250, 150});
    const auto placed = dialog->entries();
    const Values fitted = controls.current;
    const int applied = controls.applied;

    // Picture 2 replaced while the dialog is open: the table empties, and nothing of the
    // old pairs reaches the controls.
    controls.second = TestPictures::painted(
        250, 150, [](int x, int y) { return qRgb(255 - x % 256, (x + y) % 256, 30); });
    dialog->pictureReplaced(2);
    EXPECT_TRUE(dialog->entries().empty());
    EXPECT_EQ(dialog->PaarTabelle->rowCount(), 0);
    EXPECT_FALSE(dialog->lastFit());
    // Emptying the table must not send the controls back to their opening values, as undoing to an
    // empty table does.
    EXPECT_EQ(controls.current, fitted);
    EXPECT_EQ(dialog->HintLabel->text(),
              QStringLiteral("Als Nächstes: Punkt 1 in Bild 1 anklicken."));
    const QImage shown = dialog->Pane2->image();
    ASSERT_EQ(shown.size(), QSize(250, 150));
    // The new picture has (238, 26, 30) at (17, 9), from 255 - 17 and 17 + 9, so a pane still
    // showing the old one would be noticed.
    EXPECT_EQ(shown.pixel(17, 9) & 0xFFFFFF,
              TestPictures::colorAt(controls.second, 17, 9) & 0xFFFFFF);
    EXPECT_EQ(dialog->Pane1->image().size(), QSize(400, 300)) << "picture 1 is as it was";

    // Ctrl+Z brings the pairs back, now fitted to the new picture 2.
    QTest::keyClick(dialog, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(dialog->entries(), placed);
    // The points are the old ones, but the size is now 250 × 150. Since it goes into the fit, the
    // old values must not simply be taken back with the pairs.
    const auto want =
        ControlPoints::fit({{*placed[0].p1, *placed[0].p2}, {*placed[1].p1, *placed[1].p2}},
                           ControlPoints::Model::Rotation, 250, 150);
    ASSERT_TRUE(want && dialog->lastFit());
    EXPECT_EQ(dialog->lastFit()->values, want->values);
    EXPECT_EQ(controls.current, want->values);
    EXPECT_GT(controls.applied, applied);

    // Abbrechen puts back what the controls held when the new picture came, not the values
    // from the opening, which were for the old pictures.
    QTest::mouseClick(dialog->CancelBtn, Qt::LeftButton);
    EXPECT_EQ(controls.current, fitted);

    // Replaced while the dialog is closed: the pairs go too, and the dialog shows the new
    // picture when it opens again, without writing anything.
    dialog->start();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    // Abbrechen put the controls back but left the pairs, so there is something for the next
    // replacement to remove.
    ASSERT_FALSE(dialog->entries().empty());
    QTest::mouseClick(dialog->CloseBtn, Qt::LeftButton);
    controls.first = TestPictures::white(360, 240);
    dialog->pictureReplaced(1);
    EXPECT_TRUE(dialog->entries().empty());
    controls.current = Values{100, 100, 0, 0, 0}; // as the main window shows the new picture
    dialog->start();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    EXPECT_EQ(dialog->Pane1->image().size(), QSize(360, 240));
    EXPECT_TRUE(dialog->entries().empty());
    // With an empty table, opening has to leave what the main window has set.
    EXPECT_EQ(controls.current, (Values{100, 100, 0, 0, 0}));
    QTest::keyClick(dialog, Qt::Key_Z, Qt::ControlModifier);
    // The pairs come back after the picture changed while closed and the dialog was reopened.
    EXPECT_EQ(dialog->entries(), placed);
}

TEST_F(ControlPointDialogTest, ThePanesTakeTheRoomTheDialogGrowsBy)
{
    // Pane 1 stays fitted and pane 2 is zoomed by one notch first, because the two states behave
    // differently on resizing: the first is fitted again, the second keeps its scale.
    PointPane *panes[] = {dialog->Pane1, dialog->Pane2};
    const QSize before = dialog->Pane1->size();
    // Zoomed in picture 2 keeps its zoom and the point at the pane's centre.
    const QPoint middle = dialog->Pane2->rect().center();
    QWheelEvent wheel(QPointF(middle), dialog->Pane2->mapToGlobal(QPointF(middle)), {}, {0, 120},
                      Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(dialog->Pane2, &wheel);
    const double zoomed = dialog->Pane2->scale();
    // The centre in fractions: QRect::center() rounds to a whole pixel, 249 for a width of 500,
    // where this gives 250.
    const QPointF centre = QRectF(dialog->Pane2->rect()).center();
    const PointF atCentre = dialog->Pane2->toPicture(centre);

    dialog->resize(1800, 1100);
    // The new size reaches the panes through the layout and the event loop, so they must not be
    // measured straight away.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->Pane1->width() > before.width(); }));
    double area = 0;
    for (PointPane *pane : panes) {
        EXPECT_GT(pane->width(), before.width());
        EXPECT_GT(pane->height(), before.height());
        area += pane->width() * pane->height();
    }
    // At 1800 × 1100 this asks for more than 1,188,000 pixels for both panes together.
    EXPECT_GT(area, 0.6 * dialog->width() * dialog->height())
        << "panes " << dialog->Pane1->width() << " x " << dialog->Pane1->height();
    // Picture 1, shown whole, fills its pane's width or height.
    const QImage &image = dialog->Pane1->image();
    const double scale = dialog->Pane1->scale();
    // The larger of the two ratios is 1 when the picture touches two opposite edges and nothing is
    // cut off.
    EXPECT_NEAR(std::max(image.width() * scale / dialog->Pane1->width(),
                         image.height() * scale / dialog->Pane1->height()),
                1, 1e-9);
    EXPECT_EQ(dialog->Pane2->scale(), zoomed);
    const PointF still = dialog->Pane2->toPicture(QRectF(dialog->Pane2->rect()).center());
    // One screen pixel of tolerance, expressed in picture pixels.
    EXPECT_NEAR(still.x, atCentre.x, 1 / zoomed);
    EXPECT_NEAR(still.y, atCentre.y, 1 / zoomed);

    // Made as small as it goes, the panes keep a size to work in.
    dialog->resize(100, 100);
    QTest::qWait(20);
    for (PointPane *pane : panes) {
        // The requested 100 × 100 is less than this, so the dialog's minimum size has to stop it.
        EXPECT_GE(pane->width(), 160);
        EXPECT_GE(pane->height(), 160);
    }
    EXPECT_GE(dialog->PaarTabelle->height(), 100);
}

TEST_F(ControlPointDialogTest, AClickBesideAMarkersCentreSelectsItsPairAndMovesNothing)
{
    placePair({100, 100}, {100, 80});
    placePair({300, 200}, {250, 150});
    const auto before = dialog->entries();
    ASSERT_TRUE(dialog->lastFit());
    // A copy, since the dialog may replace its fit while the click is handled.
    const std::vector<double> errors = dialog->lastFit()->residuals;
    // About 3.6 pixels from the centre, close enough to catch the marker. Were the marker to jump
    // to the pointer, the pair would shift by that much on every selection.
    const QPoint beside = pixelOf(dialog->Pane1, {100, 100}) + QPoint(3, -2);
    QTest::mouseClick(dialog->Pane1, Qt::LeftButton, {}, beside);
    EXPECT_EQ(dialog->selected(), 0);
    EXPECT_EQ(dialog->entries(), before);
    EXPECT_EQ(dialog->lastFit()->residuals, errors);
    dialog->undo();
    EXPECT_EQ(dialog->entries().size(), 2u) << "the click made no step to undo";
}

// A pane on its own with one marker: what a press, moves and a release do, by how far the
// pointer went.
TEST(PointPaneGestures, OnlyADragOfFourPixelsMovesAMarkerAndByThePointersMotion)
{
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(Qt::darkGray);
    PointPane pane;
    pane.resize(500, 400);
    pane.setImage(image);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    const double scale = pane.scale();
    // The smaller of 500 / 400 = 1.25 and 400 / 300 = 1.33, so the width decides. The exact value
    // makes the expected positions below easy to work out.
    ASSERT_EQ(scale, 1.25);
    const PointF marker{120.3, 80.7};
    const QPointF shown = pane.toWidget(marker);
    // Two pixels right of and one above the marker's centre, within its reach.
    const QPoint onMarker = QPoint(int(shown.x()), int(shown.y())) + QPoint(2, -1);
    // 150 and 100 screen pixels are 120 and 80 picture pixels, so this lies near (240, 161): well
    // inside the picture and far from the marker.
    const QPoint away = QPoint(int(shown.x()), int(shown.y())) + QPoint(150, 100);

    const struct {
        const char *name;
        QPoint start;
        // Offsets are counted from where the button went down, not from the previous move.
        std::vector<QPoint> moves; // from the start
        QPoint end;
        // True as well for a drag that ends where it began: once past the threshold it stays a
        // drag, even if the pointer comes back within four pixels.
        bool moved;  // the marker moves by `end`
        // A press away from the markers places its point only if it doesn't become a drag, and at
        // the place of the press, not of the release.
        bool placed; // a point where pressed
    } cases[] = {
        {"click on a marker beside its centre", onMarker, {}, {}, false, false},
        {"3 px jitter on a marker", onMarker, {{1, 1}, {3, 0}, {-2, 2}}, {3, 0}, false, false},
        {"20 px drag of a marker", onMarker, {{2, 0}, {9, 1}, {20, 0}}, {20, 0}, true, false},
        {"drag out and back", onMarker, {{12, 5}, {1, 0}}, {0, 0}, true, false},
        {"click away from the markers", away, {}, {}, false, true},
        {"3 px jitter away from the markers", away, {{2, 2}, {0, 3}}, {0, 3}, false, true},
        {"20 px drag away from the markers", away, {{8, 0}, {20, 0}}, {20, 0}, false, false},
    };
    for (const auto &c : cases) {
        // Puts the marker back for each case; the spies are new too, so their counts start at
        // zero.
        pane.setMarkers({{0, marker}});
        QSignalSpy pressed(&pane, &PointPane::markerPressed);
        QSignalSpy moving(&pane, &PointPane::markerMoved);
        QSignalSpy dropped(&pane, &PointPane::markerDropped);
        QSignalSpy placed(&pane, &PointPane::placed);
        QTest::mousePress(&pane, Qt::LeftButton, {}, c.start);
        for (const QPoint &m : c.moves)
            QTest::mouseMove(&pane, c.start + m);
        QTest::mouseRelease(&pane, Qt::LeftButton, {}, c.start + c.end);

        EXPECT_EQ(pressed.count(), c.start == onMarker ? 1 : 0) << c.name;
        if (c.moved) {
            // Only the pointer's motion counts, not the two pixels by which the press missed the
            // centre: 20 to the right at scale 1.25 gives 16, so the marker goes from 120.3 to
            // 136.3.
            const PointF want{marker.x + c.end.x() / scale, marker.y + c.end.y() / scale};
            ASSERT_EQ(dropped.count(), 1) << c.name;
            const auto at = dropped.at(0).at(1).value<PointF>();
            EXPECT_DOUBLE_EQ(at.x, want.x) << c.name;
            EXPECT_DOUBLE_EQ(at.y, want.y) << c.name;
        } else {
            EXPECT_EQ(dropped.count(), 0) << c.name;
            // Jitter must not even report a movement, or the dialog would refit during a plain
            // click.
            EXPECT_EQ(moving.count(), 0) << c.name;
        }
        ASSERT_EQ(placed.count(), c.placed ? 1 : 0) << c.name;
        if (c.placed) {
            const PointF want = pane.toPicture(QPointF(c.start) + QPointF(0.5, 0.5));
            EXPECT_EQ(placed.at(0).at(0).value<PointF>(), want) << c.name;
        }
    }
}

// --- From the main window ---

class ControlPointsInTheMainWindow : public MainWindow {
protected:
    // Starts with picture 1 of 400 × 300 and, when asked, picture 2 of 300 × 200.
    void startWithPictures(bool picture2 = true)
    {
        // The files have to be there before start(), since the window loads them as it opens.
        writeStartPicture("bild1.jpg", 400, 300, Qt::blue);
        if (picture2)
            writeStartPicture("bild2.jpg", 300, 200, Qt::red);
        start();
        MainForm->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(MainForm));
    }
    ControlPointDialog *openDialog()
    {
        QTest::mouseClick(MainForm->Panel1->PasspunkteBtn, Qt::LeftButton);
        // The dialog is a child of the main window and survives being closed, so later calls find
        // the same one again. The result is null if the button opened nothing, and the callers
        // check for it.
        auto *dialog = MainForm->findChild<ControlPointDialog *>();
        if (dialog)
            activate(dialog);
        return dialog;
    }
    // Waits until the dialog has the keyboard: it counts as active as soon as its main
    // window is, but its shortcuts work only once it is the active window itself.
    static void activate(QWidget *dialog)
    {
        dialog->activateWindow();
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == dialog; }));
    }
    // The five values that the dialog writes, as the fields show them.
    static QStringList placement()
    {
        // Read as text, so a comparison covers what the user sees, decimals included.
        const MainPanel *p = MainForm->Panel1;
        return {p->Zoomed2->text(), p->StauchYEd->text(), p->WinkelEd->text(), p->XmoveEd->text(),
                p->YMoveEd->text()};
    }
    void dropFiles(const QStringList &files, bool rightHalf)
    {
        // Has to outlive both events, which point to it. sendEvent() returns after the event has
        // been handled, so a local object is enough.
        QMimeData data;
        QList<QUrl> urls;
        for (const QString &f : files)
            urls << QUrl::fromLocalFile(dir.filePath(f));
        data.setUrls(urls);
        const CompareView *view = MainForm->PaintBox1;
        // Aims at a quarter or three quarters of the view's width, because the half decides which
        // picture a single file becomes. The position is converted to the window's coordinates,
        // since the window receives the events.
        const QPointF at = view->mapTo(
            MainForm, QPoint(rightHalf ? view->width() * 3 / 4 : view->width() / 4, 20));
        // A drop comes after an enter event, in which the window can accept or refuse the files.
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(MainForm, &enter);
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(MainForm, &drop);
    }
    // Chooses `file` in the main window's open dialog for picture 1 or 2, as a user does.
    void openFile(const QString &file, QPushButton *button)
    {
        // Set up before the click, which doesn't return until the file dialog is closed. The timer
        // fires inside that dialog's event loop, and `file` is captured by value for that later
        // moment.
        QTimer::singleShot(50, [this, file] {
            auto *name = MainForm->OpenDialog1->findChild<QLineEdit *>("fileNameEdit");
            ASSERT_NE(name, nullptr);
            name->setText(dir.filePath(file));
            QTest::keyClick(name, Qt::Key_Return);
        });
        button->click();
    }
};

TEST_F(ControlPointsInTheMainWindow, TheButtonOpensTheDialogWhoseFitTheViewShows)
{
    startWithPictures();
    TMainForm *form = MainForm;
    EXPECT_EQ(form->Panel1->PasspunkteBtn->geometry(), QRect(384, 88, 161, 27));
    EXPECT_EQ(form->Panel1->PasspunkteBtn->text(), QStringLiteral("Passpunkte..."));
    EXPECT_FALSE(form->Panel1->PasspunkteBtn->icon().isNull());
    // The fit writes by the rules the main window's controls keep.
    const ControlPoints::Rules rules = ControlPoints::mainWindowRules();
    // Compares type, range and decimals. If a field's rules changed without mainWindowRules(), the
    // fit would offer values that the field rounds or cuts off.
    const auto same = [](const SpinValue &a, const SpinValue &b) {
        return a.type == b.type && a.minValue == b.minValue && a.maxValue == b.maxValue &&
               a.decimals == b.decimals;
    };
    EXPECT_TRUE(same(rules.zoom2, form->Panel1->Zoomed2->rules()));
    EXPECT_TRUE(same(rules.compression, form->Panel1->StauchYEd->rules()));
    EXPECT_TRUE(same(rules.angle, form->Panel1->WinkelEd->rules()));
    EXPECT_TRUE(same(rules.xMove, form->Panel1->XmoveEd->rules()));
    EXPECT_TRUE(same(rules.yMove, form->Panel1->YMoveEd->rules()));

    // A value the fit doesn't write but Abbrechen has to preserve, set before the dialog opens.
    form->Panel1->TransEd->setValue(30);
    const QStringList before = {form->Panel1->zoomed->text(),  form->Panel1->Zoomed2->text(),
                                form->Panel1->TransEd->text(), form->Panel1->StauchYEd->text(),
                                form->Panel1->XmoveEd->text(), form->Panel1->YMoveEd->text(),
                                form->Panel1->WinkelEd->text()};
    QTest::mouseClick(form->Panel1->PasspunkteBtn, Qt::LeftButton);
    auto *dialog = form->findChild<ControlPointDialog *>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    EXPECT_FALSE(dialog->isModal());
    dialog->Pane1->fitToView();
    dialog->Pane2->fitToView();

    // Counted after the dialog is open, so the increase below comes from the pairs.
    const int renders = form->renderCount();
    const auto click = [](PointPane *pane, PointF p) {
        const QPointF w = pane->toWidget(p);
        QTest::mouseClick(pane, Qt::LeftButton, {}, QPoint(int(w.x()), int(w.y())));
    };
    click(dialog->Pane1, {40, 60});
    click(dialog->Pane2, {20, 30});
    click(dialog->Pane1, {280, 250});
    click(dialog->Pane2, {150, 140});
    ASSERT_TRUE(dialog->lastFit()) << dialog->lastFit().error().toStdString();
    const ControlPoints::Values v = dialog->lastFit()->values;
    // Equal without tolerance: the fit is already rounded to the field's decimals and range, so
    // writing it changes nothing further.
    EXPECT_EQ(form->Panel1->Zoomed2->value(), v.zoom2);
    EXPECT_EQ(form->Panel1->WinkelEd->value(), v.angle);
    EXPECT_EQ(form->Panel1->XmoveEd->value(), v.xMove);
    EXPECT_EQ(form->Panel1->YMoveEd->value(), v.yMove);
    EXPECT_GT(form->renderCount(), renders) << "the view follows at once";

    // Changing the global zoom in the main window meanwhile is put back by Abbrechen too.
    form->Panel1->zoomed->setValue(250);
    QTest::mouseClick(dialog->CancelBtn, Qt::LeftButton);
    const QStringList after = {form->Panel1->zoomed->text(),  form->Panel1->Zoomed2->text(),
                               form->Panel1->TransEd->text(), form->Panel1->StauchYEd->text(),
                               form->Panel1->XmoveEd->text(), form->Panel1->YMoveEd->text(),
                               form->Panel1->WinkelEd->text()};
    EXPECT_EQ(after, before);
}

// The cases share one window and build on one another, so their order matters: the first two load
// again what the window already shows, and the later ones change pictures step by step.
TEST_F(ControlPointsInTheMainWindow, APictureFromAnotherFileEmptiesThePairsTheSameFileKeepsThem)
{
    startWithPictures();
    writeStartPicture("anders.jpg", 200, 150, Qt::green);
    writeStartPicture("drittes.jpg", 240, 180, Qt::yellow);
    ControlPointDialog *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    const std::vector<ControlPoints::Pair> pairs = {{{60, 50}, {40, 30}}, {{340, 260}, {250, 170}}};

    const auto changeBild1OnDisk = [this] {
        writeStartPicture("bild1.jpg", 400, 300, Qt::cyan);
        QFile file(dir.filePath("bild1.jpg"));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Puts the file's time a minute ahead. Rewritten within the clock's resolution and with
        // the same name and size, the file could otherwise pass for unchanged.
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(60),
                                     QFileDevice::FileModificationTime));
    };
    const struct {
        const char *name;
        std::function<void()> load;
        bool kept;
        int picture; // that changed
        QSize shown; // its size in the dialog afterwards
    } cases[] = {
        {"picture 1 loaded again",
         [] { MainForm->LadeBild(QStringLiteral("bild1.jpg")); },
         true,
         0,
         {}},
        {"both dropped again",
         [&] {
             dropFiles({"bild1.jpg", "bild2.jpg"}, false);
         },
         true,
         0,
         {}},
        {"a file that fails to load",
         [] { MainForm->LadeBild(QStringLiteral("fehlt.jpg")); },
         true,
         0,
         {}},
        {"picture 2 from the open dialog",
         [&] { openFile("anders.jpg", MainForm->Panel1->Bild2OffnenBtn); },
         false,
         2,
         {200, 150}},
        {"picture 1 from its file, changed meanwhile",
         [&] {
             changeBild1OnDisk();
             MainForm->LadeBild(QStringLiteral("bild1.jpg"));
         },
         false,
         1,
         {400, 300}},
        {"picture 1 dropped", [&] { dropFiles({"drittes.jpg"}, false); }, false, 1, {240, 180}},
    };
    for (const auto &c : cases) {
        // Set anew in each round and fitted to the pictures now loaded; the values to compare with
        // are read after that.
        dialog->setPairs(pairs);
        const auto placed = dialog->entries();
        ASSERT_TRUE(dialog->lastFit()) << c.name;
        const QStringList fitted = placement();
        messages.clear();
        c.load();
        if (c.kept) {
            EXPECT_EQ(dialog->entries(), placed) << c.name;
            continue;
        }
        EXPECT_TRUE(dialog->entries().empty()) << c.name;
        EXPECT_EQ(placement(), fitted) << c.name << ": nothing written for the old pairs";
        PointPane *pane = c.picture == 1 ? dialog->Pane1 : dialog->Pane2;
        EXPECT_EQ(pane->image().size(), c.shown) << c.name;
        // Loading may have taken the keyboard to the main window or its open dialog, and Ctrl+Z
        // would then not reach this one.
        activate(dialog);
        QTest::keyClick(dialog, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(dialog->entries(), placed) << c.name << ": Ctrl+Z brings them back";
    }

    // Closed meanwhile: opened again, the dialog shows the new picture and writes nothing.
    dialog->setPairs(pairs);
    QTest::mouseClick(dialog->CloseBtn, Qt::LeftButton);
    writeStartPicture("viertes.jpg", 220, 160, Qt::white);
    dropFiles({"viertes.jpg"}, true);
    ASSERT_EQ(MainForm->di0.width(), 220);
    // A value set by hand after the drop; a dialog that wrote on opening would overwrite it.
    MainForm->Panel1->XmoveEd->setValue(7);
    const QStringList shown = placement();
    // The same object as before, not a second dialog.
    ASSERT_EQ(openDialog(), dialog);
    EXPECT_TRUE(dialog->entries().empty());
    EXPECT_EQ(dialog->Pane2->image().size(), QSize(220, 160));
    EXPECT_EQ(placement(), shown);
}

// The main window shows a blank picture where a file is missing. The dialog must treat it as no
// picture rather than search in it and complain of too little structure.
TEST_F(ControlPointsInTheMainWindow, SearchingWithTheBlankStandInForAPictureSaysBothAreNeeded)
{
    startWithPictures(false); // bild2.jpg is missing: picture 2 stays blank
    ControlPointDialog *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->Pane2->image().isNull());
    messages.clear();
    QTest::keyClick(dialog, Qt::Key_F, Qt::ControlModifier);
    // The shortcut works through the event loop, so the message comes some time after the key.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !messages.isEmpty(); }, 1000));
    EXPECT_FALSE(dialog->searching());
    EXPECT_EQ(texts(), QStringList{Reasons::noPictures()});
}

} // namespace
