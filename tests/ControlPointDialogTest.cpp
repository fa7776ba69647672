// The control-point dialog run for real with simulated clicks, drags, keys and the wheel,
// against stand-in controls; and opened from the main window, down to its controls.
#include "ControlPointDialog.h"
#include "AlignmentPairs.h"
#include "CompareView.h"
#include "MainPanel.h"
#include "MainUnit.h"
#include "MainWindowFixture.h"
#include "MeterLink.h"
#include "PointPane.h"
#include "SpinEdit.h"
#include "TestPictures.h"
#include "Windows.h"

#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using ControlPoints::PointF;
using ControlPoints::Values;

// The main window's side as plain values: what was written, and whether it was put back.
class FakeControls : public OverlayControls {
public:
    FakeControls()
        : first(TestPictures::painted(
              400, 300, [](int x, int y) { return qRgb(x % 256, y % 256, (x * y) % 256); })),
          second(TestPictures::painted(
              300, 200, [](int x, int y) { return qRgb((x * 3) % 256, 255 - y % 256, 90); }))
    {
    }
    FakeControls(Picture one, Picture two) : first(std::move(one)), second(std::move(two)) {}
    Values values() const override { return current; }
    void apply(const Values &v) override
    {
        current = v;
        ++applied;
    }
    ControlPoints::Rules rules() const override { return ControlPoints::mainWindowRules(); }
    void snapshot() override { saved = current; }
    void restore() override
    {
        current = saved;
        ++restored;
    }
    const Picture *picture1() const override { return &first; }
    const Picture *picture2() const override { return &second; }

    Picture first, second;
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
        dialog->setControls(&controls);
        dialog->resize(1000, 700);
        dialog->start();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        // The panes fit their pictures once they have their size.
        dialog->Pane1->fitToView();
        dialog->Pane2->fitToView();
    }
    void TearDown() override
    {
        delete dialog;
        MainWindow::TearDown();
    }

    // The widget pixel that shows picture point `p`.
    static QPoint pixelOf(PointPane *pane, PointF p)
    {
        const QPointF w = pane->toWidget(p);
        return {int(std::floor(w.x())), int(std::floor(w.y()))};
    }
    void click(PointPane *pane, PointF p, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(pane, button, {}, pixelOf(pane, p));
    }
    // The pair (a in picture 1, b in picture 2), clicked in that order.
    void placePair(PointF a, PointF b)
    {
        click(dialog->Pane1, a);
        click(dialog->Pane2, b);
    }
    // A point clicked is within half a screen pixel of where it was aimed at.
    static void expectNear(const std::optional<PointF> &got, PointF want, PointPane *pane)
    {
        ASSERT_TRUE(got);
        const double slack = 0.5 / pane->scale() + 1e-9;
        EXPECT_NEAR(got->x, want.x, slack);
        EXPECT_NEAR(got->y, want.y, slack);
    }

    FakeControls controls;
    ControlPointDialog *dialog = nullptr;
};

TEST_F(ControlPointDialogTest, ClicksPlacePairsAndTheFitGoesToTheControlsAtOnce)
{
    EXPECT_FALSE(dialog->isModal());
    EXPECT_EQ(dialog->HintLabel->text(),
              QStringLiteral("Als Nächstes: Punkt 1 in Bild 1 anklicken."));
    click(dialog->Pane1, {50, 40});
    EXPECT_EQ(dialog->HintLabel->text(),
              QStringLiteral("Als Nächstes: Punkt 1 in Bild 2 anklicken."));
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
    std::vector<ControlPoints::Pair> pairs;
    for (const auto &e : dialog->entries())
        pairs.push_back({*e.p1, *e.p2});
    const auto want = ControlPoints::fit(pairs, ControlPoints::Model::Rotation, 300, 200);
    ASSERT_TRUE(want);
    EXPECT_EQ(controls.current, want->values);
    EXPECT_TRUE(dialog->SummaryLabel->text().startsWith(QStringLiteral("Mittlerer Fehler ")));
    EXPECT_TRUE(dialog->SummaryLabel->text().endsWith(QStringLiteral(" aus 2 Paaren")));

    QTableWidget *table = dialog->PaarTabelle;
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->item(1, 0)->text(), QStringLiteral("2"));
    EXPECT_EQ(table->item(0, 1)->text(),
              QLocale(QLocale::German).toString(dialog->entries()[0].p1->x, 'f', 2));
    EXPECT_FALSE(table->item(1, 5)->text().isEmpty()); // the error
    EXPECT_EQ(table->item(1, 6)->checkState(), Qt::Unchecked);

    // The model changes the fit at once: a third pair lets compression and angle both vary.
    placePair({300, 40}, {230, 20});
    const Values before = controls.current;
    dialog->BothRadio->click();
    EXPECT_EQ(dialog->model(), ControlPoints::Model::RotationCompression);
    EXPECT_NE(controls.current, before);
}

