// What changed between picture 1 and picture 2 once picture 2 lies aligned in picture 1's
// frame: the parts that differ by more than the pictures' own noise, as boxes in picture
// 1's pixels, the most striking first. A pure function of the two pictures, cancellable, so
// that a window can run it on a runner.
#pragma once

#include "Background.h"
#include "BrightnessMatch.h"
#include "Result.h"

#include <QImage>

#include <cstdint>
#include <vector>

namespace ChangeFinder {

// A changed part: its box in picture 1's pixels and how striking it is, the number of its
// changed pixels times their mean difference above the unchanged parts' (grey levels).
struct Region {
    int x = 0, y = 0, w = 0, h = 0;
    double score = 0;
};

struct Changes {
    // The noise: the spread of the per-pixel difference of picture 1 and matched picture 2
    // (1.4826 times its median absolute deviation; grey levels 0..255, mean of the three
    // channels, both pictures lightly blurred as they are compared, at full size). What JPEG,
    // grain and the last bit of misalignment leave; changed parts, a minority, do not move
    // it much.
    double noise = 0;
    // How far outside picture 2's range a pixel must lie to count as changed, at the reduced
    // level the search ran on (see `factor`), where the noise is smaller: kNoiseMultiple
    // times that level's noise, at least kNoiseMultiple times kSmallestSpread.
    double threshold = 0;
    // How far the pictures were reduced for the search (1, 2 or 4); boxes are refined at
    // full size.
    int factor = 1;
    // The pixels of picture 1 compared: those picture 2 covers fully with room for the blur
    // and the shifts, counted on the reduced level and given in full-size pixels.
    std::int64_t overlap = 0;
    std::vector<Region> regions; // best first
};

// A pixel counts as changed when its difference, averaged over 3 × 3 pixels, lies this many
// noise spreads outside picture 2's range around it.
constexpr double kNoiseMultiple = 8.0;
// The smallest spread assumed, in grey levels: two identical pictures have none, and a
// difference of a level or two is no change anyone sees.
constexpr double kSmallestSpread = 0.6;
// Regions of fewer changed pixels than this (at full size) are dropped.
constexpr int kSmallestRegion = 100;
// The search runs on the picture reduced by 2 or 4 while its longer side stays at least
// this long.
constexpr int kLevelSide = 500;
// Fewer fully covered pixels than this (at full size) are too few to say anything.
constexpr std::int64_t kSmallestOverlap = 10000;

// Compares `picture1` (alpha ignored) with `aligned2`, picture 2 drawn into picture 1's
// frame with its coverage as alpha (as Overlay::renderPicture2 draws it), both the same
// size, picture 2's brightness mapped by `match`. Only fully covered pixels (alpha 255) are
// compared, both pictures lightly blurred and held to the values neither has clipped. Per
// pixel and channel the difference is the smallest one over picture 2 shifted by up to a
// pixel each way (values between neighbours count as reached), so that the edges of a
// sub-pixel misalignment and of unequal sharpness do not count. The search
// runs on the reduced pictures; each region found there is measured again at full size
// inside its box (a change too faint to pass there keeps the reduced level's box). Regions
// a few pixels apart are one. Fails with a German reason when the sizes differ, when the overlap is
// smaller than kSmallestOverlap, or when `cancel` is set (checked between the steps).
Result<Changes> find(const BrightnessMatch::ArgbPixels &picture1,
                     const BrightnessMatch::ArgbPixels &aligned2,
                     const BrightnessMatch::Match &match,
                     const Background::CancelToken &cancel = {});

// The difference picture marked: per channel |picture 1 − matched picture 2| where picture
// 2 covers fully, transparent where it does not, and each region's box outlined in yellow,
// two pixels wide, just outside the box where there is room. ARGB32; a null image when
// the sizes differ or memory runs out.
QImage markedDifference(const BrightnessMatch::ArgbPixels &picture1,
                        const BrightnessMatch::ArgbPixels &aligned2,
                        const BrightnessMatch::Match &match, const std::vector<Region> &regions);

// A QImage's pixels as the match and the finder read them; the image must be RGB32, ARGB32
// or ARGB32_Premultiplied and outlive the view.
BrightnessMatch::ArgbPixels argbPixels(const QImage &image);

} // namespace ChangeFinder
