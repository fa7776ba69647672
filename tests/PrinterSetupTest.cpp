/*
 * Checks the printer setup from the inside out. First come table-driven tests of the functions
 * that build the printer and paper lists and the resulting page, which need no window, then tests
 * that operate the real dialog. The dialog is modal, so the call that opens it does not return
 * until it closes; a timer-driven helper therefore has to exist before that call and does the
 * clicking from inside the dialog's event loop. The dialog tests share one printer object: the
 * fixture gives it a known page, the dialog changes it or leaves it alone, and the test reads it
 * back.
 */
#include "PrinterSetup.h"

#include "CompareView.h"
#include "MainPanel.h"
#include "MainUnit.h"
#include "MainWindowFixture.h"
#include "MeterLink.h"
#include "PrinterSetupDialog.h"
#include "SavedPrinter.h"
#include "Windows.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

using PrinterSetup::kPdfEntry;

// ---- The lists and the page, without a window -----------------------------------------

TEST(PrinterSetupLists, ThePrinterListEndsWithThePdfFileAndSelectsWhatIsChosen)
{
    // Buero is index 0 and Labor index 1, so the PDF entry that follows them is index 2, the
    // number expected in the cases that fall back to it.
    const QStringList machine = {"Buero", "Labor"};
    const struct {
        const char *what;
        QStringList printers;
        QString defaultPrinter;
        // Empty means that the PDF file is chosen, not that nothing is; that is why the fourth
        // case selects 2 although Labor is the default.
        QString current;
        int selected;
    } cases[] = {
        {"no printers: the PDF file", {}, "", "", 0},
        {"no printers, one chosen before: the PDF file", {}, "", "Buero", 0},
        {"the chosen printer", machine, "Labor", "Buero", 0},
        {"the PDF file chosen, though a default exists", machine, "Labor", "", 2},
        {"the chosen printer is gone: the default", machine, "Labor", "Alt", 1},
        {"gone, and no default: the PDF file", machine, "", "Alt", 2},
        {"gone, and the default too: the PDF file", machine, "Keller", "Alt", 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The choice is settled in steps: the current printer if it is in the list, the PDF entry
        // if the current name is empty, otherwise the default printer, and the PDF entry again if
        // the default is missing too. With Alt chosen, the default Labor gives 1, while the
        // unknown default Keller gives 2.
        const PrinterSetup::PrinterList list =
            PrinterSetup::printerList(c.printers, c.defaultPrinter, c.current);
        // Fatal on a mismatch, because the loop below indexes the entries by the printers'
        // positions.
        ASSERT_EQ(list.entries.size(), c.printers.size() + 1);
        for (qsizetype i = 0; i < c.printers.size(); ++i)
            EXPECT_EQ(list.entries[i], (PrinterSetup::PrinterEntry{c.printers[i], c.printers[i]}));
        EXPECT_EQ(list.entries.last().text, kPdfEntry);
        EXPECT_TRUE(list.entries.last().isPdf());
        EXPECT_EQ(list.selected, c.selected);
    }
}

TEST(PrinterSetupLists, ThePaperListKeepsTheCurrentPaper)
{
    const QList<QPageSize> offered = {QPageSize(QPageSize::A4), QPageSize(QPageSize::A5)};
    // About 141 x 212 mm, close to A5 but not equal to it. ExactMatch stops Qt from turning it
    // into a nearby standard size, which would defeat the cases that need a paper not on offer.
    const QPageSize odd(QSizeF(400, 600), QPageSize::Point, QString(), QPageSize::ExactMatch);
    const struct {
        const char *what;
        QList<QPageSize> offered;
        QPageSize current;
        // The expected length shows whether the current paper was appended: two papers are
        // offered, so 3 means added and 2 means found among them.
        qsizetype count;
        int selected;
    } cases[] = {
        {"an offered paper", offered, QPageSize(QPageSize::A5), 2, 1},
        // A4 given in points is A4.
        {"an offered paper in other units", offered,
         QPageSize(QSizeF(595, 842), QPageSize::Point, QString(), QPageSize::ExactMatch), 2, 0},
        {"a paper not offered is added", offered, odd, 3, 2},
        {"nothing offered: the PDF file's papers",
         {},
         QPageSize(QPageSize::Letter),
         PrinterSetup::pdfPaperSizes().size(),
         int(PrinterSetup::pdfPaperSizes().indexOf(QPageSize(QPageSize::Letter)))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const PrinterSetup::PaperList list = PrinterSetup::paperList(c.offered, c.current);
        ASSERT_EQ(list.sizes.size(), c.count);
        // The selection is used as an index below, so a negative one has to end the test here.
        ASSERT_GE(list.selected, 0);
        EXPECT_EQ(list.selected, c.selected);
        // Compares the dimensions only. A plain equality would also compare names and units and so
        // fail for the A4 given in points.
        EXPECT_TRUE(list.sizes[list.selected].isEquivalentTo(c.current));
    }
    // 400 pt / 72 * 25.4 is 141.1 mm; the expected text stops at the whole millimetres and leaves
    // the decimals open.
    EXPECT_TRUE(PrinterSetup::paperText(odd).startsWith("Eigenes Format (141"));
    EXPECT_TRUE(PrinterSetup::paperText(QPageSize(QPageSize::A5)).startsWith("A5 (148 × 210 mm)"));
}

TEST(PrinterSetupLists, UnchangedMarginsKeepTheOriginalPageToThePoint)
{
    const QPageLayout original(
        QPageSize(QSizeF(400, 600), QPageSize::Point, QString(), QPageSize::ExactMatch),
        QPageLayout::Portrait, QMarginsF(36, 18, 18, 36), QPageLayout::Point);
    // The margins as one decimal of a millimetre shows them: 18 pt is 6.35 mm.
    const QMarginsF shown(12.7, 6.4, 6.4, 12.7);

    // The last two arguments are the margins first shown and the margins now in the fields. When
    // they are equal, the original margins are kept instead of being converted back: 6.4 mm would
    // be 18.14 pt, not 18.
    const QPageLayout same = PrinterSetup::chosenLayout(original, original.pageSize(),
                                                        QPageLayout::Portrait, shown, shown);
    EXPECT_EQ(same, original);

    // Another paper and orientation do not count as edited margins. The exact points survive, and
    // each stays on its own side rather than turning with the page.
    const QPageLayout turned = PrinterSetup::chosenLayout(original, QPageSize(QPageSize::A5),
                                                          QPageLayout::Landscape, shown, shown);
    EXPECT_EQ(turned.pageSize().id(), QPageSize::A5);
    EXPECT_EQ(turned.orientation(), QPageLayout::Landscape);
    EXPECT_EQ(turned.margins(QPageLayout::Point), QMarginsF(36, 18, 18, 36));

    // Changing only the bottom margin makes all four come from the fields, in millimetres, so the
    // top becomes 6.4 instead of the original 6.35.
    const QPageLayout typed = PrinterSetup::chosenLayout(
        original, original.pageSize(), QPageLayout::Portrait, shown, QMarginsF(12.7, 6.4, 6.4, 20));
    EXPECT_EQ(typed.units(), QPageLayout::Millimeter);
    EXPECT_EQ(typed.margins(), QMarginsF(12.7, 6.4, 6.4, 20));
}

TEST(PrinterSetupLists, MarginsMustLeaveRoomOnThePaper)
{
    // A4 is 210 x 297 mm.
    const struct {
        const char *what;
        QPageLayout::Orientation orientation;
        QMarginsF margins; // left, top, right, bottom in mm
        bool refused;
    } cases[] = {
        {"no margins", QPageLayout::Portrait, {0, 0, 0, 0}, false},
        {"1 mm left across", QPageLayout::Portrait, {100, 0, 109, 0}, false},
        {"left and right meet", QPageLayout::Portrait, {105, 0, 105, 0}, true},
        {"one margin as wide as the paper", QPageLayout::Portrait, {210, 0, 0, 0}, true},
        {"top and bottom meet", QPageLayout::Portrait, {0, 150, 0, 147}, true},
        // Turned, the paper is 297 wide and 210 high.
        {"landscape: room across", QPageLayout::Landscape, {105, 0, 105, 0}, false},
        {"landscape: top and bottom meet", QPageLayout::Landscape, {0, 105, 0, 105}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QPageLayout layout(QPageSize(QPageSize::A4), c.orientation, c.margins,
                                 QPageLayout::Millimeter);
        // An empty text means the page is acceptable. Opposite margins are added and must stay
        // below the paper's side: 100 + 109 leaves 1 of 210 mm and passes, 105 + 105 leaves
        // nothing and is refused, yet the same pair passes across the 297 mm of a landscape page.
        EXPECT_EQ(!PrinterSetup::layoutProblem(layout).isEmpty(), c.refused);
    }
}

// ---- The dialog -----------------------------------------------------------------------

// Runs `action` on the printer setup dialog once it shows, and closes it afterwards if the
// action left it open. Any other modal window that shows meanwhile (a question about a
// file, a print dialog) is noted by its class and closed.
class SetupDriver {
public:
    // Must be constructed before the call that opens the dialog, since that call blocks. The
    // timer's callback keeps a pointer to this object, so the driver has to stay in scope until
    // the call returns.
    explicit SetupDriver(std::function<void(TPrinterSetupDialog *)> action)
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this, action] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            if (auto *setup = qobject_cast<TPrinterSetupDialog *>(modal)) {
                if (!shown && setup->isVisible()) {
                    // Set before the action runs, so that no later tick can start it a second
                    // time, even one delivered while the action is handling events.
                    shown = true;
                    action(setup);
                    // A dialog left open would keep the opening call from returning, and the test
                    // would hang instead of failing.
                    if (setup->isVisible())
                        setup->reject();
                }
                return;
            }
            others << QString::fromLatin1(modal->metaObject()->className());
            if (auto *d = qobject_cast<QDialog *>(modal))
                d->reject();
            else
                modal->close();
        });
        timer.start();
    }

    // Stays false if the dialog did not appear. The action's own checks are then skipped silently,
    // so tests that rely on values it collects assert this first.
    bool shown = false;
    QStringList others;

