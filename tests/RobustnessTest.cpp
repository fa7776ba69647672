// Random text typed into every spin edit of every window, every spin button stepped, the
// scroll bars driven to their ends and blinking switched on and off, the view rendered
// after each step: nothing crashes, no message box appears that the values do not
// justify, and the view is always rendered at its size. The text comes from a fixed
// seed, so a failure repeats.
#include "AssistentFUnit.h"
#include "ClippedPaintBox.h"
#include "CompareView.h"
#include "MainPanel.h"
#include "MainUnit.h"
#include "MainWindowFixture.h"
#include "MeterLink.h"
#include "OverlayGeometry.h"
#include "OverlayRenderer.h"
#include "PaintBox.h"
#include "PrintFUnit.h"
#include "PrinterSetup.h"
#include "RandFUnit.h"
#include "SpinEdit.h"
#include "Windows.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

constexpr unsigned kSeed = 8;

// Text a user might type or paste: numbers far beyond every range and the 64-bit
// integers, tiny ones, signs, letters, German and English decimal separators, words for
// infinity and not-a-number, blanks and nothing at all.
class RandomText {
public:
    explicit RandomText(unsigned seed) : m_random(seed) {}

    QString next()
    {
        static const char *const tokens[] = {"1e308",
                                             "-1e308",
                                             "1e4932",
                                             "1e-320",
                                             "99999999999999999999",
                                             "-99999999999999999999",
                                             "9223372036854775807",
                                             "-9223372036854775808",
                                             "2147483648",
                                             "-2147483649",
                                             "30000",
                                             "30001",
                                             "0",
                                             "-0",
                                             "1",
                                             "-1",
                                             "0.001",
                                             "12,5",
                                             "12.5",
                                             "1.234,56",
                                             "1,234.56",
                                             "+7",
                                             "--3",
                                             "nan",
                                             "NaN",
                                             "inf",
                                             "-inf",
                                             "Infinity",
                                             "",
                                             " ",
                                             "  42  ",
                                             "abc",
                                             "12abc",
                                             "0x1F",
                                             "1e",
                                             "e5",
                                             ",",
                                             ".",
                                             "-",
                                             "+",
                                             "äöü",
                                             "1 000"};
        static const QString alphabet = QStringLiteral("0123456789+-.,eE aäinf");
        const int kind = pick(10);
        if (kind < 5)
            return QString::fromUtf8(tokens[pick(std::size(tokens))]);
        if (kind < 8)
            return QString::fromUtf8(tokens[pick(std::size(tokens))]) +
                   QString::fromUtf8(tokens[pick(std::size(tokens))]);
        QString s;
        for (int n = 1 + pick(8); n > 0; --n)
            s += alphabet[pick(int(alphabet.size()))];
        return s;
    }
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }

private:
    std::mt19937 m_random;
};

QToolButton *button(SpinEdit *e, const char *name)
{
    return e->findChild<QToolButton *>(QLatin1String(name));
}

// The windows started with both start pictures, the printer printing to PDF.
class Robustness : public MainWindow {
protected:
    void SetUp() override
    {
        MainWindow::SetUp();
        writeStartPicture("bild1.jpg", 300, 200, Qt::blue);
        writeStartPicture("bild2.jpg", 120, 90, Qt::red);
        QPrinter &p = PrinterSetup::printer();
        savedFormat = p.outputFormat();
        p.setOutputFormat(QPrinter::PdfFormat);
        start();
        ASSERT_TRUE(messages.isEmpty());
    }
    void TearDown() override
    {
        MainWindow::TearDown();
        PrinterSetup::printer().setOutputFormat(savedFormat);
    }

    QList<SpinEdit *> mainEdits() const
    {
        return {MainForm->Panel1->zoomed,     MainForm->Panel1->Zoomed2,
                MainForm->Panel1->TransEd,    MainForm->Panel1->StauchYEd,
                MainForm->Panel1->MilliSekEd, MainForm->Panel1->XmoveEd,
                MainForm->Panel1->YMoveEd,    MainForm->Panel1->WinkelEd};
    }

