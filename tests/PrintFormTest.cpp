#include "CompareView.h"
#include "DrawDib.h"
#include "FormStorage.h"
#include "Gdi.h"
#include "ImageLibrary.h"
#include "MainPanel.h"
#include "MainUnit.h"
#include "MainWindowFixture.h"
#include "MessageBox.h"
#include "MeterLink.h"
#include "PaintBox.h"
#include "PrintFUnit.h"
#include "PrintLayout.h"
#include "PrinterSetup.h"
#include "PrinterSetupDialog.h"
#include "Printing.h"
#include "RandFUnit.h"
#include "SavedPrinter.h"
#include "SpinEdit.h"
#include "TestPictures.h"
#include "Windows.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPdfWriter>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A 24-bit picture made with the image library; freed with the test.
// A 24-bit picture whose pixel (x, y), y downward, has the colour color(x, y).
Picture picture(int w, int h, const std::function<QColor(int x, int y)> &color)
{
    return TestPictures::painted(w, h, [&](int x, int y) { return color(x, y).rgb(); });
}
Picture picture(int w, int h, QColor c)
{
    return picture(w, h, [c](int, int) { return c; });
}

// The bounding box of the pixels that match, or an empty rectangle.
QRect boxOf(const QImage &image, const std::function<bool(QColor)> &match)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (match(image.pixelColor(x, y)))
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

bool isRed(QColor c)
{
    return c.red() > 200 && c.green() < 90 && c.blue() < 90;
}

bool isWhite(QColor c)
{
    return c.red() == 255 && c.green() == 255 && c.blue() == 255;
}

// Runs `action` on the dialog of type T once it is the active modal window, polling the
// event loop that the dialog's own exec runs. Several of these wait at once for a chain of
// dialogs; while another dialog is up the chain is on its way, so only the time with no
// dialog at all counts towards giving up (after a few seconds of the event loop's time,
// which under the sanitizers may be far more of the clock's).
template <class T> void whenModal(std::function<void(T *)> action)
{
    auto *timer = new QTimer;
    auto idle = std::make_shared<int>(0);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, idle, action] {
        QWidget *modal = QApplication::activeModalWidget();
        auto *dialog = qobject_cast<T *>(modal);
        if ((dialog && dialog->isVisible()) || (!modal && ++*idle > 500)) {
            timer->stop();
            timer->deleteLater();
            if (dialog)
                action(dialog);
        }
    });
    timer->start();
}

// The windows made at once, with the program's printer on a page of 4800 x 6800 printer
// pixels (portrait) printing to PDF.
class PrintDialog : public MainWindow {
protected:
    void SetUp() override
    {
        MainWindow::SetUp();
        QPrinter &p = PrinterSetup::printer();
        p.setOutputFormat(QPrinter::PdfFormat);
        setPage(4800, 6800);
        Windows::create();
    }

    // The program's printer with a paintable page of w x h printer pixels.
    static void setPage(int w, int h, QPageLayout::Orientation o = QPageLayout::Portrait)
    {
        QPrinter &p = PrinterSetup::printer();
        p.setResolution(72);
        const QSizeF points = o == QPageLayout::Portrait ? QSizeF(w, h) : QSizeF(h, w);
        p.setPageLayout(QPageLayout(
            QPageSize(points, QPageSize::Point, QString(), QPageSize::ExactMatch), o, QMarginsF()));
        ASSERT_EQ(TPrintForm::printerPage(), QSize(w, h));
    }

    void showDialog(const Picture &picture)
    {
        PrintForm->di = &picture;
        PrintForm->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(PrintForm));
    }

    static void click(QAbstractButton *b) { QTest::mouseClick(b, Qt::LeftButton); }

    const QImage &preview() const { return PrintForm->PrintPaintBox->canvas(); }
    QRect redInPreview() const { return boxOf(preview(), isRed); }
    QRect whiteInPreview() const
    {
        // The page: white, or covered by the picture.
        return boxOf(preview(), [](QColor c) { return isWhite(c) || isRed(c); });
    }

    const Picture wide = picture(800, 600, Qt::red);
    SavedPrinter savedPrinter; // put back after each test
};