private:
    QTimer timer;
};

// The program's printer on A4 portrait with margins of 10 mm, printing into a PDF file at
// 72 dpi. Restores the printer afterwards.
class PrinterSetupDialog : public MainWindow {
protected:
    void SetUp() override
    {
        MainWindow::SetUp();
        QPrinter &p = PrinterSetup::printer();
        // Printing to a PDF file keeps the starting page independent of the printers installed on
        // the machine.
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setResolution(72);
        ASSERT_TRUE(
            p.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                        QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter)));
        // Read back from the printer instead of reusing the layout passed in, so that later
        // comparisons are between two values the printer reported.
        start = p.pageLayout();
    }

    static void typeInto(QDoubleSpinBox *e, const QString &text)
    {
        e->setFocus();
        // With the old value selected, the typed digits replace it; otherwise they would be
        // inserted into it.
        e->selectAll();
        QTest::keyClicks(e, text);
    }

    // The user's choice of a PDF file on A5, landscape, with margins of 20, 15, 10 and 5 mm.
    static void chooseA5Landscape(TPrinterSetupDialog *d)
    {
        // Both boxes are operated by typing the start of an entry's text, so this depends on the
        // PDF entry beginning with "PDF" and the paper's text with "A5".
        d->PrinterCombo->setFocus();
        QTest::keyClicks(d->PrinterCombo, "PDF");
        d->PaperCombo->setFocus();
        QTest::keyClicks(d->PaperCombo, "A5");
        QTest::mouseClick(d->LandscapeRadio, Qt::LeftButton);
        typeInto(d->LeftEdit, "20");
        typeInto(d->TopEdit, "15");
        typeInto(d->RightEdit, "10");
        typeInto(d->BottomEdit, "5");
    }

    SavedPrinter savedPrinter; // put back after each test
    QPageLayout start;         // the page each test begins with
};

