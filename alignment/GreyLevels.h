// A picture's luminance at full size and halved again and again, made once per picture for
// measuring how two pictures lie on each other. Level k's pixel (i, j) is the mean of the
// 2^k × 2^k block of the picture from (i · 2^k, j · 2^k); a rest at the right and bottom
// edges too narrow for a block is left out.
#pragma once

#include "Picture.h"

#include <opencv2/core.hpp>

#include <atomic>
#include <memory>
#include <vector>

namespace Misalignment {

class GreyLevels {
public:
    // Nil when the picture is empty or `cancel` was set while they were being made.
    static std::shared_ptr<const GreyLevels> make(const Picture &picture,
                                                  const std::atomic_bool *cancel = nullptr);
    // Of a grey picture already made (one byte a pixel, rows top-down).
    static std::shared_ptr<const GreyLevels> fromGrey(cv::Mat grey);

    int width() const { return m_levels.front().cols; }
    int height() const { return m_levels.front().rows; }
    int count() const { return int(m_levels.size()); }
    const cv::Mat &level(int k) const { return m_levels[std::size_t(k)]; }
    // The level to sample from where one sample spans `pixels` pixels of the picture: the
    // smallest whose pixels are still at most that large.
    int levelFor(double pixels) const;

private:
    std::vector<cv::Mat> m_levels;
};

} // namespace Misalignment