TEST_F(PrintDialog, ControlsSitWhereTheLayoutPutsThem)
{
    EXPECT_EQ(PrintForm->windowTitle(), "Bild drucken...");
    EXPECT_EQ(PrintForm->size(), QSize(427, 328));
    EXPECT_EQ(PrintForm->minimumSize(), PrintForm->maximumSize());
    EXPECT_FALSE(PrintForm->windowFlags() & Qt::WindowMinMaxButtonsHint);
    const struct {
        const char *name;
        const char *parent;
        QRect rect;
        const char *caption;
    } controls[] = {
        {"Panel1", "PrintForm", {16, 24, 200, 225}, nullptr},
        {"PrintPaintBox", "Panel1", {4, 17, 190, 190}, nullptr},
        {"GroupBox1", "PrintForm", {232, 24, 185, 129}, nullptr},
        {"UseFullCheck", "GroupBox1", {16, 24, 113, 17}, "Seite voll nutzen"},
        {"UserdefCheck", "GroupBox1", {16, 48, 113, 17}, "Benutzerdefiniert"},
        {"BreitEdit", "GroupBox1", {80, 72, 89, 22}, nullptr},
        {"HochEdit", "PrintForm", {312, 120, 89, 22}, nullptr},
        {"GroupBox2", "PrintForm", {232, 160, 185, 89}, nullptr},
        {"SverhCheck", "GroupBox2", {8, 24, 169, 17}, "Seitenverhältnis beibehalten"},
        {"ZentrCheck", "GroupBox2", {8, 48, 161, 17}, "Zentrierte Ausgabe"},
        {"Bevel1", "PrintForm", {0, 264, 427, 16}, nullptr},
        {"OkBitBtn1", "PrintForm", {29, 296, 89, 25}, "&OK"},
        {"PrintSetupBtn", "PrintForm", {125, 296, 177, 25}, "Drucker &einrichten..."},
        {"CancelBitBtn2", "PrintForm", {309, 296, 89, 25}, "A&bbrechen"},
    };
    for (const auto &c : controls) {
        auto *w = PrintForm->findChild<QWidget *>(c.name);
        ASSERT_NE(w, nullptr) << c.name;
        EXPECT_EQ(w->parentWidget()->objectName(), c.parent) << c.name;
        EXPECT_EQ(w->geometry(), c.rect) << c.name;
        if (c.caption) {
            EXPECT_EQ(qobject_cast<QAbstractButton *>(w)->text(), QString::fromUtf8(c.caption));
        }
    }
    // Labels: at their place, at least as wide as laid out.
    const struct {
        const char *name;
        QRect rect;
        const char *text;
        QWidget *buddy;
    } labels[] = {
        {"RxLabel1", {16, 0, 50, 13}, "Vorschau:", nullptr},
        {"RxLabel2", {16, 72, 54, 13}, "Breite in %:", PrintForm->BreitEdit},
        {"RxLabel3", {16, 96, 53, 13}, "Höhe in %:", PrintForm->HochEdit},
    };
    for (const auto &l : labels) {
        auto *label = PrintForm->findChild<QLabel *>(l.name);
        ASSERT_NE(label, nullptr) << l.name;
        EXPECT_EQ(label->pos(), l.rect.topLeft()) << l.name;
        EXPECT_GE(label->width(), l.rect.width()) << l.name;
        EXPECT_EQ(label->text(), QString::fromUtf8(l.text));
        EXPECT_EQ(label->buddy(), l.buddy);
    }
    EXPECT_EQ(PrintForm->GroupBox1->title(), "Druckgröße");
    EXPECT_EQ(PrintForm->GroupBox2->title(), "Druckoptionen");
    EXPECT_TRUE(PrintForm->OkBitBtn1->isDefault());

    // Settings at creation.
    EXPECT_TRUE(PrintForm->UseFullCheck->isChecked());
    EXPECT_FALSE(PrintForm->UserdefCheck->isChecked());
    EXPECT_TRUE(PrintForm->SverhCheck->isChecked());
    EXPECT_TRUE(PrintForm->ZentrCheck->isChecked());
    EXPECT_FALSE(PrintForm->inedit);
    for (SpinEdit *e : {PrintForm->BreitEdit, PrintForm->HochEdit}) {
        EXPECT_EQ(e->text(), "50");
        e->setValue(0);
        EXPECT_EQ(e->text(), "1");
        e->setValue(1000);
        EXPECT_EQ(e->text(), "100");
        e->stepUp();
        EXPECT_EQ(e->text(), "100");
    }

    // Tab order through the controls that take the focus.
    const QStringList order = {"OkBitBtn1",    "CancelBitBtn2", "PrintSetupBtn",
                               "UseFullCheck", "UserdefCheck",  "BreitEdit",
                               "SverhCheck",   "ZentrCheck",    "HochEdit"};
    QStringList seen;
    QWidget *w = PrintForm->OkBitBtn1;
    do {
        if (order.contains(w->objectName()) && !seen.contains(w->objectName()))
            seen << w->objectName();
        w = w->nextInFocusChain();
    } while (w != PrintForm->OkBitBtn1);
    EXPECT_EQ(seen, order);
}