TEST_F(PrinterSetupDialog, TheMainWindowsButtonShowsAChoiceWithoutPrintingOrFiles)
{
    MainWindow::start(); // named in full: the member `start` is the starting page
    messages.clear();    // the start pictures are missing

    QStringList buttons, printers;
    QString title, paper;
    bool portrait = false;
    QMarginsF margins;
    // The action only copies what the dialog shows; the comparisons follow once it has closed.
    SetupDriver driver([&](TPrinterSetupDialog *d) {
        title = d->windowTitle();
        for (QPushButton *b : d->findChildren<QPushButton *>())
            buttons << b->text();
        for (int i = 0; i < d->PrinterCombo->count(); ++i)
            printers << d->PrinterCombo->itemText(i);
        // Appending the selection to the entries lets one comparison check the list, its order and
        // the selected item.
        printers << "selected: " + d->PrinterCombo->currentText();
        paper = d->PaperCombo->currentText();
        portrait = d->PortraitRadio->isChecked();
        margins = {d->LeftEdit->value(), d->TopEdit->value(), d->RightEdit->value(),
                   d->BottomEdit->value()};
        QTest::mouseClick(d->OkBtn, Qt::LeftButton);
    });
    // Returns only after the driver has closed the dialog, so the copies are filled from here on.
    QTest::mouseClick(MainForm->Panel1->PrinterSetupBtn, Qt::LeftButton);
    Windows::destroy();

    ASSERT_TRUE(driver.shown);
    EXPECT_EQ(title, "Drucker einrichten");
    // The order in which child widgets are found is not the point here, so both sides are compared
    // in alphabetical order.
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{"Abbrechen", "OK"}));
    // Taken from the system, because the installed printers differ between machines.
    QStringList want = QPrinterInfo::availablePrinterNames();
    want << kPdfEntry << "selected: " + kPdfEntry;
    EXPECT_EQ(printers, want);
    EXPECT_TRUE(paper.startsWith("A4 (210 × 297 mm)")) << paper.toStdString();
    EXPECT_TRUE(portrait);
    EXPECT_EQ(margins, QMarginsF(10, 10, 10, 10));
    // Confirmed as it stood, nothing asked about a file and the page is as it was.
    EXPECT_TRUE(driver.others.isEmpty()) << driver.others.join(", ").toStdString();
    EXPECT_TRUE(messages.isEmpty()) << texts().join("; ").toStdString();
    EXPECT_EQ(PrinterSetup::printer().pageLayout(), start);
    EXPECT_EQ(PrinterSetup::printer().outputFormat(), QPrinter::PdfFormat);
}

