/*
 * Drives spin edits through key, mouse and focus events and checks the text, the value and the
 * change signals that follow. The fixture puts two controls in one shown window: one is edited
 * while the other takes the focus, which is the moment a typed value gets limited. Signal spies
 * are created after the setup, so the fixture's own setValue() is not counted.
 */
#include "SpinEdit.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

class SpinEditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(300, 100);
        zoom = new SpinEdit(&window);
        zoom->setGeometry(10, 10, 84, 21);
        zoom->setRange(1, 30000);
        zoom->setIncrement(10);
        zoom->setValue(100);
        other = new SpinEdit(&window);
        other->setGeometry(10, 40, 84, 21);
        window.show();
        // Focus and key events need a window that is on screen; if it does not appear, this fatal
        // assertion keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Selecting all makes the first key replace the old text: "150" typed over "100" starts again
    // at "1" and does not append to the old digits.
    void typeInto(SpinEdit *e, const QString &text)
    {
        e->setFocus();
        e->lineEdit()->selectAll();
        QTest::keyClicks(e->lineEdit(), text);
    }

    QWidget window;
    SpinEdit *zoom = nullptr;
    SpinEdit *other = nullptr;
};

TEST_F(SpinEditTest, EveryKeystrokeRaisesAChange)
{
    QSignalSpy changes(zoom, &SpinEdit::changed);
    typeInto(zoom, "150");
    EXPECT_EQ(changes.count(), 3); // "1", "15", "150"
    EXPECT_EQ(zoom->text(), "150");
}

TEST_F(SpinEditTest, TypedValueIsUnlimitedUntilTheFocusLeaves)
{
    typeInto(zoom, "50000");
    EXPECT_DOUBLE_EQ(double(zoom->value()), 50000);
    // Starts after the typing, so the one change counted is the limiting from 50000 to 30000 when
    // the focus leaves.
    QSignalSpy changes(zoom, &SpinEdit::changed);
    other->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(zoom->text(), "30000");
    EXPECT_EQ(changes.count(), 1);

    typeInto(zoom, "0");
    EXPECT_DOUBLE_EQ(double(zoom->value()), 0);
    other->setFocus();
    EXPECT_EQ(zoom->text(), "1");

    typeInto(zoom, "abc");
    EXPECT_DOUBLE_EQ(double(zoom->value()), 1); // no number reads as the lower bound
}

TEST_F(SpinEditTest, ArrowKeysAndButtonsStepWithinTheRange)
{
    zoom->setFocus();
    QTest::keyClick(zoom->lineEdit(), Qt::Key_Up);
    EXPECT_EQ(zoom->text(), "110");
    QTest::keyClick(zoom->lineEdit(), Qt::Key_Down);
    QTest::keyClick(zoom->lineEdit(), Qt::Key_Down);
    EXPECT_EQ(zoom->text(), "90");

    auto *up = zoom->findChild<QToolButton *>("up");
    auto *down = zoom->findChild<QToolButton *>("down");
    ASSERT_TRUE(up && down);
    QTest::mouseClick(up, Qt::LeftButton);
    EXPECT_EQ(zoom->text(), "100");
    // A full step would lead to 30005 here and to -5 from 5 below; the step then ends on the
    // bound.
    zoom->setValue(29995);
    QTest::mouseClick(up, Qt::LeftButton);
    EXPECT_EQ(zoom->text(), "30000");
    zoom->setValue(5);
    QTest::mouseClick(down, Qt::LeftButton);
    EXPECT_EQ(zoom->text(), "1");
}

TEST_F(SpinEditTest, SettingTheSameTextRaisesNoChange)
{
    QSignalSpy changes(zoom, &SpinEdit::changed);
    zoom->setValue(100);
    // 100.2 shows as "100", the text already there: the signal follows the text, not the number
    // passed in.
    zoom->setValue(100.2L);
    EXPECT_EQ(changes.count(), 0);
    zoom->setValue(101);
    EXPECT_EQ(changes.count(), 1);
}

TEST_F(SpinEditTest, DecimalControlInAGermanLocale)
{
    other->setLocale(QLocale(QLocale::German, QLocale::Germany));
    other->setValueType(SpinValue::Type::Decimal);
    other->setRange(1, 30000);
    other->setValue(12.3456L);
    EXPECT_EQ(other->text(), "12,35");
    // The value comes back from the text, so the digits beyond "12,35" are gone.
    EXPECT_DOUBLE_EQ(double(other->value()), 12.35);
    typeInto(other, "7,25");
    EXPECT_DOUBLE_EQ(double(other->value()), 7.25);
    zoom->setFocus();
    EXPECT_EQ(other->text(), "7,25");
}

} // namespace
