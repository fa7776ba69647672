// The output from the main window: its resolution chosen in the output dialog (the view's
// zoom, picture 1's full resolution, a zoom of its own), the save dialog's formats by name,
// and saving off the user-interface thread: the window keeps answering while a large
// picture is written, and a save cancelled from its progress dialog leaves no file.
#include "BackgroundProgress.h"
#include "MainWindowFixture.h"
#include "OverlayRenderer.h"
#include "PictureSaver.h"
#include "RandFUnit.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QImageReader>
#include <QInputDialog>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QSpinBox>

#include <iostream>

namespace {

class Output : public MainWindow {
protected:
    // A start picture with detail everywhere, so that any misplaced pixel shows.
    void writeDetailedPicture(const QString &name, int w, int h, quint32 seed)
    {
        QRandomGenerator random(seed);
        QImage image(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y) {
            auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < w; ++x)
                row[x] = qRgb((x * 5 + y) & 255, (x ^ y) & 255, int(random.bounded(256)));
        }
        ASSERT_TRUE(image.save(dir.filePath(name), "JPEG", 95));
    }

    // Answers the output dialog with `choose`, then names `fileName` in the save dialog
    // after `inSaveDialog` had its turn there. Runs until the command has returned.
    void save(const QString &fileName, const std::function<void(TRandForm *)> &choose,
              const std::function<void(QFileDialog *)> &inSaveDialog = {})
    {
        bool chosen = false, named = false;
        QTimer driver;
        driver.setInterval(10);
        QObject::connect(&driver, &QTimer::timeout, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            if (modal == RandForm && !chosen) {
                chosen = true;
                choose(RandForm);
                QTest::mouseClick(RandForm->BitBtn1, Qt::LeftButton);
            } else if (modal == MainForm->SaveDialog1 && !named) {
                named = true;
                if (inSaveDialog)
                    inSaveDialog(MainForm->SaveDialog1);
                auto *name = MainForm->SaveDialog1->findChild<QLineEdit *>("fileNameEdit");
                name->setText(fileName);
                // Outside this tick: the overwrite question that may follow runs a loop of
                // its own, in which this timer has to tick again.
                QTimer::singleShot(0, name, [name] { QTest::keyClick(name, Qt::Key_Return); });
            } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                box->button(QMessageBox::Yes)->click(); // replace the existing file
            }
        });
        driver.start();
        MainForm->Panel1->BildSpeichernBtn->click();
        driver.stop();
        ASSERT_TRUE(chosen && named);
    }

    static void setMargins(int left, int top, int right, int bottom)
    {
        RandForm->RandLEd->setValue(left);
        RandForm->RandOEd->setValue(top);
        RandForm->RandREd->setValue(right);
        RandForm->RandUEd->setValue(bottom);
    }

    // The view's placement of picture 2 rendered at zoom 100 with margins, apart from the
    // output's own arithmetic.
    static QImage viewAtFullSize(int left, int top, int right, int bottom)
    {
        Overlay::Params p = MainForm->state->params();
        p.Z = 100;
        p.exportMode = true;
        p.L = left;
        p.O = top;
        p.R = right;
        p.U = bottom;
        QImage expected;
        EXPECT_TRUE(
            Overlay::render(expected, Overlay::compute(p), MainForm->di, MainForm->di0, false)
                .ok());
        return expected;
    }
};

TEST_F(Output, FullResolutionIsPicture1sSizeAndTheViewAt100WhateverTheViewsZoom)
{
    writeDetailedPicture("bild1.jpg", 300, 200, 1);
    writeDetailedPicture("bild2.jpg", 140, 90, 2);
    start();
    MainForm->Panel1->TransEd->setValue(40);
    MainForm->Panel1->WinkelEd->setValue(7);
    MainForm->Panel1->XmoveEd->setValue(31);
    MainForm->Panel1->YMoveEd->setValue(-12);
    setMargins(4, 6, 8, 10);
    const QImage expected = viewAtFullSize(4, 6, 8, 10);
    ASSERT_EQ(expected.size(), QSize(312, 216));
    for (const int zoom : {37, 250}) {
        SCOPED_TRACE(zoom);
        MainForm->Panel1->zoomed->setValue(zoom);
        const QString file = dir.filePath(QStringLiteral("voll%1.png").arg(zoom));
        QString offered;
        save(file, [&](TRandForm *f) {
            offered = f->viewResolutionRadio->text();
            QTest::mouseClick(f->fullResolutionRadio, Qt::LeftButton);
        });
        ASSERT_TRUE(waitForSave());
        EXPECT_EQ(offered, QStringLiteral("wie die Ansicht (%1 %)").arg(zoom));
        const QImage saved(file);
        ASSERT_EQ(saved.size(), expected.size()) << texts().join("; ").toStdString();
        EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32), expected);
    }
    EXPECT_TRUE(messages.isEmpty()) << texts().join("; ").toStdString();
}

