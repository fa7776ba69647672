// The misalignment meter and the fine alignment in the main window: the readout's second
// line, what does not change the figure, Ctrl+E from a focused number field as one undo
// step, and the message when there is nothing to measure.
#include "AlignmentPairs.h"
#include "MainWindowFixture.h"
#include "PaintBox.h"
#include "Reasons.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QRegularExpression>

#include <cstring>

namespace {

using ControlPoints::Values;

// Picture 2 is picture 1's scene at 100 %, turned 0°, centred on picture 1.
class MeterInTheMainWindow : public MainWindow {
protected:
    void SetUp() override
    {
        MainWindow::SetUp();
        static const cv::Mat scene = AlignmentPairs::photoLikeScene(cv::Size(1000, 800), 21);
        AlignmentPairs::Recipe recipe;
        recipe.origin = cv::Point(150, 150);
        recipe.size1 = {640, 480};
        recipe.size2 = {560, 420};
        recipe.truth = AlignmentPairs::centredAt(trueShape(), recipe.size2, 320, 240);
        recipe.truth.xMove += Extended(trueFraction().x);
        recipe.truth.yMove += Extended(trueFraction().y);
        recipe.gain = 0.9;
        recipe.offset = 10;
        Result<AlignmentPairs::Made> made = AlignmentPairs::makePair(scene, recipe);
        ASSERT_TRUE(made.ok());
        truth = recipe.truth;
        save(made->picture1, "bild1.jpg");
        save(made->picture2, "bild2.jpg");
        start();
        MainForm->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(MainForm));
        MainForm->Panel1->zoomed->setValue(100);
        MainForm->Panel1->TransEd->setValue(50);
    }

    void save(const Picture &picture, const char *name)
    {
        const Raster::PixelView v = picture.view();
        QImage image(v.width, v.height, QImage::Format_BGR888);
        for (int y = 0; y < v.height; ++y)
            std::memcpy(image.scanLine(y), v.topRow(y), std::size_t(v.width) * 3);
        ASSERT_TRUE(image.save(dir.filePath(name), "JPEG", 95));
    }

    void place(const Values &v)
    {
        MainForm->Panel1->Zoomed2->setValue(v.zoom2);
        MainForm->Panel1->StauchYEd->setValue(v.compression);
        MainForm->Panel1->WinkelEd->setValue(v.angle);
        MainForm->Panel1->XmoveEd->setValue(v.xMove);
        MainForm->Panel1->YMoveEd->setValue(v.yMove);
        MainForm->history.reset();
    }

    Values shown() const
    {
        return {MainForm->Panel1->Zoomed2->value(), MainForm->Panel1->StauchYEd->value(),
                MainForm->Panel1->WinkelEd->value(), MainForm->Panel1->XmoveEd->value(),
                MainForm->Panel1->YMoveEd->value()};
    }

    QString measureLine() const { return MainForm->Panel1->InfoLabel->text().section('\n', 1); }

    // Picture 2's true zoom, compression and angle, and its shift off the whole pixel that
    // centres it.
    virtual Values trueShape() const { return {}; }
    virtual cv::Point2d trueFraction() const { return {0, 0}; }

    Values off(double dx, double dy, double turn = 0, double zoom = 1) const
    {
        Values v = truth;
        v.xMove += Extended(dx);
        v.yMove += Extended(dy);
        v.angle += Extended(turn);
        v.zoom2 *= Extended(zoom);
        return v;
    }

    Values truth;
};

TEST_F(MeterInTheMainWindow, TheSecondLineReadsWhatIsLeftAndNotTheComposedView)
{
    place(off(3, 2));
    QTRY_VERIFY_WITH_TIMEOUT(
        measureLine().startsWith("Versatz ") && !measureLine().contains("gemessen"), 15000);
    EXPECT_EQ(measureLine(),
              QString::fromUtf8("Versatz +3,0 | +2,0 px \u00b7 +0,00\u00b0 \u00b7 100,0 %"));
    EXPECT_TRUE(MainForm->Panel1->InfoLabel->toolTip().startsWith(QString::fromUtf8(
        "Versatz x +3,0 px, y +2,0 px \u00b7 Drehung +0,00\u00b0 \u00b7 Ma\u00dfstab 100,0 %\n"
        "Sicherheit der Messung: ")))
        << MainForm->Panel1->InfoLabel->toolTip().toStdString();
    // The line fits the label, up to shifts of 10 pixels and turns of 10°.
    const QFontMetrics metrics(MainForm->Panel1->InfoLabel->font());
    EXPECT_LE(metrics.horizontalAdvance(QString::fromUtf8(
                  "Versatz \u22129,9 | \u22129,9 px \u00b7 \u22129,99\u00b0 \u00b7 123,4 %")),
              MainForm->Panel1->InfoLabel->width());
    const QString figure = measureLine();

    // Neither the mode, the transparency nor a blink is a new view to measure.
    MainForm->state->setMode(Overlay::CompareMode::Difference);
    MainForm->Panel1->TransEd->setValue(20);
    MainForm->Panel1->EinAusblendenCheck->setChecked(true);
    QTest::qWait(500);
    MainForm->Panel1->EinAusblendenCheck->setChecked(false);
    EXPECT_EQ(measureLine(), figure);
    EXPECT_FALSE(MainForm->meterLink->meter()->busy());

    // Moving picture 2 is: the line says so at once and then gives the new figure.
    MainForm->Panel1->XmoveEd->setValue(MainForm->Panel1->XmoveEd->value() - 3);
    EXPECT_EQ(measureLine(), QString::fromUtf8("Versatz wird gemessen \u2026"));
    QTRY_VERIFY_WITH_TIMEOUT(measureLine().startsWith("Versatz +0,0 | +2,0 px"), 15000);
    EXPECT_TRUE(measureLine().startsWith("Versatz +0,0 | +2,0 px")) << measureLine().toStdString();
}