    static QString state()
    {
        QStringList s;
        for (SpinEdit *e :
             {MainForm->Panel1->zoomed, MainForm->Panel1->Zoomed2, MainForm->Panel1->TransEd,
              MainForm->Panel1->StauchYEd, MainForm->Panel1->XmoveEd, MainForm->Panel1->YMoveEd,
              MainForm->Panel1->WinkelEd})
            s << e->objectName() + "=" + e->text();
        s << QStringLiteral("scroll=%1,%2")
                 .arg(MainForm->ScrollBar1->value())
                 .arg(MainForm->ScrollBar2->value());
        return s.join(' ');
    }

    // After a change of a rendering control: the view rendered anew, at the view's size,
    // and the paint surface shows it.
    void expectRendered(int rendersBefore, bool changed, const QString &what)
    {
        SCOPED_TRACE((what + " with " + state()).toStdString());
        if (changed) {
            EXPECT_GT(MainForm->renderCount(), rendersBefore);
        }
        EXPECT_FALSE(MainForm->paintforexport);
        ASSERT_EQ(MainForm->bit.size(), MainForm->PaintBox1->size());
        EXPECT_EQ(MainForm->PaintBox1->canvas(),
                  MainForm->bit.convertToFormat(MainForm->PaintBox1->canvas().format()));
        expectNoMessages();
    }

    void expectNoMessages()
    {
        for (const Message &m : messages)
            ADD_FAILURE() << "message box: " << m.text.toStdString() << " with "
                          << state().toStdString();
        messages.clear();
    }

    // Rounds of typing into every spin edit of the main window and stepping it, keys on
    // both scroll bars, blinking now and then; then the scroll bars into every corner.
    void typeStepAndScroll()
    {
        const QList<SpinEdit *> edits = mainEdits();
        for (int round = 0; round < 40; ++round) {
            for (SpinEdit *e : edits) {
                const bool renders = e != MainForm->Panel1->MilliSekEd;
                const QString text = random.next();
                const QString before = e->text();
                int renderCount = MainForm->renderCount();
                typeInto(e, text);
                expectRendered(renderCount, renders && e->text() != before,
                               "typing '" + text + "' into " + e->objectName());

                // The spin buttons step from whatever was typed.
                for (const char *name : {"up", "down"}) {
                    for (int n = random.pick(3); n > 0; --n) {
                        const QString stepped = e->text();
                        renderCount = MainForm->renderCount();
                        QTest::mouseClick(button(e, name), Qt::LeftButton);
                        expectRendered(renderCount, renders && e->text() != stepped,
                                       QString("stepping ") + name + " " + e->objectName());
                    }
                }
            }

            for (QScrollBar *bar : {MainForm->ScrollBar1, MainForm->ScrollBar2}) {
                static const Qt::Key keys[] = {Qt::Key_End, Qt::Key_Home, Qt::Key_PageUp,
                                               Qt::Key_PageDown};
                const Qt::Key key = keys[random.pick(4)];
                const int value = bar->value();
                const int renderCount = MainForm->renderCount();
                QTest::keyClick(bar, key);
                expectRendered(renderCount, bar->value() != value,
                               "key " + QString::number(key, 16) + " on " + bar->objectName());
            }
            // The pictures with a view's room each way: picture 1 starts at 0.
            for (QScrollBar *bar : {MainForm->ScrollBar1, MainForm->ScrollBar2}) {
                EXPECT_LE(bar->minimum(), -bar->pageStep());
                EXPECT_GE(bar->maximum(), 0);
                EXPECT_TRUE(bar->value() >= bar->minimum() && bar->value() <= bar->maximum());
            }

            // Blinking at whatever interval was typed last, for a few ticks.
            if (round % 3 == 2) {
                QTest::mouseClick(MainForm->Panel1->EinAusblendenCheck, Qt::LeftButton);
                const int renderCount = MainForm->renderCount();
                QTest::qWait(30);
                if (MainForm->Timer1->isActive() && MainForm->Timer1->interval() <= 10) {
                    EXPECT_GT(MainForm->renderCount(), renderCount);
                }
                expectRendered(renderCount, false, "blinking");
            }
        }
        MainForm->Panel1->EinAusblendenCheck->setChecked(false);
        MainForm->EinAusblendenCheckClick(MainForm->Panel1->EinAusblendenCheck);

        // Every scroll bar end, in each corner of the range, and beyond.
        for (int x : {-100000, 100000})
            for (int y : {-100000, 100000}) {
                const int renderCount = MainForm->renderCount();
                const QPoint before(MainForm->ScrollBar1->value(), MainForm->ScrollBar2->value());
                MainForm->ScrollBar1->setValue(x);
                MainForm->ScrollBar2->setValue(y);
                const QPoint after(MainForm->ScrollBar1->value(), MainForm->ScrollBar2->value());
                EXPECT_EQ(after, MainForm->state->scroll());
                expectRendered(renderCount, after != before, "scroll bars at their ends");
            }
    }