TEST_F(PrintDialog, PreviewPlacesThePictureAsTheOptionsSay)
{
    const Picture tall = picture(600, 1200, Qt::red);
    const struct {
        const char *what;
        const Picture *picture;
        std::function<void()> choose;
        QRect picture_;
    } cases[] = {
        {"whole page, ratio, centred", &wide, [] {}, {28, 45, 134, 100}},
        {"in the corner", &wide, [] { click(PrintForm->ZentrCheck); }, {28, 0, 134, 100}},
        {"tall picture", &tall, [] {}, {47, 0, 95, 190}},
        {"without ratio", &wide, [] { click(PrintForm->SverhCheck); }, {28, 0, 134, 190}},
        {"50 % and 50 %, centred",
         &wide,
         [] {
             click(PrintForm->SverhCheck);
             PrintForm->HochEdit->setValue(50);
             click(PrintForm->UserdefCheck);
         },
         {61, 47, 67, 95}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Windows::destroy();
        Windows::create();
        showDialog(*c.picture);
        c.choose();
        EXPECT_EQ(whiteInPreview(), QRect(28, 0, 134, 190));
        EXPECT_EQ(redInPreview(), c.picture_);
        // Around the page the preview shows the panel's face.
        EXPECT_EQ(preview().pixelColor(0, 0), PrintForm->palette().color(QPalette::Button));
    }
}

TEST_F(PrintDialog, ThePreviewFollowsThePageChosenInThePrinterSetup)
{
    const struct {
        const char *what;
        const char *closeWith; // the setup's button that closes it
        QRect page;
        const char *height;
    } cases[] = {
        // 53.125 for a landscape page.
        {"turned and confirmed", "OkBtn", {0, 28, 190, 134}, "53"},
        {"turned and cancelled", "CancelBtn", {28, 0, 134, 190}, "26"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        setPage(4800, 6800);
        Windows::destroy();
        Windows::create();
        showDialog(wide);
        ASSERT_EQ(PrintForm->HochEdit->text(), "26");
        bool setupShown = false;
        whenModal<TPrinterSetupDialog>([&](TPrinterSetupDialog *d) {
            setupShown = true;
            click(d->LandscapeRadio);
            click(d->findChild<QPushButton *>(c.closeWith));
        });
        click(PrintForm->PrintSetupBtn);
        EXPECT_TRUE(setupShown);
        EXPECT_EQ(whiteInPreview(), c.page);
        EXPECT_EQ(PrintForm->HochEdit->text(), c.height);
    }
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(PrintDialog, EachLinkDerivesOneValueAndDrawsThePreviewOnce)
{
    showDialog(wide);
    int heightChanges = 0, widthChanges = 0;
    QObject::connect(PrintForm->HochEdit, &SpinEdit::changed, [&] { ++heightChanges; });
    QObject::connect(PrintForm->BreitEdit, &SpinEdit::changed, [&] { ++widthChanges; });

    const int drawn = PrintForm->previewCount;
    PrintForm->BreitEdit->setValue(40);
    EXPECT_EQ(PrintForm->HochEdit->text(), "21"); // 21.18
    EXPECT_EQ(PrintForm->previewCount, drawn + 1);
    EXPECT_EQ(heightChanges, 1);
    EXPECT_EQ(widthChanges, 1);
    EXPECT_FALSE(PrintForm->inedit);

    PrintForm->HochEdit->setValue(50);
    EXPECT_EQ(PrintForm->BreitEdit->text(), "94"); // 94.44
    EXPECT_EQ(PrintForm->previewCount, drawn + 2);
    EXPECT_EQ(heightChanges, 2);
    EXPECT_EQ(widthChanges, 2);
}

TEST_F(PrintDialog, LinkExamplesWithTheRatioKept)
{
    const struct {
        const char *what;
        std::function<void()> act;
        const char *width;
        const char *height;
    } cases[] = {
        {"width 50 gives height 26", [] { typeInto(PrintForm->BreitEdit, "50"); }, "50", "26"},
        {"typed height 50 gives width 94", [] { typeInto(PrintForm->HochEdit, "50"); }, "94", "50"},
        {"the next drawing outside a link re-derives the height 49",
         [] {
             typeInto(PrintForm->HochEdit, "50");
             PrintForm->PrintPaintBox->repaint();
         },
         "94", "49"},
        {"an empty width counts as 1", [] { typeInto(PrintForm->BreitEdit, ""); }, "", "1"},
        {"a typed width beyond 100 is used as typed", [] { typeInto(PrintForm->BreitEdit, "150"); },
         "150", "79"},
        {"choosing the percentages re-derives the height",
         [] {
             typeInto(PrintForm->HochEdit, "50");
             click(PrintForm->UserdefCheck);
         },
         "94", "49"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Windows::destroy();
        Windows::create();
        showDialog(wide);
        c.act();
        EXPECT_EQ(PrintForm->BreitEdit->text(), c.width);
        EXPECT_EQ(PrintForm->HochEdit->text(), c.height);
    }
}

TEST_F(PrintDialog, AtTheLimitsTheOtherValueIsClampedAndTheEditedOneStays)
{
    const Picture slim = picture(100, 2000, Qt::red);
    showDialog(slim);
    PrintForm->BreitEdit->setValue(50); // height 705.88
    EXPECT_EQ(PrintForm->BreitEdit->text(), "50");
    EXPECT_EQ(PrintForm->HochEdit->text(), "100");
    PrintForm->HochEdit->setValue(1); // width 0.14
    EXPECT_EQ(PrintForm->BreitEdit->text(), "1");
    EXPECT_EQ(PrintForm->HochEdit->text(), "1");
    EXPECT_FALSE(PrintForm->inedit);
}

TEST_F(PrintDialog, WithoutTheRatioThePercentagesAreIndependent)
{
    showDialog(wide);
    click(PrintForm->SverhCheck);
    click(PrintForm->UserdefCheck);
    const int drawn = PrintForm->previewCount;
    PrintForm->BreitEdit->setValue(30);
    EXPECT_EQ(PrintForm->HochEdit->text(), "26");
    EXPECT_EQ(PrintForm->previewCount, drawn + 1);
    typeInto(PrintForm->HochEdit, "10");
    EXPECT_EQ(PrintForm->BreitEdit->text(), "30");
    // 30 % of 134 is 40.2, 10 % of 190 is 19: centred on the page.
    EXPECT_EQ(redInPreview(), QRect(75, 85, 40, 19));
}

TEST_F(PrintDialog, StoredPercentagesComeBackThroughTheLinks)
{
    {
        const auto s = FormStorage::openSettings();
        s->setValue("TPrintForm/BreitEdit.Value", 50);
        s->setValue("TPrintForm/HochEdit.Value", 26);
    }
    showDialog(wide);
    // The width changes no text; the height 26 derives the width 49, from which the
    // show handler derives the height 25.
    EXPECT_EQ(PrintForm->BreitEdit->text(), "49");
    EXPECT_EQ(PrintForm->HochEdit->text(), "25");
}

TEST_F(PrintDialog, EveryWayOfClosingKeepsAndStoresThePercentages)
{
    const struct {
        const char *what;
        std::function<void()> close;
        int result;
    } cases[] = {
        {"OK", [] { click(PrintForm->OkBitBtn1); }, QDialog::Accepted},
        {"Cancel", [] { click(PrintForm->CancelBitBtn2); }, QDialog::Rejected},
        {"Esc", [] { QTest::keyClick(PrintForm, Qt::Key_Escape); }, QDialog::Rejected},
        {"close box", [] { PrintForm->close(); }, QDialog::Rejected},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FormStorage::openSettings()->clear();
        Windows::destroy();
        Windows::create();
        showDialog(wide);
        click(PrintForm->ZentrCheck);
        PrintForm->BreitEdit->setValue(30); // height 15.88
        c.close();
        EXPECT_FALSE(PrintForm->isVisible());
        EXPECT_EQ(PrintForm->result(), c.result);
        EXPECT_EQ(PrintForm->HochEdit->text(), "15");
        EXPECT_FALSE(PrintForm->ZentrCheck->isChecked());
        const auto s = FormStorage::openSettings();
        EXPECT_EQ(s->value("TPrintForm/BreitEdit.Value").toInt(), 30);
        EXPECT_EQ(s->value("TPrintForm/HochEdit.Value").toInt(), 15);
        // Shown again: the same values, the options as left.
        showDialog(wide);
        EXPECT_EQ(PrintForm->BreitEdit->text(), "30");
        EXPECT_EQ(PrintForm->HochEdit->text(), "15");
        EXPECT_FALSE(PrintForm->ZentrCheck->isChecked());
    }
}

TEST_F(PrintDialog, ConfirmingWhileTypingLimitsTheTypedValue)
{
    showDialog(wide);
    typeInto(PrintForm->BreitEdit, "150");
    ASSERT_EQ(PrintForm->HochEdit->text(), "79");
    QTest::keyClick(PrintForm->BreitEdit->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(PrintForm->result(), QDialog::Accepted);
    EXPECT_EQ(PrintForm->BreitEdit->text(), "100");
    EXPECT_EQ(PrintForm->HochEdit->text(), "52"); // 52.94
    EXPECT_EQ(FormStorage::openSettings()->value("TPrintForm/BreitEdit.Value").toInt(), 100);
}

TEST_F(PrintDialog, AnythingTypedIsTakenWithoutHarm)
{
    showDialog(wide);
    const char *typed[] = {"-5", "0", "99999999999999", "99999999999999999999999", "abc", ""};
    for (bool userDefined : {false, true}) {
        if (userDefined)
            click(PrintForm->UserdefCheck);
        for (const char *text : typed) {
            SCOPED_TRACE(text);
            typeInto(PrintForm->BreitEdit, text);
            typeInto(PrintForm->HochEdit, text);
            PrintForm->PrintPaintBox->repaint();
            EXPECT_FALSE(PrintForm->inedit);
            const int height = PrintForm->HochEdit->text().toInt();
            EXPECT_TRUE(height >= 1 && height <= 100) << height;
        }
    }
    // Leaving the field limits the typed value.
    typeInto(PrintForm->BreitEdit, "-5");
    PrintForm->ZentrCheck->setFocus();
    EXPECT_EQ(PrintForm->BreitEdit->text(), "1");
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(PrintDialog, AnEmptyPictureShowsThePageAlone)
{
    const Picture empty;
    showDialog(empty);
    EXPECT_EQ(whiteInPreview(), QRect(28, 0, 134, 190));
    EXPECT_TRUE(redInPreview().isEmpty());
    PrintForm->BreitEdit->setValue(70);
    EXPECT_EQ(PrintForm->HochEdit->text(), "50"); // nothing to derive from
    click(PrintForm->UserdefCheck);
    click(PrintForm->SverhCheck);
    EXPECT_TRUE(redInPreview().isEmpty());
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(PrintDialog, APrinterWithoutAPageLeavesThePreviewEmpty)
{
    PrinterSetup::printer().setPageLayout(QPageLayout(QPageSize(QSizeF(100, 100), QPageSize::Point),
                                                      QPageLayout::Portrait,
                                                      QMarginsF(50, 50, 50, 50)));
    showDialog(wide);
    EXPECT_TRUE(whiteInPreview().isEmpty());
    EXPECT_EQ(PrintForm->HochEdit->text(), "50");
}

// ---- Printing -------------------------------------------------------------------------

// A picture whose every pixel differs from its neighbours, so that a shifted row or
// column shows.
QColor pattern(int x, int y)
{
    return QColor((x * 37) % 256, (y * 59) % 256, (x * 11 + y * 7) % 256);
}

TEST(PrintPage, BandsDrawExactlyWhatOneDrawingOfTheWholePageDraws)
{
    const Picture pic = picture(37, 23, pattern);
    const QSize pageSize(300, 420);
    const struct {
        const char *what;
        PrintLayout::Options o;
    } cases[] = {
        {"whole page, ratio", {}},
        {"whole page, stretched", {.keepRatio = false}},
        {"73 % x 41 %, corner",
         {.useFullPage = false, .centred = false, .widthPercent = 73, .heightPercent = 41}},
        {"beyond the page", {.useFullPage = false, .widthPercent = 130, .heightPercent = 170}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QImage page(pageSize, QImage::Format_RGB32);
        page.fill(Qt::white);
        // Bands of 7 rows of the page's width: many of them, the last one shorter.
        ASSERT_EQ(Printing::PrintPage(page, pic, c.o, 7 * 4 * 300).error(), QString());

        QImage whole(pageSize, QImage::Format_RGB32);
        whole.fill(Qt::white);
        const PrintLayout::Rect r =
            PrintLayout::picturePlacement({0, 0, pageSize.width(), pageSize.height()}, 37, 23, c.o);
        const HDC dc = Gdi::createPrinterDC(&whole);
        DrawDib(dc, int(r.x), int(r.y), int(r.w), int(r.h), pic.record(), 0, 0, 37, 23, false,
                SRCCOPY);
        Gdi::releaseDC(dc);
        EXPECT_TRUE(page == whole);
    }
}

TEST(PrintPage, RefusesWhatItCannotPrint)
{
    const Picture pic = picture(8, 8, Qt::red);
    QImage page(50, 50, QImage::Format_RGB32);
    EXPECT_EQ(Printing::PrintPage(page, Picture(), {}).error(), "Es ist kein Bild zum Drucken da.");
    EXPECT_TRUE(Printing::PrintPage(page, pic, {}, 3).error().contains("zu groß"));
    QImage wide(int(PrintLayout::kMaxPageSide) + 1, 1, QImage::Format_RGB32);
    EXPECT_TRUE(
        Printing::PrintPage(wide, pic, {}).error().startsWith("Die Druckseite ist mit 100001"));
}

// A PDF printer with a page of 400 x 600 points at 144 dpi: 800 x 1200 printer pixels,
// margins of 72 left, 36 top, 36 right and 72 bottom, so a paintable page of 692 x 1092
// that starts at (72, 36) on the paper.
class PdfPrint : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        pdftoppm = QStandardPaths::findExecutable("pdftoppm");
        if (pdftoppm.isEmpty())
            GTEST_SKIP() << "pdftoppm (poppler-utils) is needed to read the printed page";
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setResolution(144);
        printer.setPageLayout(QPageLayout(
            QPageSize(QSizeF(400, 600), QPageSize::Point, QString(), QPageSize::ExactMatch),
            QPageLayout::Portrait, QMarginsF(36, 18, 18, 36), QPageLayout::Point));
    }

    // The printed page rasterised at `dpi`: at 72 dpi a raster pixel is two printer
    // pixels, at 144 dpi one.
    QImage rasterise(const QString &pdf, int dpi = 72)
    {
        const QString out = dir.filePath("page");
        QProcess p;
        p.start(pdftoppm, {"-r", QString::number(dpi), "-png", "-singlefile", pdf, out});
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return QImage(out + ".png");
    }

    QTemporaryDir dir;
    QString pdftoppm;
    QPrinter printer{QPrinter::HighResolution};
    const Picture red = picture(800, 600, Qt::red);
};

TEST_F(PdfPrint, ThePictureLandsWhereTheDialogPlacesIt)
{
    ASSERT_EQ(printer.width(), 692);
    ASSERT_EQ(printer.height(), 1092);
    const struct {
        const char *what;
        QPageLayout::Orientation orientation;
        PrintLayout::Options o;
        QRect onPage; // in printer pixels of the paintable page
    } cases[] = {
        // 692 * 600 / 800 = 519 high, (1092 - 519) / 2 = 286 down.
        {"whole page, ratio, centred", QPageLayout::Portrait, {}, {0, 286, 692, 519}},
        {"whole page, ratio, corner", QPageLayout::Portrait, {.centred = false}, {0, 0, 692, 519}},
        {"whole page, stretched", QPageLayout::Portrait, {.keepRatio = false}, {0, 0, 692, 1092}},
        // 40 % of 692 is 276.8, 30 % of 1092 is 327.6.
        {"40 % x 30 %, centred",
         QPageLayout::Portrait,
         {.useFullPage = false, .widthPercent = 40, .heightPercent = 30},
         {207, 382, 277, 328}},
        {"40 % x 30 %, corner",
         QPageLayout::Portrait,
         {.useFullPage = false, .centred = false, .widthPercent = 40, .heightPercent = 30},
         {0, 0, 277, 328}},
        // Landscape: 1092 x 692; the height fills, 692 * 800 / 600 = 922 wide.
        {"landscape, whole page, ratio", QPageLayout::Landscape, {}, {85, 0, 922, 692}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        printer.setPageOrientation(c.orientation);
        const QString pdf = dir.filePath("print.pdf");
        ASSERT_EQ(Printing::PrintToPdf(printer, red, c.o, pdf).error(), QString());
        const QImage raster = rasterise(pdf);
        ASSERT_FALSE(raster.isNull());
        const QSize paper =
            c.orientation == QPageLayout::Portrait ? QSize(400, 600) : QSize(600, 400);
        ASSERT_EQ(raster.size(), paper); // 72 dpi: one raster pixel a point

        // Printer pixels to raster pixels: half of them, from the paper's corner. The
        // margins go with the paper's orientation.
        const QPoint margin(72, 36);
        const QRectF want((margin.x() + c.onPage.x()) / 2.0, (margin.y() + c.onPage.y()) / 2.0,
                          c.onPage.width() / 2.0, c.onPage.height() / 2.0);
        const QRect got = boxOf(raster, isRed);
        EXPECT_NEAR(got.left(), want.left(), 1.0);
        EXPECT_NEAR(got.top(), want.top(), 1.0);
        EXPECT_NEAR(got.right() + 1, want.right(), 1.0);
        EXPECT_NEAR(got.bottom() + 1, want.bottom(), 1.0);
    }
}

TEST_F(PdfPrint, BandsLeaveNoSeamsOnThePaper)
{
    // The stretched picture in bands of 5 printer rows.
    const QString pdf = dir.filePath("bands.pdf");
    {
        QFile file(pdf);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QPdfWriter writer(&file);
        writer.setResolution(printer.resolution());
        writer.setPageLayout(printer.pageLayout());
        ASSERT_EQ(Printing::PrintPage(writer, red, {.keepRatio = false}, 5 * 4 * 692).error(),
                  QString());
    }
    // One raster pixel a printer pixel. The reader may round the picture's edges
    // outward by a pixel; inside, every pixel is the picture's.
    const QImage raster = rasterise(pdf, 144);
    const QRect box = boxOf(raster, isRed);
    EXPECT_LE((box.topLeft() - QPoint(72, 36)).manhattanLength(), 2);
    EXPECT_LE((box.bottomRight() - QPoint(72 + 691, 36 + 1091)).manhattanLength(), 2);
    const QRect inner = box.adjusted(1, 1, -1, -1);
    int pale = 0;
    for (int y = inner.top(); y <= inner.bottom(); ++y) {
        for (int x = inner.left(); x <= inner.right(); ++x)
            pale += isRed(raster.pixelColor(x, y)) ? 0 : 1;
    }
    EXPECT_EQ(pale, 0);
}

TEST_F(PdfPrint, AFailedPrintLeavesAnExistingFileAsItWas)
{
    const QString target = dir.filePath("old.pdf");
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the earlier print");
    }
    // A page far too large for printing.
    printer.setResolution(1200);
    printer.setPageLayout(QPageLayout(QPageSize(QSizeF(120, 120), QPageSize::Inch),
                                      QPageLayout::Portrait, QMarginsF()));
    const QString error = Printing::PrintToPdf(printer, red, {}, target).error();
    EXPECT_TRUE(error.contains("zu groß")) << error.toStdString();
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "the earlier print");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"old.pdf"});

    // Nothing to print: refused the same way.
    EXPECT_EQ(Printing::PrintToPdf(printer, Picture(), {}, target).error(),
              "Es ist kein Bild zum Drucken da.");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"old.pdf"});
}

TEST_F(PdfPrint, AFolderThatDoesNotExistIsReported)
{
    const QString target = dir.filePath("missing/print.pdf");
    const QString error = Printing::PrintToPdf(printer, red, {}, target).error();
    EXPECT_TRUE(error.startsWith("Die PDF-Datei")) << error.toStdString();
    EXPECT_TRUE(error.contains("missing")) << error.toStdString();
    EXPECT_FALSE(QFile::exists(target));
}

// ---- The print command ----------------------------------------------------------------

class PrintCommand : public PrintDialog {
protected:
    void SetUp() override
    {
        PrintDialog::SetUp();
        setPage(400, 300); // at 72 dpi: a small page, quickly printed
        MainForm->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(MainForm));
        messages.clear(); // the start pictures are missing
    }

    // The print command: the output margins first (confirmed as they are), then the layout.
    void clickPrint()
    {
        whenModal<TRandForm>([](TRandForm *f) { click(f->BitBtn1); });
        click(MainForm->Panel1->PrintBtn);
    }

    // Names the PDF file in the file dialog, as a user types it. The dialog proposes the
    // printer's last file and may put that proposal into its name field late, once it has
    // read the folder: the proposal is made the same name, so that a late one changes
    // nothing.
    void choosePdf(const QString &path)
    {
        PrinterSetup::printer().setOutputFileName(path);
        whenModal<QFileDialog>([path](QFileDialog *d) {
            auto *name = d->findChild<QLineEdit *>("fileNameEdit");
            ASSERT_NE(name, nullptr);
            name->setText(path);
            QTest::keyClick(name, Qt::Key_Return);
        });
    }
};