TEST_F(PrinterSetupDialog, OkSetsThePrinterToTheChosenPage)
{
    SetupDriver driver([](TPrinterSetupDialog *d) {
        chooseA5Landscape(d);
        QTest::mouseClick(d->OkBtn, Qt::LeftButton);
    });
    EXPECT_TRUE(PrinterSetup::show(nullptr));
    ASSERT_TRUE(driver.shown);
    EXPECT_TRUE(driver.others.isEmpty()) << driver.others.join(", ").toStdString();
    EXPECT_TRUE(messages.isEmpty()) << texts().join("; ").toStdString();

    const QPrinter &p = PrinterSetup::printer();
    EXPECT_EQ(p.outputFormat(), QPrinter::PdfFormat);
    const QPageLayout layout = p.pageLayout();
    EXPECT_EQ(layout.pageSize().id(), QPageSize::A5);
    EXPECT_EQ(layout.orientation(), QPageLayout::Landscape);
    const QMarginsF m = layout.margins(QPageLayout::Millimeter);
    // The small tolerance allows for converting and rounding the margins on their way through the
    // printer.
    EXPECT_NEAR(m.left(), 20, 0.01);
    EXPECT_NEAR(m.top(), 15, 0.01);
    EXPECT_NEAR(m.right(), 10, 0.01);
    EXPECT_NEAR(m.bottom(), 5, 0.01);
    // The paintable page, turned: (210 - 30) x (148 - 20) mm at 72 dpi.
    EXPECT_NEAR(p.width(), 180 / 25.4 * 72, 1);
    // The expected page is about 510 x 363 pixels. The printer reports whole pixels, hence the
    // leeway of one.
    EXPECT_NEAR(p.height(), 128 / 25.4 * 72, 1);
    EXPECT_EQ(p.resolution(), 72);
}

