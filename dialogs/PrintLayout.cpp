#include "PrintLayout.h"

#include "Numeric.h"

#include <algorithm>
#include <cmath>

namespace PrintLayout {

namespace {

// Far beyond any page, yet far from overflowing when sums and halves are formed.
constexpr long double kSaturation = 1e15L;

std::int64_t saturated(long double v)
{
    return Numeric::saturate<std::int64_t>(std::clamp(v, -kSaturation, kSaturation));
}

// (a * percent) / b * c / d in extended precision, rounded to double precision.
std::optional<double> linked(std::int64_t a, long double percent, std::int64_t b, std::int64_t c,
                             std::int64_t d)
{
    if (a <= 0 || b <= 0 || c <= 0 || d <= 0)
        return std::nullopt;
    const long double x = (static_cast<long double>(a) * percent) / b * c / d;
    return double(x);
}

} // namespace

Rect pageRect(std::int64_t boxW, std::int64_t boxH, std::int64_t pageW, std::int64_t pageH)
{
    if (boxW <= 0 || boxH <= 0 || pageW <= 0 || pageH <= 0)
        return {};
    Rect r;
    if (pageH < pageW) { // landscape
        r.w = boxW;
        r.h = boxW * pageH / pageW;
    } else { // portrait, and a square page
        r.h = boxH;
        r.w = boxH * pageW / pageH;
    }
    r.x = (boxW - r.w) / 2;
    r.y = (boxH - r.h) / 2;
    return r;
}

std::int64_t percentOf(std::int64_t extent, long double percent)
{
    // nearbyint rounds in the default mode: to nearest, ties to even.
    return saturated(std::nearbyint(static_cast<long double>(extent) * percent / 100));
}

Rect picturePlacement(const Rect &page, std::int64_t picW, std::int64_t picH, const Options &o)
{
    const std::int64_t w = page.w;
    const std::int64_t h = page.h;
    std::int64_t d = 0;
    std::int64_t c = 0;
    if (picW <= 0 || picH <= 0) {
        // No picture: nothing to size.
    } else if (!o.useFullPage) {
        d = percentOf(w, o.widthPercent);
        c = percentOf(h, o.heightPercent);
    } else if (!o.keepRatio) {
        d = w;
        c = h;
    } else if (h < w * picH / picW) { // the height fills the page
        d = h * picW / picH;
        c = h;
    } else { // the width fills the page, also when both do
        d = w;
        c = w * picH / picW;
    }
    if (!o.centred)
        return {page.x, page.y, d, c};
    return {page.x + (w - d) / 2, page.y + (h - c) / 2, d, c};
}

std::optional<double> heightForWidth(std::int64_t picW, std::int64_t picH, std::int64_t pageW,
                                     std::int64_t pageH, long double widthPercent)
{
    return linked(picH, widthPercent, picW, pageW, pageH);
}

std::optional<double> widthForHeight(std::int64_t picW, std::int64_t picH, std::int64_t pageW,
                                     std::int64_t pageH, long double heightPercent)
{
    return linked(picW, heightPercent, picH, pageH, pageW);
}

Rect visiblePart(const Rect &picture, std::int64_t pageW, std::int64_t pageH)
{
    if (picture.empty())
        return {};
    const std::int64_t left = std::max<std::int64_t>(picture.x, 0);
    const std::int64_t top = std::max<std::int64_t>(picture.y, 0);
    const std::int64_t right = std::min(picture.x + picture.w, pageW);
    const std::int64_t bottom = std::min(picture.y + picture.h, pageH);
    if (right <= left || bottom <= top)
        return {};
    return {left, top, right - left, bottom - top};
}

std::int64_t bandRows(std::int64_t width, std::int64_t budgetBytes)
{
    if (width <= 0 || budgetBytes <= 0)
        return 0;
    return budgetBytes / 4 / width;
}

} // namespace PrintLayout
