// The pixel comparison behind the search for changes: picture 1 against picture 2's range
// around each pixel, so that neither misalignment by a fraction of a pixel nor unequal
// sharpness counts, and the plain difference whose spread is the pictures' noise.
#pragma once

#include <opencv2/core.hpp>

#include <array>

namespace ChangeFinder {

// A picture's colour planes, red, green, blue, as 32-bit floats of one size.
using Planes = std::array<cv::Mat, 3>;

struct Compared {
    // Per pixel, the mean over the channels of how far `a` lies outside the range of `b`
    // within a pixel each way: the smallest difference to `b` shifted by up to a pixel, with
    // the values between neighbours counted as reachable. Never negative.
    cv::Mat outside;
    // Per pixel, the mean over the channels of a − b.
    cv::Mat signedDifference;
};

// `b` is `a`'s size plus one pixel on every side, so that each pixel of `a` has all its
// neighbours in `b`; pixel (x, y) of `a` lies over pixel (x + 1, y + 1) of `b`.
Compared compared(const Planes &a, const Planes &b);

} // namespace ChangeFinder
