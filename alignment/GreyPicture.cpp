/*
 * Turns pictures of different depths into 8-bit grey with rows top-down, whole, reduced or in
 * patches. GreySource does this in an oriented frame: stored() takes a rectangle of that frame
 * back to the picture's own, the pixels are read there, and oriented() mirrors and turns the
 * result. Where direct() holds, it reads the picture's stored rows on demand; otherwise the
 * constructor makes one full grey copy that later calls cut from.
 */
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
        // Wraps the picture's pixels without copying them. The const_cast is there because cv::Mat
        // takes no const pointer; they are only read.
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
        // A header onto row y of `grey`. Its size and type already fit the result, so cvtColor
        // writes into that row instead of allocating a new one.
        cv::Mat out = grey.row(y);
        cv::cvtColor(bgra, out, cv::COLOR_BGRA2GRAY);
    }
    return grey;
}

Reduced reducedBy(const cv::Mat &grey, double factor)
{
    Reduced r;
    if (grey.empty() || factor <= 1.0001) {
        // Not a copy: the result shares its pixels with `grey`, so writing to one changes the
        // other.
        r.grey = grey;
        return r;
    }
    const int w = std::max(1, int(std::lround(grey.cols / factor)));
    const int h = std::max(1, int(std::lround(grey.rows / factor)));
    cv::resize(grey, r.grey, cv::Size(w, h), 0, 0, cv::INTER_AREA);
    // The scales come from the rounded size, not from `factor`: 1000 pixels by 3 become 333, a
    // scale of about 3.003. Points taken back with `factor` itself would drift towards the far
    // edge.
    r.scaleX = double(grey.cols) / w;
    r.scaleY = double(grey.rows) / h;
    return r;
}

Reduced reduced(const cv::Mat &grey, int longestSide)
{
    const int longest = std::max(grey.cols, grey.rows);
    return reducedBy(grey, longest > longestSide ? double(longest) / longestSide : 1.0);
}

// Quarter turns are brought to 0 to 3, negative ones too: −90 degrees is −1, and −1 & 3 is 3. The
// view is kept and read later, so the picture's pixels must outlive this object.
GreySource::GreySource(const Picture &picture, const Orientation &orientation)
    : m_view(picture.view()), m_mirrorX(orientation.mirrorX), m_mirrorY(orientation.mirrorY),
      m_quarters(int(std::lround(double(orientation.quarterTurn) / 90)) & 3)
{
    if (!m_view.empty() && !direct())
        m_grey = greyPicture(picture);
}

// A view of the stored rows, upside down and not copied. In a picture 100 high, the band from row
// 10 with 20 rows starts at stored row 70, which is picture row 29.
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

cv::Size GreySource::size() const
{
    return m_quarters % 2 ? cv::Size(m_view.height, m_view.width)
                          : cv::Size(m_view.width, m_view.height);
}

// Undoes oriented() in reverse: the turns first, then the mirroring. Coordinates are pixel edges,
// hence width − x without a further 1. With one quarter turn of a picture 40 wide, the frame's (0,
// 0) is the picture's (40, 0), its top-right corner.
cv::Point2d GreySource::toPicture(cv::Point2d p) const
{
    // Back through the quarter turns, one at a time: a point (x, y) of a picture w wide
    // was (w - y, x) before a counter-clockwise quarter turn.
    cv::Size at = size();
    for (int i = 0; i < m_quarters; ++i) {
        p = cv::Point2d(at.height - p.y, p.x);
        at = cv::Size(at.height, at.width);
    }
    if (m_mirrorX)
        p.x = m_view.width - p.x;
    if (m_mirrorY)
        p.y = m_view.height - p.y;
    return p;
}

cv::Rect GreySource::stored(cv::Rect r) const
{
    const cv::Point2d a = toPicture(cv::Point2d(r.x, r.y));
    const cv::Point2d b = toPicture(cv::Point2d(r.x + r.width, r.y + r.height));
    // Mirroring and turning can swap which corner is left or upper, so the rectangle is rebuilt
    // from the smaller and larger coordinates.
    const int left = int(std::lround(std::min(a.x, b.x))), top = int(std::lround(std::min(a.y, b.y)));
    return {left, top, int(std::lround(std::max(a.x, b.x))) - left,
            int(std::lround(std::max(a.y, b.y))) - top};
}