TEST_F(ControlPointDialogTest, CheckPointsOutliersAndTheSummary)
{
    // Nine pairs that agree, picture 2 at two thirds, and one far off.
    for (const double y : {60.0, 150.0, 240.0})
        for (const double x : {60.0, 195.0, 330.0})
            placePair({x, y}, {x * 2 / 3, y * 2 / 3});
    placePair({200, 100}, {30, 30});
    QTableWidget *table = dialog->PaarTabelle;
    ASSERT_EQ(table->rowCount(), 10);
    for (int row = 0; row < 10; ++row)
        EXPECT_EQ(table->item(row, 0)->background().style() != Qt::NoBrush, row == 9) << row;
    EXPECT_EQ(table->item(9, 0)->background().color(), QColor(255, 200, 200));

    // Made a check point, the pair leaves the fit and its error is shown on its own.
    table->item(9, 6)->setCheckState(Qt::Checked);
    EXPECT_TRUE(dialog->entries()[9].checkPoint);
    ASSERT_TRUE(dialog->lastFit());
    EXPECT_EQ(dialog->lastFit()->fitted, 9);
    EXPECT_LT(dialog->lastFit()->rms, 1.0);
    EXPECT_GT(dialog->lastFit()->checkRms, 100);
    EXPECT_TRUE(
        dialog->SummaryLabel->text().contains(QStringLiteral(" aus 9 Paaren · Prüfpunkte ")))
        << dialog->SummaryLabel->text().toStdString();
    EXPECT_TRUE(dialog->SummaryLabel->text().endsWith(QStringLiteral(" px (1)")));
    dialog->undo();
    EXPECT_FALSE(dialog->entries()[9].checkPoint);
}

