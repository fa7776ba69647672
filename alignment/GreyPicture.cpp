#include "GreyPicture.h"

#include "PixelRead.h"
#include "RowConvert.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace ControlPoints {

namespace {

constexpr std::uint32_t kSourceCopy = 0x00CC0020;

} // namespace

cv::Mat greyPicture(const Picture &picture)
{
    const Raster::PixelView view = picture.view();
    if (view.empty())
        return {};
    cv::Mat grey(view.height, view.width, CV_8UC1);
    if (view.bits == 24 || view.bits == 32) {
        // The stored rows are bottom-up; converted in one pass each, then turned over.
        const int type = view.bits == 24 ? CV_8UC3 : CV_8UC4;
        const cv::Mat stored(view.height, view.width, type, const_cast<std::uint8_t *>(view.pixels),
                             std::size_t(view.stride));
        cv::Mat upsideDown;
        cv::cvtColor(stored, upsideDown,
                     view.bits == 24 ? cv::COLOR_BGR2GRAY : cv::COLOR_BGRA2GRAY);
        cv::flip(upsideDown, grey, 0);
        return grey;
    }
    // The other depths through the row transfer that the drawing uses, one row at a time.
    const Raster::ColorTable table(view);
    std::vector<std::uint32_t> row(std::size_t(view.width));
    for (int y = 0; y < view.height; ++y) {
        Raster::convertRow(view, view.topRow(y), 0, view.width, row.data(), table.data(),
                           kSourceCopy);
        const cv::Mat bgra(1, view.width, CV_8UC4, row.data());
        cv::Mat out = grey.row(y);
        cv::cvtColor(bgra, out, cv::COLOR_BGRA2GRAY);
    }
    return grey;
}

Reduced reducedBy(const cv::Mat &grey, double factor)
{
    Reduced r;
    if (grey.empty() || factor <= 1.0001) {
        r.grey = grey;
        return r;
    }
    const int w = std::max(1, int(std::lround(grey.cols / factor)));
    const int h = std::max(1, int(std::lround(grey.rows / factor)));
    cv::resize(grey, r.grey, cv::Size(w, h), 0, 0, cv::INTER_AREA);
    r.scaleX = double(grey.cols) / w;
    r.scaleY = double(grey.rows) / h;
    return r;
}

Reduced reduced(const cv::Mat &grey, int longestSide)
{
    const int longest = std::max(grey.cols, grey.rows);
    return reducedBy(grey, longest > longestSide ? double(longest) / longestSide : 1.0);
}

GreySource::GreySource(const Picture &picture) : m_view(picture.view())
{
    if (!m_view.empty() && !direct())
        m_grey = greyPicture(picture);
}

cv::Mat GreySource::storedBand(int top, int rows, int left, int columns) const
{
    // Picture row y is stored row height − 1 − y: the band's lowest row comes first.
    const int firstStored = m_view.height - top - rows;
    const int bytes = m_view.bits / 8;
    return cv::Mat(rows, columns, m_view.bits == 24 ? CV_8UC3 : CV_8UC4,
                   const_cast<std::uint8_t *>(m_view.pixels) + m_view.stride * firstStored +
                       std::ptrdiff_t(left) * bytes,
                   std::size_t(m_view.stride));
}

Reduced GreySource::reducedBy(int factor) const
{
    Reduced r;
    if (empty())
        return r;
    factor = std::max(1, factor);
    const int w = std::max(1, m_view.width / factor), h = std::max(1, m_view.height / factor);
    const int usedW = std::min(m_view.width, w * factor),
              usedH = std::min(m_view.height, h * factor);
    r.scaleX = double(usedW) / w;
    r.scaleY = double(usedH) / h;
    if (!direct()) {
        if (factor == 1)
            r.grey = m_grey;
        else
            cv::resize(m_grey(cv::Rect(0, 0, usedW, usedH)), r.grey, cv::Size(w, h), 0, 0,
                       cv::INTER_AREA);
        return r;
    }
    // Reduced in colour first: the whole-factor area reduction reads the picture once and
    // writes only the small copy.
    const cv::Mat band = storedBand(0, usedH, 0, usedW);
    cv::Mat small;
    if (factor == 1)
        small = band;
    else
        cv::resize(band, small, cv::Size(w, h), 0, 0, cv::INTER_AREA);
    cv::Mat upsideDown;
    cv::cvtColor(small, upsideDown, m_view.bits == 24 ? cv::COLOR_BGR2GRAY : cv::COLOR_BGRA2GRAY);
    cv::flip(upsideDown, r.grey, 0);
    return r;
}

Reduced GreySource::reduced(int longestSide) const
{
    const int longest = std::max(m_view.width, m_view.height);
    return reducedBy(std::max(1, (longest + longestSide - 1) / std::max(1, longestSide)));
}

cv::Mat GreySource::patch(cv::Rect rect) const
{
    if (!direct())
        return m_grey(rect).clone();
    const cv::Mat band = storedBand(rect.y, rect.height, rect.x, rect.width);
    cv::Mat upsideDown, grey;
    cv::cvtColor(band, upsideDown, m_view.bits == 24 ? cv::COLOR_BGR2GRAY : cv::COLOR_BGRA2GRAY);
    cv::flip(upsideDown, grey, 0);
    return grey;
}

double structureOf(const cv::Mat &patch)
{
    cv::Mat gx, gy;
    cv::Sobel(patch, gx, CV_32F, 1, 0, 3, 1.0 / 8);
    cv::Sobel(patch, gy, CV_32F, 0, 1, 3, 1.0 / 8);
    const double n = double(patch.total());
    const double a = gx.dot(gx) / n, b = gx.dot(gy) / n, c = gy.dot(gy) / n;
    return (a + c) / 2 - std::sqrt((a - c) * (a - c) / 4 + b * b);
}

} // namespace ControlPoints
