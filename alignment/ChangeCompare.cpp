/*
 * Compares two pictures channel by channel, adding up how far `a` leaves the local range of `b`
 * and the plain difference, then averages both over the three channels.
 */
#include "ChangeCompare.h"

#include <opencv2/imgproc.hpp>

namespace ChangeFinder {

Compared compared(const Planes &a, const Planes &b)
{
    const cv::Rect centre(1, 1, a[0].cols, a[0].rows);
    Compared result;
    result.outside = cv::Mat(a[0].size(), CV_32F, cv::Scalar(0));
    result.signedDifference = cv::Mat(a[0].size(), CV_32F, cv::Scalar(0));
    cv::Mat low, high;
    for (std::size_t c = 0; c < 3; ++c) {
        // The range over each 3 × 3 neighbourhood; the ring of `b` only serves as neighbours.
        cv::erode(b[c], low, cv::Mat());
        cv::dilate(b[c], high, cv::Mat());
        // At most one of the two is positive, as `low` never exceeds `high`. For a range of 90 to
        // 110, a value of 117 counts 7 and one of 100 counts 0.
        cv::Mat above = a[c] - high(centre), below = low(centre) - a[c];
        cv::Mat outside = cv::max(above, below);
        result.outside += cv::max(outside, 0.0);
        result.signedDifference += a[c] - b[c](centre);
    }
    result.outside *= 1.0 / 3.0;
    result.signedDifference *= 1.0 / 3.0;
    return result;
}

} // namespace ChangeFinder
