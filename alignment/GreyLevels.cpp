/*
 * Builds a chain of ever smaller grey copies of a picture and picks the one that suits a sampling
 * step; once handed out, the levels are shared and read-only.
 */
#include "GreyLevels.h"

#include "GreyPicture.h"

#include <opencv2/imgproc.hpp>

#include <cmath>

namespace Misalignment {

namespace {

// Halvings stop at this size: smaller levels hold too little to measure anything.
constexpr int kSmallestSide = 32;

bool cancelled(const std::atomic_bool *cancel)
{
    return cancel && cancel->load(std::memory_order_relaxed);
}

} // namespace

std::shared_ptr<const GreyLevels> GreyLevels::fromGrey(cv::Mat grey)
{
    if (grey.empty())
        return nullptr;
    auto levels = std::make_shared<GreyLevels>();
    levels->m_levels.push_back(std::move(grey));
    for (;;) {
        const cv::Mat &last = levels->m_levels.back();
        const int w = last.cols / 2, h = last.rows / 2;
        // A picture of 100 × 70 gets a second level of 50 × 35; the next would be 25 × 17, so it
        // ends there. A small picture has just its full size.
        if (std::min(w, h) < kSmallestSide)
            break;
        cv::Mat half;
        // Exactly the 2 × 2 means: the even part, reduced by area.
        cv::resize(last(cv::Rect(0, 0, 2 * w, 2 * h)), half, cv::Size(w, h), 0, 0, cv::INTER_AREA);
        levels->m_levels.push_back(std::move(half));
    }
    return levels;
}

std::shared_ptr<const GreyLevels> GreyLevels::make(const Picture &picture,
                                                   const std::atomic_bool *cancel)
{
    if (cancelled(cancel))
        return nullptr;
    cv::Mat grey = ControlPoints::greyPicture(picture);
    if (cancelled(cancel))
        return nullptr;
    return fromGrey(std::move(grey));
}

// A step of 5 pixels gives level 2, whose pixels are 4 wide. Anything under 2 gives level 0, and
// the coarsest level is the limit.
int GreyLevels::levelFor(double pixels) const
{
    if (!(pixels >= 2))
        return 0;
    return std::min(count() - 1, int(std::floor(std::log2(pixels))));
}

} // namespace Misalignment