    QPrinter::OutputFormat savedFormat = QPrinter::PdfFormat;
    RandomText random{kSeed};
};

TEST_F(Robustness, MainWindowTakesAnyTypedTextStepAndScrolling)
{
    typeStepAndScroll();
}

// The same in a German number format, where the comma separates the decimals.
class RobustnessGerman : public Robustness {
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        Robustness::SetUp();
    }
    void TearDown() override
    {
        Robustness::TearDown();
        QLocale::setDefault(saved);
    }
    QLocale saved;
};

TEST_F(RobustnessGerman, MainWindowTakesAnyTypedTextStepAndScrolling)
{
    ASSERT_EQ(MainForm->Panel1->Zoomed2->text(), "100,00");
    typeStepAndScroll();
}

// The extremes together: the unlimited shifts and angle at their ends, then each limited
// control typed far beyond its range while it keeps the focus.
TEST_F(Robustness, ExtremesTogetherStillRender)
{
    for (const char *angle : {"1e308", "-1e308", "90", "1e19"}) {
        typeInto(MainForm->Panel1->WinkelEd, angle);
        typeInto(MainForm->Panel1->XmoveEd, "9223372036854775807");
        typeInto(MainForm->Panel1->YMoveEd, "-9223372036854775808");
        for (SpinEdit *e : {MainForm->Panel1->zoomed, MainForm->Panel1->Zoomed2,
                            MainForm->Panel1->StauchYEd, MainForm->Panel1->TransEd}) {
            for (const char *text : {"1e308", "-1e308", "0", "9223372036854775807", "-1"}) {
                const int renderCount = MainForm->renderCount();
                typeInto(e, text);
                expectRendered(renderCount, true,
                               QString("typing ") + text + " into " + e->objectName());
            }
            MainForm->Panel1->WinkelEd->setFocus(); // limits the control again
        }
    }
}

