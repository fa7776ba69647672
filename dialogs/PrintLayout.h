// Arithmetic of the print layout, apart from the widgets: where the page lies in the
// preview, where the picture lies on the page, the percentage links that keep the
// picture's ratio, and the bands in which a page is printed. The same placement serves
// the preview (a page scaled into the preview box) and the printer (the page itself, in
// printer pixels). Products are formed in 64 bits, so printer pages and large pictures
// never overflow.
#pragma once

#include <cstdint>
#include <optional>

namespace PrintLayout {

struct Rect {
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t w = 0;
    std::int64_t h = 0;
    bool empty() const { return w <= 0 || h <= 0; }
    bool operator==(const Rect &) const = default;
};

// The choices of the print layout dialog.
struct Options {
    bool useFullPage = true; // whole page, or the two percentages
    bool keepRatio = true;
    bool centred = true;
    long double widthPercent = 50; // of the page's width
    long double heightPercent = 50;
};

// The page of pageW x pageH printer pixels scaled into a box of boxW x boxH and centred
// in it: a landscape page fills the box's width, any other its height. Empty when the
// page or the box has no size.
Rect pageRect(std::int64_t boxW, std::int64_t boxH, std::int64_t pageW, std::int64_t pageH);

// `percent` of `extent`, rounded to the nearest integer with ties to the even one.
// Saturates far beyond any page instead of overflowing.
std::int64_t percentOf(std::int64_t extent, long double percent);

// The picture's rectangle on `page` for a picture of picW x picH pixels. A picture
// without pixels gets no size, at the page's corner.
Rect picturePlacement(const Rect &page, std::int64_t picW, std::int64_t picH, const Options &o);

// The height percentage that keeps the picture's ratio for a given width percentage on
// a page of pageW x pageH, and the other way round: (picH * width) / picW * pageW / pageH.
// Nothing when the picture or the page has no size.
std::optional<double> heightForWidth(std::int64_t picW, std::int64_t picH, std::int64_t pageW,
                                     std::int64_t pageH, long double widthPercent);
std::optional<double> widthForHeight(std::int64_t picW, std::int64_t picH, std::int64_t pageW,
                                     std::int64_t pageH, long double heightPercent);

// The largest page side, in printer pixels, that is printed; larger pages are refused.
constexpr std::int64_t kMaxPageSide = 100000;

// The part of the picture's rectangle that lies on a page of pageW x pageH (origin at
// the page's corner); empty when none does.
Rect visiblePart(const Rect &picture, std::int64_t pageW, std::int64_t pageH);

// Rows in one band of a picture part `width` pixels wide when a band holds at most
// `budgetBytes` of 4-byte pixels; 0 when not even one row fits.
std::int64_t bandRows(std::int64_t width, std::int64_t budgetBytes);

} // namespace PrintLayout
