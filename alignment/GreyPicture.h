// Grey copies of a picture for the search: reduced copies with the scale that maps their
// pixels back, and small patches at full size. Made straight from the picture's memory,
// without a grey copy of the whole picture: at 24 megapixels a full copy costs more than
// the whole search may.
#pragma once

#include "ControlPoints.h"
#include "Picture.h"

#include <opencv2/core.hpp>

namespace ControlPoints {

// The picture's luminance, one byte a pixel, rows top-down. Empty for an empty picture.
cv::Mat greyPicture(const Picture &picture);

// A reduced copy and the size of one of its pixels in pixels of the original, per axis.
// In the overlay's frame (pixel i covers [i, i + 1)) a point maps back as x · scaleX; in
// OpenCV's frame (pixel centres at whole numbers) as (x + 0.5) · scaleX − 0.5.
struct Reduced {
    cv::Mat grey;
    double scaleX = 1, scaleY = 1;
};

// Reduced by area averaging so that the longer side is at most `longestSide`; a picture
// already that small is shared, not copied.
Reduced reduced(const cv::Mat &grey, int longestSide);

// Reduced by about `factor` (1 or more) on both axes.
Reduced reducedBy(const cv::Mat &grey, double factor);

// How well a grey patch can be placed in both directions: the smaller eigenvalue of the mean
// outer product of its gradients, in (grey levels per pixel)².
double structureOf(const cv::Mat &patch);

// A picture to take grey copies from, in its own frame or oriented: mirrored as the
// overlay mirrors picture 2, then turned by the orientation's quarter turn, counter-
// clockwise as the overlay turns it. Sizes, copies and rectangles are in the oriented
// frame; `toPicture` takes a point back. Borrows the picture, which must outlive it.
class GreySource {
public:
    explicit GreySource(const Picture &picture, const Orientation &orientation = {});

    cv::Size size() const;
    // A point of the oriented frame (pixel i covers [i, i + 1)) in the picture's own.
    cv::Point2d toPicture(cv::Point2d oriented) const;
    bool empty() const { return m_view.empty(); }

    // Reduced by the whole number `factor`: pixel (i, j) of the copy is the mean of the
    // factor × factor block from (i · factor, j · factor); a rest narrower than a block at
    // the right and bottom edges is left out.
    Reduced reducedBy(int factor) const;
    // Reduced by the smallest whole factor that makes the longer side at most `longestSide`.
    Reduced reduced(int longestSide) const;
    // The grey pixels of `rect`, which lies inside the picture.
    cv::Mat patch(cv::Rect rect) const;

private:
    // The picture's own rectangle that an oriented one shows.
    cv::Rect stored(cv::Rect oriented) const;
    // A copy in the picture's own frame turned into the oriented one.
    cv::Mat oriented(const cv::Mat &own) const;
    // The stored rows of a top-down band [top, top + rows) as a matrix, bottom row first.
    cv::Mat storedBand(int top, int rows, int left, int columns) const;
    bool direct() const { return m_view.bits == 24 || m_view.bits == 32; }

    Raster::PixelView m_view;
    bool m_mirrorX = false, m_mirrorY = false;
    int m_quarters = 0; // counter-clockwise, 0 to 3
    cv::Mat m_grey; // the whole picture in grey, for the depths read pixel by pixel
};

} // namespace ControlPoints