TEST_F(PrinterSetupDialog, CancelChangesNothing)
{
    const struct {
        const char *what;
        std::function<void(TPrinterSetupDialog *)> cancel;
    } cases[] = {
        {"Abbrechen",
         [](TPrinterSetupDialog *d) { QTest::mouseClick(d->CancelBtn, Qt::LeftButton); }},
        {"Escape", [](TPrinterSetupDialog *d) { QTest::keyClick(d, Qt::Key_Escape); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Noted inside the action, because the driver rejects a dialog that is still open
        // afterwards. Without this, a cancel button that did nothing would look just like one that
        // worked.
        bool closed = false;
        // A new driver for each case, since one runs its action only once.
        SetupDriver driver([&](TPrinterSetupDialog *d) {
            // Every field is changed first, so that cancelling has something to discard.
            chooseA5Landscape(d);
            c.cancel(d);
            closed = !d->isVisible();
        });
        EXPECT_FALSE(PrinterSetup::show(nullptr));
        EXPECT_TRUE(closed);
        EXPECT_EQ(PrinterSetup::printer().pageLayout(), start);
        EXPECT_EQ(PrinterSetup::printer().outputFormat(), QPrinter::PdfFormat);
        EXPECT_TRUE(driver.others.isEmpty());
    }
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(PrinterSetupDialog, MarginsThatCoverThePaperAreRefusedAndTheDialogStays)
{
    bool openAfterOk = false;
    SetupDriver driver([&](TPrinterSetupDialog *d) {
        // 110 + 100 is exactly the 210 mm width of A4 portrait, so nothing is left to print on;
        // across 297 mm the same margins leave 87.
        typeInto(d->LeftEdit, "110");
        typeInto(d->RightEdit, "100");
        QTest::mouseClick(d->OkBtn, Qt::LeftButton);
        // Recorded between the two clicks on OK, as the second one closes the dialog.
        openAfterOk = d->isVisible();
        // Turned, the paper is wide enough for them.
        QTest::mouseClick(d->LandscapeRadio, Qt::LeftButton);
        QTest::mouseClick(d->OkBtn, Qt::LeftButton);
    });
    EXPECT_TRUE(PrinterSetup::show(nullptr));
    EXPECT_TRUE(openAfterOk);
    // Exactly one message: the first OK is refused and the second adds nothing. Fatal, because the
    // first element is read next.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].text.startsWith("Die Ränder sind zu breit"))
        << messages[0].text.toStdString();
    const QPageLayout layout = PrinterSetup::printer().pageLayout();
    EXPECT_EQ(layout.orientation(), QPageLayout::Landscape);
    EXPECT_NEAR(layout.margins(QPageLayout::Millimeter).left(), 110, 0.01);
    EXPECT_NEAR(layout.margins(QPageLayout::Millimeter).right(), 100, 0.01);
}

TEST_F(PrinterSetupDialog, AnOddPageConfirmedUnchangedStaysToThePoint)
{
    QPrinter &p = PrinterSetup::printer();
    ASSERT_TRUE(p.setPageLayout(
        QPageLayout(QPageSize(QSizeF(400, 600), QPageSize::Point, QString(), QPageSize::ExactMatch),
                    QPageLayout::Landscape, QMarginsF(36, 18, 18, 36), QPageLayout::Point)));
    // The printer's own version of the page, in case it adjusted the layout when it was set.
    const QPageLayout odd = p.pageLayout();
    QString paper;
    SetupDriver driver([&](TPrinterSetupDialog *d) {
        paper = d->PaperCombo->currentText();
        // Return goes to the dialog itself, confirming it without touching a field.
        QTest::keyClick(d, Qt::Key_Return);
    });
    EXPECT_TRUE(PrinterSetup::show(nullptr));
    EXPECT_TRUE(paper.startsWith("Eigenes Format")) << paper.toStdString();
    // The 18 pt margins are 6.35 mm, which one decimal cannot show, so this fails if the page is
    // rebuilt from the displayed numbers.
    EXPECT_EQ(p.pageLayout(), odd);
}

} // namespace
