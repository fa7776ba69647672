#include "SpinValue.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <string>

namespace {

QLocale plain(QLocale locale)
{
    // Group separators are neither written nor accepted: "1.234" is no number in a German
    // locale, and "1,234" none in an English one.
    locale.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    return locale;
}

Extended roundHalfEven(Extended v)
{
    return std::nearbyint(v); // the default rounding mode: to nearest, ties to even
}

// Text that the locale reads as a finite decimal number, read again with the full
// precision of Extended: the locale itself reads only a double, and "12.35" as a double
// lies below 12.35, so that ten times it rounds to 123 instead of 124.
std::optional<Extended> readDecimal(const QString &text, const QLocale &locale)
{
    bool ok = false;
    const double approximate = locale.toDouble(text, &ok);
    if (!ok || !std::isfinite(approximate))
        return std::nullopt;
    // The locale's characters in the plain form that from_chars reads.
    std::string plainText;
    for (const QChar c : text) {
        const QString one(c);
        if (c.isDigit())
            plainText += char('0' + c.digitValue());
        else if (one == locale.decimalPoint())
            plainText += '.';
        else if (one == locale.negativeSign())
            plainText += '-';
        else if (one == locale.positiveSign())
            continue;
        else if (one.compare(locale.exponential(), Qt::CaseInsensitive) == 0)
            plainText += 'e';
        else
            return Extended(approximate); // a form the mapping does not know
    }
    Extended exact = 0;
    const char *end = plainText.data() + plainText.size();
    const auto [stop, error] = std::from_chars(plainText.data(), end, exact);
    if (error != std::errc() || stop != end || !std::isfinite(exact))
        return Extended(approximate);
    return exact;
}

} // namespace

Extended SpinValue::lowerBound() const
{
    if (!hasRange())
        return 0;
    return type == Type::Integer ? roundHalfEven(minValue) : minValue;
}

Extended SpinValue::read(const QString &text, const QLocale &locale) const
{
    const QLocale l = plain(locale);
    const QString t = text.trimmed();
    bool ok = false;
    if (type == Type::Integer) {
        const qlonglong v = l.toLongLong(t, &ok);
        if (ok)
            return Extended(v);
    } else {
        if (const std::optional<Extended> v = readDecimal(t, l))
            return *v;
    }
    return lowerBound();
}

Extended SpinValue::limit(Extended value) const
{
    if (std::isnan(value))
        return lowerBound();
    if (!hasRange())
        return value;
    if (value < minValue)
        return minValue;
    if (value > maxValue)
        return maxValue;
    return value;
}

QString SpinValue::show(Extended value, const QLocale &locale) const
{
    const Extended v = limit(value);
    const QLocale l = plain(locale);
    if (type == Type::Integer)
        return l.toString(double(roundHalfEven(v)), 'f', 0);
    QString text = l.toString(double(v), 'f', decimals);
    if (leastDecimals >= 0 && leastDecimals < decimals) {
        const QString zero = l.zeroDigit();
        int drop = 0;
        while (drop < decimals - leastDecimals && text.endsWith(zero))
            text.chop(zero.size()), ++drop;
        if (drop == decimals)
            text.chop(l.decimalPoint().size());
    }
    return text;
}

Extended SpinValue::held(Extended value) const
{
    const QLocale c = QLocale::c();
    return read(show(value, c), c);
}