TEST_F(PrintCommand, PrintsThePictureIntoTheNamedPdfFile)
{
    // The 320-pixel square output at the view's 100 %, made no larger than the page.
    bool laidOut = false;
    whenModal<TPrintForm>([&](TPrintForm *f) {
        const QSize page = Printing::pagePixels();
        const int side = std::min({320, page.width(), page.height()});
        laidOut = f->di && f->di->width() == side && f->di->height() == side;
        click(f->OkBitBtn1);
    });
    const QString target = dir.filePath("druck");
    choosePdf(target);
    clickPrint();
    EXPECT_TRUE(laidOut);
    EXPECT_TRUE(texts().isEmpty()) << texts().join("; ").toStdString();
    QFile pdf(target + ".pdf");
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.read(5) == "%PDF-");
    // The dialog's loan of the picture does not outlive the print.
    EXPECT_EQ(PrintForm->di, nullptr);
    EXPECT_EQ(PrinterSetup::printer().outputFileName(), target + ".pdf");
}

TEST_F(PrintCommand, CancellingEitherDialogPrintsNothing)
{
    whenModal<TPrintForm>([](TPrintForm *f) { click(f->CancelBitBtn2); });
    clickPrint();

    whenModal<TPrintForm>([](TPrintForm *f) { click(f->OkBitBtn1); });
    whenModal<QFileDialog>([](QFileDialog *d) { d->reject(); });
    clickPrint();

    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(PrintCommand, RefusalsAndFailuresEndInAMessage)
{
    Printing::PrintPicture(Picture(), MainForm);
    EXPECT_FALSE(PrintForm->isVisible());
    ASSERT_EQ(texts(), QStringList{"Es ist kein Bild zum Drucken da."});

    // A page too large to print: refused after the layout, with nothing written.
    messages.clear();
    PrinterSetup::printer().setResolution(1200);
    PrinterSetup::printer().setPageLayout(QPageLayout(QPageSize(QSizeF(120, 120), QPageSize::Inch),
                                                      QPageLayout::Portrait, QMarginsF()));
    whenModal<TPrintForm>([](TPrintForm *f) { click(f->OkBitBtn1); });
    choosePdf(dir.filePath("gross.pdf"));
    clickPrint();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].text.contains("zu groß"));
    EXPECT_EQ(messages[0].type & MB_ICONERROR, MB_ICONERROR);
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

} // namespace