TEST_F(ControlPointDialogTest, DraggingAMarkerMovesItsPointInOneStep)
{
    placePair({100, 100}, {100, 80});
    placePair({300, 200}, {250, 150});
    const auto before = dialog->entries();
    PointPane *pane = dialog->Pane2;
    const QPoint from = pixelOf(pane, {100, 80});
    const QPoint to = pixelOf(pane, {140, 60});
    QTest::mousePress(pane, Qt::LeftButton, {}, from);
    EXPECT_EQ(dialog->selected(), 0);
    QTest::mouseMove(pane, (from + to) / 2);
    QTest::mouseMove(pane, to);
    QTest::mouseRelease(pane, Qt::LeftButton, {}, to);
    ASSERT_EQ(dialog->entries().size(), 2u);
    expectNear(dialog->entries()[0].p2, {140, 60}, pane);
    EXPECT_EQ(dialog->entries()[0].p1, before[0].p1);
    EXPECT_EQ(dialog->entries()[1], before[1]);
    const Values moved = controls.current;

    QTest::keyClick(dialog, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(dialog->entries(), before) << "the drag is one step";
    EXPECT_NE(controls.current, moved);
    QTest::keyClick(dialog, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    expectNear(dialog->entries()[0].p2, {140, 60}, pane);
    EXPECT_EQ(controls.current, moved);
}

TEST_F(ControlPointDialogTest, DeleteRemovesTheSelectedPairAndUndoBringsItBack)
{
    placePair({100, 100}, {100, 80});
    placePair({300, 200}, {250, 150});
    placePair({320, 60}, {260, 40});
    const auto all = dialog->entries();
    dialog->PaarTabelle->selectRow(1);
    EXPECT_EQ(dialog->selected(), 1);
    QTest::keyClick(dialog, Qt::Key_Delete);
    ASSERT_EQ(dialog->entries().size(), 2u);
    EXPECT_EQ(dialog->entries()[1], all[2]);
    EXPECT_EQ(dialog->PaarTabelle->rowCount(), 2);

    QTest::keyClick(dialog, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(dialog->entries(), all);
    QTest::keyClick(dialog, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(dialog->entries().size(), 2u);
    // Undone to the start, the controls are back at their values from the opening.
    for (int i = 0; i < 10; ++i)
        dialog->undo();
    EXPECT_TRUE(dialog->entries().empty());
    EXPECT_EQ(controls.current, (Values{80, 100, 5, 12, -7}));
}

TEST_F(ControlPointDialogTest, AbbrechenPutsTheControlsBackAndSchliessenKeeps)
{
    QSignalSpy finished(dialog, &ControlPointDialog::finished);
    placePair({100, 100}, {100, 80});
    placePair({300, 200}, {250, 150});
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
    placePair({320, 60}, {260, 40});
    const Values fitted = controls.current;
    QTest::keyClick(dialog, Qt::Key_Return);
    EXPECT_FALSE(dialog->isVisible());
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

TEST_F(ControlPointDialogTest, WheelZoomsAboutThePointerRightButtonPansAndTheLoupeMagnifies)
{
    PointPane *pane = dialog->Pane1;
    const QPoint at = pixelOf(pane, {120, 90});
    const PointF under = pane->toPicture(QPointF(at) + QPointF(0.5, 0.5));
    const double scale = pane->scale();
    QWheelEvent wheel(QPointF(at), pane->mapToGlobal(QPointF(at)), {}, {0, 240}, Qt::NoButton, {},
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(pane, &wheel);
    EXPECT_NEAR(pane->scale(), scale * 1.25 * 1.25, 1e-9);
    const PointF still = pane->toPicture(QPointF(at) + QPointF(0.5, 0.5));
    EXPECT_NEAR(still.x, under.x, 1e-9);
    EXPECT_NEAR(still.y, under.y, 1e-9);

    QTest::mousePress(pane, Qt::RightButton, {}, at);
    QTest::mouseMove(pane, at + QPoint(30, -20));
    QTest::mouseRelease(pane, Qt::RightButton, {}, at + QPoint(30, -20));
    const PointF panned = pane->toPicture(QPointF(at + QPoint(30, -20)) + QPointF(0.5, 0.5));
    EXPECT_NEAR(panned.x, under.x, 1e-9);
    EXPECT_NEAR(panned.y, under.y, 1e-9);
    EXPECT_TRUE(dialog->entries().empty()) << "panning places no point";

    // The loupe beside the pointer shows the picture pixel under it, eight times larger.
    QTest::mouseMove(pane, at);
    const QRect loupe = pane->loupeRect();
    ASSERT_FALSE(loupe.isEmpty());
    EXPECT_FALSE(loupe.contains(at));
    const QImage shot = pane->grab().toImage();
    const PointF p = pane->toPicture(QPointF(at) + QPointF(0.5, 0.5));
    const QRgb want =
        TestPictures::colorAt(controls.first, int(std::floor(p.x)), int(std::floor(p.y)));
    // Next to the cross-hair's centre, off its lines.
    const QPoint c = loupe.center() + QPoint(3, 3);
    EXPECT_EQ(shot.pixel(c) & 0xFFFFFF, want & 0xFFFFFF);
}

TEST_F(ControlPointDialogTest, ClicksBesideThePicturePlaceNothing)
{
    PointPane *pane = dialog->Pane1;
    const QPoint centre = pane->rect().center();
    QWheelEvent wheel(QPointF(centre), pane->mapToGlobal(QPointF(centre)), {}, {0, -360},
                      Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(pane, &wheel); // zoomed out: room around the picture
    for (const PointF off :
         {PointF{-3, 100}, PointF{100, -3}, PointF{402, 100}, PointF{100, 302}}) {
        ASSERT_TRUE(pane->rect().contains(pixelOf(pane, off)));
        click(pane, off);
    }
    EXPECT_TRUE(dialog->entries().empty());
    click(pane, {396, 296}); // near the corner, within a screen pixel
    EXPECT_EQ(dialog->entries().size(), 1u);
}

TEST_F(ControlPointDialogTest, LoadingReplacesThePairsAndADamagedFileChangesNothing)
{
    placePair({100, 100}, {100, 80});
    placePair({300, 200}, {250, 150});
    const auto placed = dialog->entries();
    const QString saved = dir.filePath(QStringLiteral("paare.csv"));
    dialog->chooseFile = [&](bool) { return saved; };
    dialog->SaveBtn->click();
    ASSERT_TRUE(QFile::exists(saved));

    const QString bad = dir.filePath(QStringLiteral("kaputt.csv"));
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x1,y1,x2,y2,pruefpunkt\n1,2,3,nan,0\n");
    }
    dialog->chooseFile = [&](bool) { return bad; };
    dialog->LoadBtn->click();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].text.contains(QStringLiteral("Spalte y2")));
    EXPECT_EQ(dialog->entries(), placed);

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
    EXPECT_TRUE(QTest::qWaitFor([&] { return !messages.isEmpty(); }, 5000));
    EXPECT_EQ(messages.value(0).text, QStringLiteral("Keine übereinstimmenden Punkte gefunden."));
    EXPECT_EQ(dialog->entries(), placed);
    EXPECT_TRUE(dialog->SearchBtn->isEnabled());
}

TEST(ControlPointSearchInTheDialog, FoundPairsFitTheTrueOverlayAndReplaceThoseOfTheLastSearch)
{
    const cv::Mat scene = AlignmentPairs::photoLikeScene(cv::Size(1200, 900), 7);
    AlignmentPairs::Recipe recipe;
    recipe.origin = cv::Point(200, 150);
    recipe.size1 = cv::Size(800, 600);
    recipe.size2 = cv::Size(640, 480);
    Values turned;
    turned.zoom2 = 90;
    turned.angle = 12;
    recipe.truth = AlignmentPairs::centredAt(turned, recipe.size2, 410, 290);
    recipe.quality1 = 90;
    recipe.quality2 = 75;
    Result<AlignmentPairs::Made> made = AlignmentPairs::makePair(scene, recipe);
    ASSERT_TRUE(made) << made.error().toStdString();
    FakeControls controls(std::move(made->picture1), std::move(made->picture2));
    MessageRecorder messages;
    ControlPointDialog dialog;
    dialog.setControls(&controls);
    dialog.start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

    // A pair placed by hand where the true overlay puts picture 2's point (100, 100).
    const cv::Point2d at = AlignmentPairs::landing(recipe.truth, recipe.size2, 100, 100);
    dialog.setPairs({{{at.x, at.y}, {100, 100}}});
    for (int search = 0; search < 2; ++search) {
        QTest::mouseClick(dialog.SearchBtn, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.searching(); }, 20000));
        ASSERT_TRUE(messages.messages.isEmpty()) << messages.messages[0].text.toStdString();
        const auto &entries = dialog.entries();
        ASSERT_GE(entries.size(), 5u);
        ASSERT_LE(entries.size(), 13u);
        EXPECT_FALSE(entries[0].automatic);
        EXPECT_EQ(*entries[0].p2, (PointF{100, 100}));
        for (std::size_t i = 1; i < entries.size(); ++i)
            EXPECT_TRUE(entries[i].automatic) << i;
    }
    ASSERT_TRUE(dialog.lastFit()) << dialog.lastFit().error().toStdString();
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
    dialog.start();
    QTest::mouseClick(dialog.SearchBtn, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.searching(); }, 20000));
    QTest::qWait(100);
    EXPECT_EQ(dialog.entries().size(), before.size());
    EXPECT_TRUE(messages.messages.isEmpty());
}

