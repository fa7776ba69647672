// Tooltips: a spin edit composes its own from what it sets, its range and its step, and
// shows it over every part of itself; every control of every window that takes input
// carries one, in German.
#include "AboutBoxUnit.h"
#include "AssistentFUnit.h"
#include "ClippedPaintBox.h"
#include "CompareView.h"
#include "MainPanel.h"
#include "MainUnit.h"
#include "MainWindowFixture.h"
#include "MeterLink.h"
#include "PaintBox.h"
#include "PrintFUnit.h"
#include "RandFUnit.h"
#include "SpinEdit.h"
#include "Windows.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QHelpEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QToolTip>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The tooltip is built from up to four parts in a fixed order: the help text, the range in
// brackets, the note and the step. The range is left out when both bounds are 0, and the note when
// it is empty.
TEST(SpinEditHelp, NamesWhatTheRangeAndTheStepAndFollowsTheirChanges)
{
    const struct {
        const char *name;
        QLocale locale;
        Extended min, max, step;
        const char *note;
        const char *expected;
    } cases[] = {
        {"range", QLocale::c(), 1, 30000, 10, nullptr,
         "Zoom in Prozent (1 bis 30000). Pfeiltasten: um 10 ändern."},
        {"no range", QLocale::c(), 0, 0, 1, nullptr, "Zoom in Prozent. Pfeiltasten: um 1 ändern."},
        {"note between", QLocale::c(), 0, 100, 5, "Ein Satz dazu.",
         "Zoom in Prozent (0 bis 100). Ein Satz dazu. Pfeiltasten: um 5 ändern."},
        {"no group separators", QLocale(QLocale::German), 0, 100000, 1000, nullptr,
         "Zoom in Prozent (0 bis 100000). Pfeiltasten: um 1000 ändern."},
        {"decimals as the field shows them", QLocale(QLocale::German), -2.5, 2.5, 0.5, nullptr,
         "Zoom in Prozent (-2,5 bis 2,5). Pfeiltasten: um 0,5 ändern."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SpinEdit edit;
        // The numbers in the tooltip follow this locale: -2.5 reads "-2,5" in German, while 100000
        // still gets no group separator.
        edit.setLocale(c.locale);
        edit.setHelp(QStringLiteral("Zoom in Prozent"),
                     c.note ? QString::fromUtf8(c.note) : QString());
        // Set after the help: the tooltip follows.
        edit.setRange(c.min, c.max);
        // Comes last, so a tooltip built only in setHelp() or setRange() would still name the old
        // step.
        edit.setIncrement(c.step);
        EXPECT_EQ(edit.toolTip(), QString::fromUtf8(c.expected));
    }
}

// Checks that the control's own tooltip also appears over its child widgets, which are what
// receives the hover event. Here the help is set after the range and the step, the reverse of the
// order in the test above.
TEST(SpinEditHelp, ShowsOverTheFieldAndBothButtons)
{
    QWidget window;
    window.resize(200, 60);
    auto *edit = new SpinEdit(&window);
    edit->setGeometry(10, 10, 84, 21);
    edit->setRange(0, 100);
    edit->setIncrement(5);
    edit->setHelp(QStringLiteral("Transparenz in Prozent"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Taken from the control itself: the wording is covered by the test above, and this one
    // compares only what each part shows.
    const QString expected = edit->toolTip();
    // An empty text would make QToolTip show nothing, so the loop would have nothing to compare.
    ASSERT_FALSE(expected.isEmpty());

    // The field and the buttons cover the control whole: the pointer rests on one of them.
    for (const char *part : {"edit", "up", "down"}) {
        SCOPED_TRACE(part);
        auto *w = edit->findChild<QWidget *>(part);
        ASSERT_NE(w, nullptr);
        QToolTip::hideText();
        const QPoint at = w->rect().center();
        // A help event carries the position twice, within the widget and on the screen, and the
        // two must name the same point.
        QHelpEvent hover(QEvent::ToolTip, at, w->mapToGlobal(at));
        // Sent directly, the event is handled before the next line runs, with no wait for the
        // usual hover delay.
        QApplication::sendEvent(w, &hover);
        EXPECT_TRUE(QToolTip::isVisible());
        EXPECT_EQ(QToolTip::text(), expected);
    }
    QToolTip::hideText();
}

// A text as a German tooltip reads: a sentence or more, none of it English.
::testing::AssertionResult readsAsGermanTip(const QString &tip)
{
    // Must come first: front() below needs a string with at least one character.
    if (tip.isEmpty())
        return ::testing::AssertionFailure() << "no tooltip";
    if (!tip.front().isUpper() || !tip.endsWith(QLatin1Char('.')))
        return ::testing::AssertionFailure() << "not a sentence: " << tip.toStdString();
    // Compared with whole lower-case words, so "to" does not object to "Foto". A word that German
    // shares with English must stay out of this list, or a correct tooltip would fail.
    static const QStringList english = {"the",   "and",     "of",    "with",  "click",
                                        "open",  "save",    "print", "image", "picture",
                                        "value", "shift",   "angle", "width", "height",
                                        "page",  "preview", "close", "to",    "set"};
    const QStringList words =
        tip.toLower().split(QRegularExpression(QStringLiteral("\\W+")), Qt::SkipEmptyParts);
    for (const QString &w : words)
        if (english.contains(w))
            return ::testing::AssertionFailure()
                   << "English \"" << w.toStdString() << "\" in: " << tip.toStdString();
    return ::testing::AssertionSuccess();
}

// Writes a number as the tooltips do for whole values: 30000 gives "30000", with no decimals,
// exponent or group separator. A fraction gets a point, so 0.5 would not match a tooltip that
// shows "0,5".
QString plain(Extended v)
{
    return QString::number(double(v), 'g', 15);
}

// The casts also accept derived classes, so QAbstractButton covers check boxes and tool buttons. A
// new kind of input widget that derives from none of these must be added here, or the walk passes
// over it without checking its tooltip.
bool takesInput(const QWidget *w)
{
    return qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QAbstractSpinBox *>(w) ||
           qobject_cast<const SpinEdit *>(w) || qobject_cast<const QScrollBar *>(w) ||
           qobject_cast<const QLineEdit *>(w) || qobject_cast<const QComboBox *>(w) ||
           qobject_cast<const QAbstractScrollArea *>(w) || qobject_cast<const PaintBox *>(w) ||
           qobject_cast<const ClippedPaintBox *>(w);
}

// The window's controls that take input, down through its panels and group boxes but not
// into windows of their own (the main window's dialogs and file dialogs).
void collectControls(QWidget *parent, QList<QWidget *> &out)
{
    // Only direct children, with the recursion done by hand: a search through all levels would
    // also return the controls inside a nested window, which the check below has to cut off as a
    // whole.
    for (QWidget *child : parent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (child->isWindow())
            continue;
        if (takesInput(child))
            out << child;
        // Goes on into controls already collected as well, so the up and down buttons inside a
        // SpinEdit need a tooltip of their own.
        collectControls(child, out);
    }
}

// Adds the program's other windows to the main window fixture, because the walk below visits the
// dialogs too. The base setup runs first.
class WindowToolTips : public MainWindow {
protected:
    void SetUp() override
    {
        MainWindow::SetUp();
        Windows::create();
    }
};

// Walks each window in the table and holds every control it finds to the same standard: a German
// sentence, and for a SpinEdit also its current range and step. Expectations are not fatal, so one
// run lists all the controls that fall short.
TEST_F(WindowToolTips, EveryControlThatTakesInputSaysWhatItDoes)
{
    const struct {
        const char *name;
        // The form pointer is read when the loop calls the function, not when the table is built,
        // and the differing form types all convert to QWidget here.
        std::function<QWidget *()> window;
        // Named controls the walk must meet, so that it cannot pass by finding nothing.
        QStringList named;
    } windows[] = {
        {"main window", [] { return MainForm; }, {"OpenPictureBtn",
                                                  "Bild2OffnenBtn",
                                                  "OverlapBtn",
                                                  "BildSpeichernBtn",
                                                  "PrinterSetupBtn",
                                                  "PrintBtn",
                                                  "AboutBtn",
                                                  "OverLapBtn2",
                                                  "zoomed",
                                                  "Zoomed2",
                                                  "TransEd",
                                                  "StauchYEd",
                                                  "MilliSekEd",
                                                  "XmoveEd",
                                                  "YMoveEd",
                                                  "WinkelEd",
                                                  "EinAusblendenCheck",
                                                  "ScrollBar1",
                                                  "ScrollBar2",
                                                  "PaintBox1"}},
        {"landmark picking", [] { return AssistentForm; }, {"zoomed", "ScrollBox1", "PaintBox1"}},
        {"print layout",
         [] { return PrintForm; },
         {"PrintPaintBox", "UseFullCheck", "UserdefCheck", "BreitEdit", "HochEdit", "SverhCheck",
          "ZentrCheck", "OkBitBtn1", "PrintSetupBtn", "CancelBitBtn2"}},
        {"output margins",
         [] { return RandForm; },
         {"RandLEd", "RandOEd", "RandREd", "RandUEd", "BitBtn1"}},
        {"information", [] { return AboutBox; }, {"BitBtnXP1", "BitBtn1"}},
    };
    for (const auto &w : windows) {
        SCOPED_TRACE(w.name);
        QList<QWidget *> controls;
        collectControls(w.window(), controls);
        QStringList met;
        for (QWidget *control : controls) {
            const QString name = control->objectName();
            met << name;
            // Lasts for one pass of the loop and puts the control's name and class into each
            // failure message; the class helps where a control has no name.
            SCOPED_TRACE(QStringLiteral("%1 (%2)")
                             .arg(name, control->metaObject()->className())
                             .toStdString());
            EXPECT_TRUE(readsAsGermanTip(control->toolTip()));
            const auto *spin = qobject_cast<SpinEdit *>(control);
            if (!spin)
                continue;
            const QString tip = spin->toolTip();
            // The bounds come from the control's rules, so a range changed in a form needs no
            // change here. For 1 and 30000 the tooltip must contain "1 bis 30000"; without a range
            // nothing is asked.
            if (spin->rules().hasRange()) {
                const QString range = plain(spin->rules().minValue) + QStringLiteral(" bis ") +
                                      plain(spin->rules().maxValue);
                EXPECT_TRUE(tip.contains(range)) << tip.toStdString();
            }
            // The whole sentence with its full stop is searched for: a step of 1 gives "um 1
            // ändern.", which a tooltip saying "um 10 ändern." does not contain.
            const QString keys =
                QStringLiteral("Pfeiltasten: um %1 ändern.").arg(plain(spin->increment()));
            EXPECT_TRUE(tip.contains(keys)) << tip.toStdString();
        }
        // Checked after the walk, in one direction only: a missing name fails, while further
        // controls are welcome. A control renamed in a form must be renamed in the table too.
        for (const QString &name : w.named)
            EXPECT_TRUE(met.contains(name)) << name.toStdString();
    }
}

// Pins the full wording of three controls, where the walk above checks only its form. The first
// has a range; the other two have none, so no brackets appear and the step follows the help text
// directly.
TEST_F(WindowToolTips, MainWindowSpinEditsSpeakAsDesigned)
{
    const struct {
        SpinEdit *edit;
        const char *tip;
    } cases[] = {
        {MainForm->Panel1->zoomed,
         "Globaler Zoom beider Bilder in Prozent (1 bis 30000). Pfeiltasten: um 10 ändern."},
        {MainForm->Panel1->WinkelEd, "Drehung von Bild 2 in Grad, positiv gegen den Uhrzeigersinn. "
                                     "Pfeiltasten: um 1 ändern."},
        {MainForm->Panel1->XmoveEd,
         "Verschiebung von Bild 2 nach rechts, in Pixeln von Bild 1 bei 100 %. "
         "Pfeiltasten: um 1 ändern."},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.edit->toolTip(), QString::fromUtf8(c.tip));
        // The line edit must hold the same text itself, since it lies over the control and is what
        // the pointer meets.
        EXPECT_EQ(c.edit->lineEdit()->toolTip(), QString::fromUtf8(c.tip));
    }
}

} // namespace