// Side by side, the saved output holds the two panes at the chosen resolution: picture 1
// with its margins, and to its right picture 2 alone in the same frame, whatever the
// divider's place on the screen.
TEST_F(Output, SideBySideSavesBothPanesAtFullResolution)
{
    writeDetailedPicture("bild1.jpg", 300, 200, 5);
    writeDetailedPicture("bild2.jpg", 140, 90, 6);
    start();
    MainForm->Panel1->WinkelEd->setValue(7);
    MainForm->Panel1->XmoveEd->setValue(31);
    MainForm->Panel1->zoomed->setValue(37);
    MainForm->state->setMode(Overlay::CompareMode::SideBySide);
    MainForm->state->setSplitFraction(0.3);
    setMargins(4, 6, 8, 10);
    const QString file = dir.filePath(QStringLiteral("nebeneinander.png"));
    save(file, [](TRandForm *f) { QTest::mouseClick(f->fullResolutionRadio, Qt::LeftButton); });
    ASSERT_TRUE(waitForSave());
    const QImage saved = QImage(file).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(saved.size(), QSize(2 * 312, 216)) << texts().join("; ").toStdString();

    Overlay::Params p = MainForm->state->params();
    p.Z = 100;
    p.exportMode = true;
    p.L = 4, p.O = 6, p.R = 8, p.U = 10;
    QImage left, right;
    ASSERT_TRUE(Overlay::render(left, Overlay::compute(p), MainForm->di, MainForm->di0, true).ok());
    p.T = 0;
    const Picture white = Picture::fromImage([] {
        QImage w(300, 200, QImage::Format_RGB32);
        w.fill(Qt::white);
        return w;
    }());
    ASSERT_TRUE(Overlay::render(right, Overlay::compute(p), white, MainForm->di0, false).ok());
    EXPECT_EQ(saved.copy(0, 0, 312, 216), left);
    EXPECT_EQ(saved.copy(312, 0, 312, 216), right);
    EXPECT_TRUE(messages.isEmpty()) << texts().join("; ").toStdString();
}

TEST_F(Output, AZoomOfItsOwnIsUsedAndTheChoiceIsKeptAcrossStarts)
{
    writeDetailedPicture("bild1.jpg", 300, 200, 3);
    start();
    MainForm->Panel1->zoomed->setValue(80);
    save(dir.filePath("halb.bmp"), [](TRandForm *f) {
        QTest::mouseClick(f->percentResolutionRadio, Qt::LeftButton);
        typeInto(f->percentResolutionEdit, "50");
    });
    ASSERT_TRUE(waitForSave());
    EXPECT_EQ(QImage(dir.filePath("halb.bmp")).size(), QSize(150, 100));

    // A new start offers the zoom chosen last.
    Windows::destroy();
    start();
    bool kept = false;
    save(dir.filePath("wieder.bmp"), [&](TRandForm *f) {
        kept = f->percentResolutionRadio->isChecked() && f->percentResolutionEdit->value() == 50;
    });
    ASSERT_TRUE(waitForSave());
    EXPECT_TRUE(kept);
    EXPECT_EQ(QImage(dir.filePath("wieder.bmp")).size(), QSize(150, 100));
}

// Picks a filter in the save dialog's type box with the keyboard, as a user does.
void chooseFilter(QFileDialog *d, const QString &filter)
{
    auto *types = d->findChild<QComboBox *>("fileTypeCombo");
    ASSERT_NE(types, nullptr);
    const int wanted = types->findText(filter);
    ASSERT_GE(wanted, 0);
    types->setFocus();
    while (types->currentIndex() != wanted)
        QTest::keyClick(types, types->currentIndex() < wanted ? Qt::Key_Down : Qt::Key_Up);
}

TEST_F(Output, TheSaveDialogOffersFormatsByNameAndTheExtensionFollowsTheChoice)
{
    writeDetailedPicture("bild1.jpg", 60, 40, 4);
    start();
    const QStringList filters = MainForm->SaveDialog1->nameFilters();
    EXPECT_EQ(filters.constFirst(), "PNG-Bild (*.png)");
    EXPECT_TRUE(filters.contains("BMP-Bild (*.bmp)"));
    for (const QString &f : filters)
        EXPECT_TRUE(
            QStringList({"PNG-Bild (*.png)", "JPEG-Bild (*.jpg *.jpeg)", "TIFF-Bild (*.tif *.tiff)",
                         "BMP-Bild (*.bmp)", "WebP-Bild (*.webp)"})
                .contains(f))
            << f.toStdString();

    // A name without an extension gets the chosen format's.
    save(
        dir.filePath("ergebnis"), [](TRandForm *) {},
        [](QFileDialog *d) { chooseFilter(d, "PNG-Bild (*.png)"); });
    ASSERT_TRUE(waitForSave());
    EXPECT_EQ(QImageReader(dir.filePath("ergebnis.png")).format(), "png");

    // After a new start the same format is offered; a typed extension of another format
    // saves in that one, JPEG at the quality asked for.
    MainForm->close();
    Windows::destroy();
    start();
    EXPECT_EQ(MainForm->SaveDialog1->selectedNameFilter(), "PNG-Bild (*.png)");
    save(dir.filePath("wieder"), [](TRandForm *) {});
    ASSERT_TRUE(waitForSave());
    EXPECT_EQ(QImageReader(dir.filePath("wieder.png")).format(), "png");
    int askedQuality = 0;
    QTimer quality;
    quality.setInterval(10);
    QObject::connect(&quality, &QTimer::timeout, [&] {
        auto *ask = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
        if (!ask || ask->objectName() != "jpegQualityDialog" || askedQuality)
            return;
        askedQuality = ask->intValue();
        ask->setIntValue(30);
        ask->accept();
    });
    quality.start();
    save(dir.filePath("anders.jpg"), [](TRandForm *) {});
    ASSERT_TRUE(waitForSave());
    EXPECT_EQ(askedQuality, 90);
    EXPECT_EQ(QImageReader(dir.filePath("anders.jpg")).format(), "jpeg");
    EXPECT_FALSE(QFile::exists(dir.filePath("anders.jpg.png")));

    // An extension no format has is refused with a message that names those there are.
    messages.clear();
    save(dir.filePath("bild.xyz"), [](TRandForm *) {});
    ASSERT_TRUE(waitForSave());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].text.contains("Unbekanntes Dateiformat"))
        << messages[0].text.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath("bild.xyz")));
}