// --- From the main window ---

class ControlPointsInTheMainWindow : public MainWindow {
protected:
    void SetUp() override
    {
        MainWindow::SetUp();
        start();
    }
};

TEST_F(ControlPointsInTheMainWindow, TheButtonOpensTheDialogWhoseFitTheViewShows)
{
    TMainForm *form = MainForm;
    EXPECT_EQ(form->Panel1->PasspunkteBtn->geometry(), QRect(384, 88, 161, 27));
    EXPECT_EQ(form->Panel1->PasspunkteBtn->text(), QStringLiteral("Passpunkte..."));
    EXPECT_FALSE(form->Panel1->PasspunkteBtn->icon().isNull());
    // The fit writes by the rules the main window's controls keep.
    const ControlPoints::Rules rules = ControlPoints::mainWindowRules();
    const auto same = [](const SpinValue &a, const SpinValue &b) {
        return a.type == b.type && a.minValue == b.minValue && a.maxValue == b.maxValue &&
               a.decimals == b.decimals;
    };
    EXPECT_TRUE(same(rules.zoom2, form->Panel1->Zoomed2->rules()));
    EXPECT_TRUE(same(rules.compression, form->Panel1->StauchYEd->rules()));
    EXPECT_TRUE(same(rules.angle, form->Panel1->WinkelEd->rules()));
    EXPECT_TRUE(same(rules.xMove, form->Panel1->XmoveEd->rules()));
    EXPECT_TRUE(same(rules.yMove, form->Panel1->YMoveEd->rules()));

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

} // namespace