cv::Mat GreySource::oriented(const cv::Mat &own) const
{
    if (!m_mirrorX && !m_mirrorY && m_quarters == 0)
        return own;
    cv::Mat m = own;
    if (m_mirrorX || m_mirrorY) {
        cv::Mat flipped;
        // OpenCV's codes: 1 swaps left and right, 0 top and bottom, −1 both.
        cv::flip(m, flipped, m_mirrorX && m_mirrorY ? -1 : m_mirrorX ? 1 : 0);
        m = flipped;
    }
    static constexpr cv::RotateFlags kTurns[] = {cv::ROTATE_90_COUNTERCLOCKWISE, cv::ROTATE_180,
                                                 cv::ROTATE_90_CLOCKWISE};
    if (m_quarters != 0) {
        cv::Mat turned;
        cv::rotate(m, turned, kTurns[m_quarters - 1]);
        m = turned;
    }
    return m;
}

Reduced GreySource::reducedBy(int factor) const
{
    Reduced r;
    if (empty())
        return r;
    factor = std::max(1, factor);
    // Whole blocks from the oriented frame's top-left corner on; the rest, narrower than a
    // block, is left out at its right and bottom edges, wherever they lie in the picture.
    const cv::Size whole = size();
    // 1003 pixels by 4 give 250 blocks over 1000 pixels, and 3 are left out. A side shorter than
    // the factor becomes one pixel over all of it, and its scale is then that side's length.
    const int w = std::max(1, whole.width / factor), h = std::max(1, whole.height / factor);
    const int usedW = std::min(whole.width, w * factor),
              usedH = std::min(whole.height, h * factor);
    r.scaleX = double(usedW) / w;
    r.scaleY = double(usedH) / h;
    const cv::Rect used = stored(cv::Rect(0, 0, usedW, usedH));
    // The reduction happens before the turning, so for an odd number of quarter turns width and
    // height are swapped here.
    const cv::Size small = m_quarters % 2 ? cv::Size(h, w) : cv::Size(w, h);
    if (!direct()) {
        cv::Mat own;
        if (factor == 1)
            own = m_grey(used);
        else
            cv::resize(m_grey(used), own, small, 0, 0, cv::INTER_AREA);
        r.grey = oriented(own);
        return r;
    }
    // Reduced in colour first: the whole-factor area reduction reads the picture once and
    // writes only the small copy.
    const cv::Mat band = storedBand(used.y, used.height, used.x, used.width);
    cv::Mat reducedBand;
    if (factor == 1)
        reducedBand = band;
    else
        cv::resize(band, reducedBand, small, 0, 0, cv::INTER_AREA);
    cv::Mat upsideDown, own;
    cv::cvtColor(reducedBand, upsideDown,
                 m_view.bits == 24 ? cv::COLOR_BGR2GRAY : cv::COLOR_BGRA2GRAY);
    cv::flip(upsideDown, own, 0);
    r.grey = oriented(own);
    return r;
}

Reduced GreySource::reduced(int longestSide) const
{
    const int longest = std::max(m_view.width, m_view.height);
    // Rounded up, so that the longest side stays within the limit: 1000 for at most 300 gives 4
    // and 250 pixels, where 3 would leave 333.
    return reducedBy(std::max(1, (longest + longestSide - 1) / std::max(1, longestSide)));
}

// `rect` is in the oriented frame and must lie within size(), since storedBand() computes its
// address without checking. The result has pixels of its own, hence the clone().
cv::Mat GreySource::patch(cv::Rect rect) const
{
    const cv::Rect own = stored(rect);
    if (!direct())
        return oriented(m_grey(own).clone());
    const cv::Mat band = storedBand(own.y, own.height, own.x, own.width);
    cv::Mat upsideDown, grey;
    cv::cvtColor(band, upsideDown, m_view.bits == 24 ? cv::COLOR_BGR2GRAY : cv::COLOR_BGRA2GRAY);
    cv::flip(upsideDown, grey, 0);
    return oriented(grey);
}

// The smaller eigenvalue of the mean gradient matrix: large only where brightness changes in two
// directions. A straight edge with a = 9, b = c = 0 gives 0; a = 9, b = 0, c = 4 gives 4. The
// factor 1/8 makes the gradients grey levels per pixel.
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