TEST_F(MeterInTheMainWindow, CtrlEInAFocusedNumberFieldAlignsInOneUndoStep)
{
    place(off(6, -5, 0.8, 1.02));
    const Values start = shown();
    MainForm->Panel1->XmoveEd->setFocus();
    QTest::keyClick(MainForm->Panel1->XmoveEd->lineEdit(), Qt::Key_E, Qt::ControlModifier);
    ASSERT_TRUE(MainForm->meterLink->fineAligning());
    QTRY_VERIFY_WITH_TIMEOUT(!MainForm->meterLink->fineAligning(), 20000);
    ASSERT_FALSE(MainForm->meterLink->fineAligning());
    QTRY_VERIFY_WITH_TIMEOUT(!MainForm->meterLink->meter()->busy(), 20000);
    // Where picture 2 belongs, to the hundredths the shifts hold.
    EXPECT_NEAR(double(MainForm->Panel1->XmoveEd->value()), double(truth.xMove), 0.1);
    EXPECT_NEAR(double(MainForm->Panel1->YMoveEd->value()), double(truth.yMove), 0.1);
    EXPECT_NEAR(double(MainForm->Panel1->Zoomed2->value()), 100, 0.05);
    EXPECT_NEAR(double(MainForm->Panel1->WinkelEd->value()), 0, 0.03);
    EXPECT_EQ(MainForm->Panel1->StauchYEd->value(), 100);
    EXPECT_TRUE(messages.isEmpty()) << texts().join('\n').toStdString();
    // The meter then reads under half a pixel.
    QTRY_VERIFY_WITH_TIMEOUT(
        measureLine().startsWith("Versatz ") && !measureLine().contains("gemessen"), 15000);
    EXPECT_TRUE(measureLine().contains(
        QRegularExpression(QString::fromUtf8("^Versatz [+\u2212]0,[0-4] \\| [+\u2212]0,[0-4] px"))))
        << measureLine().toStdString();

    QTest::keyClick(MainForm->Panel1->XmoveEd->lineEdit(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(shown(), start) << "the whole fine alignment is one step";
}

// Picture 2 truly between the fields' old values: four decimals of zoom and angle, a
// shift with a fraction.
class MeterOffTheOldGrid : public MeterInTheMainWindow {
protected:
    Values trueShape() const override { return AlignmentPairs::values(100.0137, 100, 0.2183); }
    cv::Point2d trueFraction() const override { return {0.37, -0.21}; }
};

// Ctrl+E puts picture 2 where it belongs to a few hundredths of a pixel, as --refine does.
TEST_F(MeterOffTheOldGrid, CtrlELandsWithinAFewHundredths)
{
    place(off(4, -3, 0.5, 1.01));
    MainForm->PaintBox1->setFocus();
    MainForm->meterLink->fineAlignAction->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!MainForm->meterLink->fineAligning(), 30000);
    ASSERT_FALSE(MainForm->meterLink->fineAligning());
    EXPECT_TRUE(messages.isEmpty()) << texts().join('\n').toStdString();
    const AlignmentPairs::Error e =
        AlignmentPairs::overlayError(truth, shown(), {640, 480}, {560, 420});
    EXPECT_LT(e.max, 0.15) << "mean " << e.mean;
    EXPECT_LT(e.mean, 0.08);
    std::printf("Ctrl+E off the old grid: worst place %.3f px (limit 0.15), mean %.3f px "
                "(limit 0.08)\n",
                e.max, e.mean);
}

// Ctrl+E says why it cannot measure, and changes nothing: without overlap, and with picture 2
// turned too far for the measure, where it once blamed the overlap or the structure.
TEST_F(MeterInTheMainWindow, CtrlEThatCannotMeasureSaysWhyAndChangesNothing)
{
    const struct {
        const char *name;
        Values start;
        QString reason;
    } cases[] = {
        {"Apart", off(5000, 0), Reasons::tooLittleOverlap()},
        {"Turned", off(0, 0, 30), QStringLiteral("(um etwa 30° gedreht")},
    };
    for (const auto &c : cases) {
        messages.clear();
        place(c.start);
        MainForm->PaintBox1->setFocus();
        QTest::keyClick(MainForm->PaintBox1, Qt::Key_E, Qt::ControlModifier);
        QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 1, 15000);
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages.first().text.startsWith("Feinabgleich nicht möglich. "))
            << messages.first().text.toStdString();
        EXPECT_TRUE(messages.first().text.contains(c.reason))
            << c.name << ": " << messages.first().text.toStdString();
        EXPECT_EQ(shown(), c.start) << c.name;
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
}

} // namespace
