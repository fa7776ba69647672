#include "SpinValue.h"

#include <cfenv>
#include <cmath>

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
        const double v = l.toDouble(t, &ok);
        if (ok && std::isfinite(v))
            return Extended(v);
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
    return l.toString(double(v), 'f', decimals);
}