// Saving through the margins dialog with typed margins: the only message that may appear
// is the refusal of an export composite beyond the limit, and only when it is that large.
TEST_F(Robustness, ExportWithTypedMarginsIsRenderedOrRefusedAsTooLarge)
{
    const QList<SpinEdit *> margins = {RandForm->RandLEd, RandForm->RandOEd, RandForm->RandREd,
                                       RandForm->RandUEd};
    int refused = 0, offered = 0;
    for (int round = 0; round < 8; ++round) {
        // The main window is active again after the dialogs of the round before.
        MainForm->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(MainForm));
        for (SpinEdit *e : mainEdits())
            typeInto(e, random.next());
        const QStringList marginTexts = {random.next(), random.next(), random.next(),
                                         random.next()};
        const bool large = round % 2 == 0;

        // Drives the modal dialogs: types the margins and confirms; cancels the save dialog.
        bool marginsShown = false, saveShown = false;
        QTimer driver;
        driver.setInterval(10);
        QObject::connect(&driver, &QTimer::timeout, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            if (modal == RandForm && !marginsShown) {
                marginsShown = true;
                // Every other round the left and top margins make the export too large.
                for (int i = 0; i < 4; ++i)
                    typeInto(margins[i],
                             large && i < 2 ? QStringLiteral("100000") : marginTexts[i]);
                for (SpinEdit *e : margins)
                    QTest::mouseClick(button(e, random.pick(2) ? "up" : "down"), Qt::LeftButton);
                QTest::mouseClick(RandForm->BitBtn1, Qt::LeftButton);
            } else if (modal == MainForm->SaveDialog1 && !saveShown) {
                saveShown = true;
                MainForm->SaveDialog1->reject();
            }
        });
        driver.start();
        messages.clear();
        QTest::mouseClick(MainForm->Panel1->BildSpeichernBtn, Qt::LeftButton);
        driver.stop();
        ASSERT_TRUE(marginsShown);

        // What the export composite measures with the values the render read.
        const Extended z = MainForm->Panel1->zoomed->value();
        const Extended w = std::trunc(RandForm->RandLEd->value()) +
                           std::trunc(RandForm->RandREd->value()) +
                           Overlay::Round(z * MainForm->di.width() / 100);
        const Extended h = std::trunc(RandForm->RandOEd->value()) +
                           std::trunc(RandForm->RandUEd->value()) +
                           Overlay::Round(z * MainForm->di.height() / 100);
        const bool tooLarge = w * h > Overlay::kMaxCompositePixels;
        SCOPED_TRACE(QStringLiteral("export of %1 x %2 with %3")
                         .arg(double(w))
                         .arg(double(h))
                         .arg(state())
                         .toStdString());
        if (tooLarge) {
            ASSERT_EQ(messages.size(), 1);
            EXPECT_TRUE(messages[0].text.contains(QStringLiteral("zu groß")));
            messages.clear();
            EXPECT_FALSE(saveShown);
            ++refused;
        } else {
            EXPECT_TRUE(saveShown);
            ++offered;
        }
        expectRendered(0, true, "back from saving");
    }
    // Both ways were taken.
    EXPECT_GT(refused, 0);
    EXPECT_GT(offered, 0);
}

// The landmark picking dialog and the print layout dialog, shown as their callers show
// them but not modally, so that the test can type into them.
TEST_F(Robustness, PickingAndPrintLayoutDialogsTakeAnyTypedText)
{
    AssistentForm->mode = 0;
    AssistentForm->di = &MainForm->di;
    AssistentForm->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(AssistentForm));
    for (int round = 0; round < 40; ++round) {
        const QString text = random.next();
        typeInto(AssistentForm->zoomed, text);
        for (int n = random.pick(3); n > 0; --n)
            QTest::mouseClick(button(AssistentForm->zoomed, random.pick(2) ? "up" : "down"),
                              Qt::LeftButton);
        AssistentForm->ScrollBox1->viewport()->repaint();
        EXPECT_EQ(AssistentForm->mode, 0) << text.toStdString();
        expectNoMessages();
    }
    AssistentForm->close();

    PrintForm->di = &MainForm->di;
    PrintForm->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(PrintForm));
    for (int round = 0; round < 40; ++round) {
        if (round % 10 == 0)
            QTest::mouseClick(round % 20 ? PrintForm->UseFullCheck : PrintForm->UserdefCheck,
                              Qt::LeftButton);
        if (round % 7 == 0)
            QTest::mouseClick(PrintForm->SverhCheck, Qt::LeftButton);
        if (round % 5 == 0)
            QTest::mouseClick(PrintForm->ZentrCheck, Qt::LeftButton);
        for (SpinEdit *e : {PrintForm->BreitEdit, PrintForm->HochEdit}) {
            const QString text = random.next();
            const int previews = PrintForm->previewCount;
            typeInto(e, text);
            for (int n = random.pick(3); n > 0; --n)
                QTest::mouseClick(button(e, random.pick(2) ? "up" : "down"), Qt::LeftButton);
            PrintForm->PrintPaintBox->repaint();
            EXPECT_GT(PrintForm->previewCount, previews) << text.toStdString();
            EXPECT_FALSE(PrintForm->inedit);
            expectNoMessages();
        }
    }
    PrintForm->reject();
    // Both percentages were limited when they lost the focus.
    for (SpinEdit *e : {PrintForm->BreitEdit, PrintForm->HochEdit}) {
        const int v = e->text().toInt();
        EXPECT_TRUE(v >= 1 && v <= 100) << e->text().toStdString();
    }
}

} // namespace
