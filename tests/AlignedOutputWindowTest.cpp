// The view menu's outputs in the window: the transform saved and loaded back, one undo
// step; a transform for other pictures only when the user says so; a damaged one refused
// with the file named; picture 2 aligned and the difference written at picture 1's size.
#include "AlignedOutput.h"
#include "MainWindowFixture.h"
#include "TransformFile.h"

#include <QAction>
#include <QFileDialog>
#include <QTimer>

namespace {

class AlignedOutputWindow : public MainWindow {
protected:
    void SetUp() override
    {
        MainWindow::SetUp();
        writeStartPicture("bild1.jpg", 240, 160, QColor(200, 60, 40));
        writeStartPicture("bild2.jpg", 120, 100, QColor(30, 90, 220));
        start();
    }

    // Runs `action`, naming `fileName` in `dialog` once it shows.
    static void runNaming(QAction *action, QFileDialog *dialog, const QString &fileName)
    {
        namingFile(dialog, fileName, [action] { action->trigger(); });
    }

    OverlayState &state() { return *MainForm->state; }
    AlignedOutput &output() { return *MainForm->alignedOutput; }
    const Overlay::Placement kPlaced{111.11L, 93.5L, -4.25L, 17, -9};
};

TEST_F(AlignedOutputWindow, TheTransformSavedPutsPicture2BackInOneUndoStep)
{
    state().setPlacement(kPlaced);
    MainForm->history.checkpoint();
    const QString file = dir.filePath("lage.json");
    runNaming(output().saveTransformAction, output().TransformDialog, file);
    const Result<TransformFile::Transform> written = TransformFile::load(file);
    ASSERT_TRUE(written.ok()) << texts().join("; ").toStdString();
    EXPECT_EQ(written->size1, QSize(240, 160));
    EXPECT_EQ(written->file2, "bild2.jpg");

    MainForm->PaintBox1->resetAction->trigger();
    ASSERT_EQ(state().placement(), Overlay::Placement{});
    runNaming(output().loadTransformAction, output().TransformDialog, file);
    EXPECT_EQ(state().placement(), kPlaced);
    EXPECT_EQ(MainForm->Panel1->WinkelEd->value(), Extended(-4.25L));
    EXPECT_TRUE(messages.isEmpty()) << texts().join("; ").toStdString();
    MainForm->PaintBox1->undoAction->trigger();
    EXPECT_EQ(state().placement(), Overlay::Placement{});
}

TEST_F(AlignedOutputWindow, ATransformForOtherPicturesIsTakenOnlyWhenTheUserSaysSo)
{
    TransformFile::Transform other;
    other.placement = kPlaced;
    other.size1 = QSize(3000, 2000);
    other.size2 = QSize(120, 100);
    const QString file = dir.filePath("fremd.json");
    ASSERT_TRUE(TransformFile::save(other, file).ok());

    recorder.answer = IDNO;
    runNaming(output().loadTransformAction, output().TransformDialog, file);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].text.contains("Bild 1 mit 3000 × 2000"))
        << messages[0].text.toStdString();
    EXPECT_EQ(state().placement(), Overlay::Placement{});

    recorder.answer = IDYES;
    runNaming(output().loadTransformAction, output().TransformDialog, file);
    EXPECT_EQ(state().placement(), kPlaced);
}

TEST_F(AlignedOutputWindow, ADamagedTransformIsRefusedWithTheFileNamed)
{
    const QString file = dir.filePath("kaputt.json");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{\"values\": {\"Zoomed2\": ");
    }
    state().setPlacement(kPlaced);
    runNaming(output().loadTransformAction, output().TransformDialog, file);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].text, "Die Transformation konnte nicht geladen werden.");
    EXPECT_TRUE(messages[0].details.contains("kaputt.json"));
    EXPECT_EQ(state().placement(), kPlaced);
}

// Picture 2 aligned: picture 1's size whatever the view's zoom, transparent where picture
// 2 does not reach, picture 2's colour where it lies; the difference likewise.
TEST_F(AlignedOutputWindow, Picture2AlignedHasPicture1sSizeWhateverTheZoom)
{
    state().setValue(OverlayState::Value::Zoom, 37);
    state().setPlacement({100, 100, 0, 60, 30});
    const QString aligned = dir.filePath("ausgerichtet.png");
    runNaming(output().saveAlignedAction, output().PictureDialog, aligned);
    const QString difference = dir.filePath("differenz");
    runNaming(output().saveDifferenceAction, output().PictureDialog, difference);
    // Written in the background when the window does so: wait for the files.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return !QImage(aligned).isNull() && !QImage(difference + ".png").isNull();
    })) << texts().join("; ").toStdString();
    const QImage a(aligned), d(difference + ".png");
    EXPECT_EQ(a.size(), QSize(240, 160));
    EXPECT_EQ(d.size(), QSize(240, 160));
    EXPECT_EQ(qAlpha(a.pixel(10, 10)), 0);
    EXPECT_EQ(qAlpha(a.pixel(120, 80)), 255);
    EXPECT_NEAR(qBlue(a.pixel(120, 80)), 220, 6);
    EXPECT_EQ(qAlpha(d.pixel(10, 10)), 0);
    EXPECT_NEAR(qRed(d.pixel(120, 80)), 170, 8); // |200 - 30|
}

} // namespace