namespace {

// Colour changes along row y of `image` between x0 and x1: dark to light or back.
int changesAlong(const QImage &image, int y, int x0, int x1)
{
    int changes = 0;
    bool dark = qGray(image.pixel(x0, y)) < 128;
    for (int x = x0 + 1; x < x1; ++x) {
        const bool d = qGray(image.pixel(x, y)) < 128;
        changes += d != dark;
        dark = d;
    }
    return changes;
}

// A picture 1 of one-pixel black and white squares, printed at its full resolution while
// the view shows it at 30 %: the page shows every square, and the picture handed to the
// printer has no more pixels than the page has for it.
TEST_F(PrintCommand, FullResolutionPrintsEveryPixelOfPicture1AndNoMoreThanThePageNeeds)
{
    const QString pdftoppm = QStandardPaths::findExecutable("pdftoppm");
    if (pdftoppm.isEmpty())
        GTEST_SKIP() << "pdftoppm (poppler-utils) is needed to read the printed page";
    struct Case {
        int side;
        int laidOut; // the picture's side in the layout dialog
    };
    // The page is 400 x 300 printer pixels: a side of 1000 is printed with 300.
    for (const Case c : {Case{100, 100}, Case{1000, 300}}) {
        SCOPED_TRACE(c.side);
        QImage checker(c.side, c.side, QImage::Format_RGB32);
        for (int y = 0; y < c.side; ++y)
            for (int x = 0; x < c.side; ++x)
                checker.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        const QString source = dir.filePath(QStringLiteral("muster%1.png").arg(c.side));
        ASSERT_TRUE(checker.save(source));
        MainForm->LadeBild(source);
        MainForm->Panel1->TransEd->setValue(100); // picture 2 out of the way
        MainForm->Panel1->zoomed->setValue(30);

        whenModal<TRandForm>([](TRandForm *f) {
            click(f->fullResolutionRadio);
            click(f->BitBtn1);
        });
        QSize laidOut;
        whenModal<TPrintForm>([&](TPrintForm *f) {
            if (f->di)
                laidOut = QSize(f->di->width(), f->di->height());
            click(f->OkBitBtn1);
        });
        const QString pdf = dir.filePath(QStringLiteral("muster%1.pdf").arg(c.side));
        choosePdf(pdf);
        click(MainForm->Panel1->PrintBtn);
        ASSERT_TRUE(texts().isEmpty()) << texts().join("; ").toStdString();
        EXPECT_EQ(laidOut, QSize(c.laidOut, c.laidOut));
        if (c.side != 100)
            continue;
        // At 72 dpi one raster pixel is one printer pixel: the picture fills the page's
        // height, three printer pixels a square, and its middle row changes colour at
        // every square.
        QProcess p;
        const QString raster = dir.filePath("seite");
        p.start(pdftoppm, {"-r", "72", "-png", "-singlefile", pdf, raster});
        ASSERT_TRUE(p.waitForFinished(60000));
        const QImage page(raster + ".png");
        ASSERT_EQ(page.size(), QSize(400, 300));
        EXPECT_GE(changesAlong(page, 151, 50, 350), 95);
        EXPECT_GE(changesAlong(page, 100, 50, 350), 95);
    }
}

} // namespace
