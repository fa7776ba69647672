// The rules of a spin edit's value, apart from the widget: how its text reads as a
// number, how a value is limited to the range and how it is shown.
#pragma once

#include "Numeric.h"

#include <QLocale>
#include <QString>

struct SpinValue {
    enum class Type { Integer, Decimal };

    Type type = Type::Integer;
    // Both bounds 0 means no range: values are not limited.
    Extended minValue = 0;
    Extended maxValue = 0;
    int decimals = 2;
    // Decimal controls: trailing zeros beyond this many decimals are left out of the text
    // (the decimal point too when none is left); -1 shows all `decimals`.
    int leastDecimals = -1;

    bool hasRange() const { return !(minValue == 0 && maxValue == 0); }
    // The value text that does not read as a number stands for: the lower bound (rounded
    // for integer controls), 0 without a range.
    Extended lowerBound() const;
    // Reads text in the given number format: an integer control an integer, a decimal
    // control a decimal number; anything else reads as the lower bound.
    Extended read(const QString &text, const QLocale &locale) const;
    Extended limit(Extended value) const;
    // The text for a value set into the control: limited, then the rounded integer (ties
    // to even) or fixed notation with the control's decimals, without group separators
    // and without the trailing zeros beyond leastDecimals.
    QString show(Extended value, const QLocale &locale) const;
    // The value a control keeps once `value` is set into it: limited, then rounded to what
    // it shows (the same in every number format).
    Extended held(Extended value) const;
};
