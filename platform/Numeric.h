// Arithmetic shared by every layer: the floating-point type in which the controls hold
// their values, and conversions that saturate at the limits of the target type instead of
// overflowing.
#pragma once

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <utility>

// Control values carry a 64-bit mantissa where the platform has it.
using Extended = long double;

namespace Numeric {

// `v` limited to the range of `To`; a fraction is dropped, NaN gives 0.
template <std::integral To, class From> constexpr To saturate(From v)
{
    using Limits = std::numeric_limits<To>;
    if constexpr (std::floating_point<From>) {
        if (std::isnan(v))
            return 0;
        if (v >= From(Limits::max()))
            return Limits::max();
        if (v <= From(Limits::min()))
            return Limits::min();
        return To(v);
    } else {
        if (std::cmp_greater(v, Limits::max()))
            return Limits::max();
        if (std::cmp_less(v, Limits::min()))
            return Limits::min();
        return To(v);
    }
}

// Whether the integer `v` is a value of `To`.
template <std::integral To, std::integral From> constexpr bool fits(From v)
{
    return std::in_range<To>(v);
}

// The nearest integer, ties to the even one (the default rounding mode), saturating.
template <std::integral To = std::int64_t> To roundEven(Extended v)
{
    return saturate<To>(std::nearbyint(v));
}

// The fraction dropped toward zero, saturating.
template <std::integral To = std::int64_t> To truncate(Extended v)
{
    return saturate<To>(std::trunc(v));
}

} // namespace Numeric
