/*
 * Checks the rules that turn a spin edit's text into a number and back, without any widget. Tables
 * pair a type and a range with a locale: reading keeps a number outside the range and falls back
 * to the lower bound for text that is no number, while showing limits and rounds. The last test
 * chains both directions.
 */
#include "SpinValue.h"

#include <gtest/gtest.h>

namespace {

// German has the comma as its decimal sign and the point for groups, English the reverse, so
// "12.35" is a number in one and none in the other.
const QLocale german(QLocale::German, QLocale::Germany);
const QLocale english(QLocale::English, QLocale::UnitedStates);

// Bounds of 0 and 0 mean no range: nothing is limited, and unreadable text gives 0. The same last
// argument goes to decimal(), yet integer texts show no decimal places.
SpinValue integer(Extended min, Extended max)
{
    return SpinValue{SpinValue::Type::Integer, min, max, 2};
}

SpinValue decimal(Extended min, Extended max)
{
    return SpinValue{SpinValue::Type::Decimal, min, max, 2};
}

TEST(SpinValue, ReadsTextInTheUsersNumberFormat)
{
    const struct {
        SpinValue rules;
        QLocale locale;
        QString text;
        Extended want;
    } cases[] = {
        {decimal(1, 30000), german, "12,35", 12.35L},
        {decimal(1, 30000), english, "12.35", 12.35L},
        {decimal(1, 30000), german, "12.35", 1}, // no number in German: lower bound
        {decimal(1, 30000), german, "1.234", 1}, // group separators are not read
        {decimal(0, 0), german, "-7,5", -7.5L},
        {decimal(0, 0), german, "abc", 0}, // no range: 0
        {decimal(1, 30000), german, "", 1},
        {decimal(1, 30000), german, "50000", 50000}, // reading does not limit
        {decimal(1, 30000), german, " 42 ", 42},
        {integer(1, 30000), german, "150", 150},
        {integer(1, 30000), german, "12,5", 1}, // an integer control reads integers
        {integer(0, 100), german, "x", 0},
        {integer(0, 0), german, "-25", -25},
        {integer(0, 0), german, "99999999999999999999999", 0},
        {integer(1, 30000), german, "0", 0},
        {decimal(1, 30000), german, "1e400", 1}, // not finite: lower bound
    };
    for (const auto &c : cases) {
        // Both sides are narrowed to double, so a loss in the last extended digits would pass
        // here; the next test compares those exactly.
        EXPECT_DOUBLE_EQ(double(c.rules.read(c.text, c.locale)), double(c.want))
            << c.text.toStdString() << " in " << c.locale.name().toStdString();
    }
}

TEST(SpinValue, DecimalTextIsReadWithTheFullExtendedPrecision)
{
    // A double falls short of these three: ten times 12.35 read as a double rounds to 123.
    const struct {
        QLocale locale;
        QString text;
        Extended want;
    } cases[] = {
        {german, "12,35", 12.35L}, {english, "12.35", 12.35L},  {german, "0,35", 0.35L},
        {german, "1,15", 1.15L},   {german, "-1,15", -1.15L},   {english, "+1.15", 1.15L},
        {english, "1.15e2", 115},  {german, "1,15E-1", 0.115L},
    };
    for (const auto &c : cases) {
        const Extended got = decimal(0, 0).read(c.text, c.locale);
        EXPECT_EQ(got, c.want) << c.text.toStdString();
    }
    // Ten times 12.35 is the tie 123.5, whose even neighbour is 124.
    EXPECT_EQ(Numeric::roundEven(decimal(0, 0).read("12.35", english) * 10), 124);
}

TEST(SpinValue, ShowsSetValuesLimitedAndRounded)
{
    // The limit applies before the text is made: 123456 becomes 30000 and then "30000,00", as a
    // decimal control keeps its two places even for whole numbers.
    const struct {
        SpinValue rules;
        QLocale locale;
        Extended value;
        QString want;
    } cases[] = {
        {decimal(1, 30000), german, 12.3456L, "12,35"},
        {decimal(1, 30000), english, 12.3456L, "12.35"},
        {decimal(1, 30000), german, 123456, "30000,00"},
        {decimal(1, 30000), german, 0, "1,00"},
        {decimal(0, 0), german, -1234567.891L, "-1234567,89"}, // no group separators
        {integer(1, 30000), german, 12.5L, "12"},              // ties to even
        {integer(1, 30000), german, 13.5L, "14"},
        {integer(1, 30000), german, 0, "1"},
        {integer(1, 30000), german, 50000, "30000"},
        {integer(0, 100), german, -5, "0"},
        {integer(0, 0), german, -123456, "-123456"},
        {integer(0, 0), english, 1234567, "1234567"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.rules.show(c.value, c.locale), c.want) << double(c.value);
}

TEST(SpinValue, SetValueReadsBackRounded)
{
    const SpinValue rules = decimal(1, 30000);
    // 12.3456 becomes "12,35" and reads back as 12.35. Both calls must use one locale, since
    // read() expects the decimal sign that show() wrote.
    EXPECT_DOUBLE_EQ(double(rules.read(rules.show(12.3456L, german), german)), 12.35);
}

} // namespace