// A 24-megapixel picture 1 saved at full resolution as PNG.
class LargeSave : public Output {
protected:
    void SetUp() override
    {
        Output::SetUp();
        writeDetailedPicture("bild1.jpg", 6000, 4000, 5);
        writeDetailedPicture("bild2.jpg", 800, 600, 6);
        start();
        MainForm->Panel1->TransEd->setValue(50);
        messages.clear();
    }
    void saveFullSize(const QString &file)
    {
        save(file, [](TRandForm *f) { QTest::mouseClick(f->fullResolutionRadio, Qt::LeftButton); });
    }
};

TEST_F(LargeSave, TheWindowKeepsAnsweringWhileItSaves)
{
    // The largest gap between the ticks of a 10 ms timer while the save is under way.
    QElapsedTimer clock;
    qint64 last = -1, largest = 0, during = 0;
    QTimer ticks;
    ticks.setInterval(10);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        if (!MainForm->saving()) {
            last = -1;
            return;
        }
        const qint64 now = clock.elapsed();
        if (last >= 0) {
            largest = std::max(largest, now - last);
            during += now - last;
        }
        last = now;
    });
    clock.start();
    ticks.start();
    const QString file = dir.filePath("gross.png");
    saveFullSize(file);
    ASSERT_TRUE(waitForSave(120000));
    ticks.stop();
    std::cout << "[ measured ] save under way " << during << " ms, largest gap between ticks "
              << largest << " ms\n";
    RecordProperty("largestGapMs", int(largest));
    EXPECT_TRUE(messages.isEmpty()) << texts().join("; ").toStdString();
    EXPECT_EQ(QImageReader(file).size(), QSize(6000, 4000));
    EXPECT_GT(during, 0);
    EXPECT_LT(largest, 100);
}

TEST_F(LargeSave, CancellingFromTheProgressLeavesNoFileAndTheOlderOneAsItWas)
{
    for (const bool older : {false, true}) {
        SCOPED_TRACE(older);
        const QString file = dir.filePath(older ? "alt.png" : "neu.png");
        if (older) {
            QFile old(file);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("older contents");
        }
        saveFullSize(file);
        // After half a second the progress shows; its Abbrechen stops the save.
        QProgressDialog *progress = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                progress = MainForm->saver->progress()->dialog();
                return progress && progress->isVisible();
            },
            20000));
        EXPECT_TRUE(MainForm->saving());
        auto *cancel = progress->findChild<QPushButton *>();
        ASSERT_NE(cancel, nullptr);
        EXPECT_EQ(cancel->text(), "Abbrechen");
        QTest::mouseClick(cancel, Qt::LeftButton);
        ASSERT_TRUE(waitForSave());
        EXPECT_EQ(MainForm->saver->progress()->dialog(), nullptr);
        if (older) {
            QFile old(file);
            ASSERT_TRUE(old.open(QIODevice::ReadOnly));
            EXPECT_EQ(old.readAll(), "older contents");
        } else {
            EXPECT_FALSE(QFile::exists(file));
        }
    }
    EXPECT_TRUE(messages.isEmpty()) << texts().join("; ").toStdString();
    // Neither a finished file nor a temporary one is left beside the pictures.
    EXPECT_EQ(QDir(dir.path()).entryList({"*.png"}, QDir::Files), QStringList{"alt.png"});
}

TEST_F(LargeSave, LoadingAnotherPictureWhileSavingStopsTheSaveFirst)
{
    const QString file = dir.filePath("gross.png");
    saveFullSize(file);
    ASSERT_TRUE(MainForm->saving());
    writeDetailedPicture("klein.jpg", 50, 40, 7);
    MainForm->LadeBild(dir.filePath("klein.jpg"));
    EXPECT_EQ(MainForm->di.width(), 50);
    ASSERT_TRUE(waitForSave());
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(messages.isEmpty()) << texts().join("; ").toStdString();
}

} // namespace
