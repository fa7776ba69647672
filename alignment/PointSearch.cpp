// The search in four steps: ORB features on reduced copies, matched with a ratio test and
// estimated robustly for the model; a coarse affine refinement by enhanced correlation on
// small copies; a fine one from patches at full size, whose measurements are the pairs. The
// features' positions only seed the refinements, so the detector's own conventions (ORB puts
// keypoints found on coarser pyramid levels up to half a level pixel off) never reach the pairs;
// the copies' frames are mapped exactly.
#include "PointSearch.h"

#include "GreyPicture.h"
#include "Reasons.h"
#include "ScaleShiftEstimator.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <optional>

namespace ControlPoints {

namespace {

// Features are found on copies whose longer side is at most this long: large enough for
// fine detail, small enough for the time budget.
constexpr int kFeatureSide = 1200;
constexpr int kFeatures = 4000;
// The coarse refinement on copies of at most this side.
constexpr int kCoarseSide = 600;
constexpr int kCoarseIterations = 30;
// The fine refinement: patches at full size, at this many well-spread points, each
// searched this far (pixels of picture 1) around where the coarse map puts it.
constexpr std::size_t kPatchPoints = 24;
constexpr int kPatchMargin = 8;
constexpr double kMinPatchCorrelation = 0.6;
constexpr int kMinPatches = 6;
constexpr double kPatchInlierDistance = 1.0;
// Lowe's ratio: a match counts only when clearly better than the second best.
constexpr float kRatio = 0.8f;
// The robust estimate's inlier distance, in pixels of the feature copies.
constexpr double kInlierDistance = 3.0;
// What told every real pair from unrelated pictures on our sets.
constexpr int kMinInliers = 12;
constexpr double kMinInlierRatio = 0.3;
// Fewer features than this in either picture: too little structure to tell anything.
constexpr int kMinFeatures = 50;
// A model explains clearly more matches than another with this share and count more.
constexpr double kClearlyMoreShare = 1.2;
constexpr int kClearlyMoreCount = 8;
// The grid of places checked against the found overlay, the least structure a place needs
// to count (as the meter asks of its patches), and how close its content must lie.
constexpr int kExplainedColumns = 8, kExplainedRows = 6;
constexpr double kLeastStructure = 0.5;
constexpr double kExplainedDistance = 1.0;
// From these on, picture 2 counts as far from where the values put it.
constexpr double kFarAngle = 1, kFarScale = 0.02, kFarShift = 3;
// The refinement may correct the feature estimate this far (feature-copy pixels) and no
// further; more means it ran off.
constexpr double kMaxRefinement = 4.0;

bool cancelled(const std::atomic_bool *cancel)
{
    return cancel && cancel->load(std::memory_order_relaxed);
}

// An affine map of the overlay's frame as a 3×3 matrix.
using Affine = cv::Matx33d;

Affine fromTwoByThree(const cv::Mat &m)
{
    cv::Mat d;
    m.convertTo(d, CV_64F);
    return {d.at<double>(0, 0),
            d.at<double>(0, 1),
            d.at<double>(0, 2),
            d.at<double>(1, 0),
            d.at<double>(1, 1),
            d.at<double>(1, 2),
            0,
            0,
            1};
}

cv::Point2d apply(const Affine &a, cv::Point2d p)
{
    return {a(0, 0) * p.x + a(0, 1) * p.y + a(0, 2), a(1, 0) * p.x + a(1, 1) * p.y + a(1, 2)};
}

// From OpenCV's frame of a reduced copy (pixel centres at whole numbers), shifted by
// `offset` pixels of the copy, to the overlay's frame of the full picture.
Affine fromCopy(const Reduced &r, cv::Point2d offset = {})
{
    return {r.scaleX, 0, (offset.x + 0.5) * r.scaleX, 0, r.scaleY, (offset.y + 0.5) * r.scaleY, 0,
            0,        1};
}

struct Features {
    std::vector<cv::KeyPoint> points;
    cv::Mat descriptors;
};

Features detect(const cv::Mat &grey)
{
    Features f;
    cv::Ptr<cv::ORB> orb = cv::ORB::create(kFeatures);
    orb->detectAndCompute(grey, cv::noArray(), f.points, f.descriptors);
    return f;
}

// Matches from picture 2 to picture 1 that pass the ratio test, in the overlay's frame of
// the full pictures.
std::vector<Match> match(const Features &f1, const Reduced &r1, const Features &f2,
                         const Reduced &r2)
{
    std::vector<Match> out;
    if (f1.descriptors.empty() || f2.descriptors.empty())
        return out;
    cv::BFMatcher matcher(cv::NORM_HAMMING);
    std::vector<std::vector<cv::DMatch>> knn;
    matcher.knnMatch(f2.descriptors, f1.descriptors, knn, 2);
    const Affine to1 = fromCopy(r1), to2 = fromCopy(r2);
    for (const auto &candidates : knn) {
        if (candidates.size() < 2 || candidates[0].distance >= kRatio * candidates[1].distance)
            continue;
        const cv::Point2d p2 = apply(to2, f2.points[candidates[0].queryIdx].pt);
        const cv::Point2d p1 = apply(to1, f1.points[candidates[0].trainIdx].pt);
        out.push_back({p2.x, p2.y, p1.x, p1.y});
    }
    return out;
}

// The matches' points in picture 2 and in picture 1, as OpenCV's estimators take them.
void split(const std::vector<Match> &matches, std::vector<cv::Point2f> &from,
           std::vector<cv::Point2f> &to)
{
    for (const Match &m : matches) {
        from.emplace_back(float(m.x2), float(m.y2));
        to.emplace_back(float(m.x1), float(m.y1));
    }
}

struct Estimate {
    Affine transform; // picture 2 to picture 1, overlay's frame
    std::vector<bool> inliers;
    int inlierCount = 0;
};

std::optional<Estimate> estimate(const std::vector<Match> &matches, Model model, double threshold,
                                 int minimum)
{
    if (matches.size() < std::size_t(minimum))
        return std::nullopt;
    Estimate e;
    if (model == Model::Compression) {
        ScaleShiftOptions options;
        options.threshold = threshold;
        options.minSpread = 4 * threshold;
        const std::optional<ScaleShift> s = estimateScaleShift(matches, options);
        if (!s)
            return std::nullopt;
        e.transform = {s->sx, 0, s->tx, 0, s->sy, s->ty, 0, 0, 1};
        e.inliers = s->inliers;
        e.inlierCount = s->inlierCount;
        return e;
    }
    std::vector<cv::Point2f> from, to;
    split(matches, from, to);
    std::vector<uchar> mask;
    const cv::Mat t =
        model == Model::Rotation
            ? cv::estimateAffinePartial2D(from, to, mask, cv::RANSAC, threshold, 4000, 0.999, 10)
            : cv::estimateAffine2D(from, to, mask, cv::RANSAC, threshold, 4000, 0.999, 10);
    if (t.empty())
        return std::nullopt;
    e.transform = fromTwoByThree(t);
    e.inliers.assign(mask.begin(), mask.end());
    e.inlierCount = int(std::count(e.inliers.begin(), e.inliers.end(), true));
    return e;
}

// The controls cannot mirror picture 2, and zoom it only from 1 % to 30000 %.
bool plausible(const Affine &a)
{
    const double det = a(0, 0) * a(1, 1) - a(0, 1) * a(1, 0);
    return std::isfinite(det) && det > 1e-4 * 1e-4 && det < 300.0 * 300.0;
}

// The corners of picture 2 carried into picture 1, clipped to it: the overlap's bounding box.
cv::Rect2d overlapBox(const Affine &a, cv::Size size1, cv::Size size2)
{
    double left = 1e300, top = 1e300, right = -1e300, bottom = -1e300;
    for (const cv::Point2d c :
         {cv::Point2d(0, 0), cv::Point2d(size2.width, 0), cv::Point2d(0, size2.height),
          cv::Point2d(size2.width, size2.height)}) {
        const cv::Point2d p = apply(a, c);
        left = std::min(left, p.x);
        top = std::min(top, p.y);
        right = std::max(right, p.x);
        bottom = std::max(bottom, p.y);
    }
    left = std::max(left, 0.0);
    top = std::max(top, 0.0);
    right = std::min(right, double(size1.width));
    bottom = std::min(bottom, double(size1.height));
    return {left, top, std::max(0.0, right - left), std::max(0.0, bottom - top)};
}

// A reduced copy reduced further by `factor` (1 or more), its scale still to the full picture.
Reduced further(const Reduced &base, double factor)
{
    Reduced r = reducedBy(base.grey, factor);
    r.scaleX *= base.scaleX;
    r.scaleY *= base.scaleY;
    return r;
}

double zoomOf(const Affine &a)
{
    return std::sqrt(std::abs(a(0, 0) * a(1, 1) - a(0, 1) * a(1, 0)));
}

// The coarse refinement (enhanced correlation, affine) on copies of at most kCoarseSide:
// picture 1's copy over the overlap is the template, picture 2's copy at about the same
// scale is warped onto it. Nothing when it does not converge.
std::optional<Affine> refineCoarsely(const Reduced &base1, const Reduced &base2, cv::Size size1,
                                     cv::Size size2, const Affine &a)
{
    const int longest = std::max(base1.grey.cols, base1.grey.rows);
    const Reduced r1 = further(base1, std::max(1.0, double(longest) / kCoarseSide));
    const double wanted2 = 0.5 * (r1.scaleX + r1.scaleY) / zoomOf(a);
    const Reduced r2 =
        further(base2, std::max(1.0, wanted2 / (0.5 * (base2.scaleX + base2.scaleY))));

    const cv::Rect2d box = overlapBox(a, size1, size2);
    const cv::Rect crop =
        cv::Rect(int(std::floor(box.x / r1.scaleX)), int(std::floor(box.y / r1.scaleY)),
                 int(std::ceil(box.width / r1.scaleX)) + 1,
                 int(std::ceil(box.height / r1.scaleY)) + 1) &
        cv::Rect(0, 0, r1.grey.cols, r1.grey.rows);
    if (crop.width < 32 || crop.height < 32)
        return std::nullopt;
    const cv::Mat templ = r1.grey(crop);

    // The warp takes the template's pixels to picture 2's copy: C2⁻¹ · A⁻¹ · C1.
    const Affine c1 = fromCopy(r1, cv::Point2d(crop.x, crop.y));
    const Affine c2 = fromCopy(r2);
    const Affine w = c2.inv() * a.inv() * c1;
    cv::Mat warp = (cv::Mat_<float>(2, 3) << float(w(0, 0)), float(w(0, 1)), float(w(0, 2)),
                    float(w(1, 0)), float(w(1, 1)), float(w(1, 2)));
    try {
        cv::findTransformECC(templ, r2.grey, warp, cv::MOTION_AFFINE,
                             cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS,
                                              kCoarseIterations, 1e-4),
                             cv::noArray(), 3);
    } catch (const cv::Exception &) {
        return std::nullopt;
    }
    const Affine refined = c1 * fromTwoByThree(warp).inv() * c2.inv();
    if (!plausible(refined))
        return std::nullopt;
    return refined;
}

// Half the side of a patch measured at full size: larger pictures need larger patches for
// the same content.
int patchHalf(const GreySource &source1)
{
    return std::clamp(std::max(source1.size().width, source1.size().height) / 60, 16, 48);
}

// One point measured at full size: picture 1's patch around `p1`, and picture 2 drawn into
// picture 1's frame around it by `a`, with a margin; a translation (enhanced correlation)
// lays one onto the other. The point of picture 2 that truly sits at `p1`, or nothing.
std::optional<cv::Point2d> measureAt(const GreySource &source1, const GreySource &source2,
                                     const Affine &a, cv::Point2d p1, int half)
{
    const int margin = kPatchMargin;
    const cv::Rect templRect(int(std::lround(p1.x)) - half, int(std::lround(p1.y)) - half, 2 * half,
                             2 * half);
    const cv::Rect region(templRect.x - margin, templRect.y - margin, templRect.width + 2 * margin,
                          templRect.height + 2 * margin);
    if ((templRect & cv::Rect(cv::Point(), source1.size())) != templRect)
        return std::nullopt;

    // Where the region lies in picture 2, with room for the interpolation.
    const Affine back = a.inv();
    double left = 1e300, top = 1e300, right = -1e300, bottom = -1e300;
    for (const cv::Point2d c :
         {cv::Point2d(region.x, region.y), cv::Point2d(region.br().x, region.y),
          cv::Point2d(region.x, region.br().y), cv::Point2d(region.br())}) {
        const cv::Point2d q = apply(back, c);
        left = std::min(left, q.x), top = std::min(top, q.y);
        right = std::max(right, q.x), bottom = std::max(bottom, q.y);
    }
    const cv::Rect box2 =
        cv::Rect(cv::Point(int(std::floor(left)) - 3, int(std::floor(top)) - 3),
                 cv::Point(int(std::ceil(right)) + 3, int(std::ceil(bottom)) + 3)) &
        cv::Rect(cv::Point(), source2.size());
    if (box2.width < 8 || box2.height < 8)
        return std::nullopt;

    cv::Mat templ = source1.patch(templRect);
    cv::Mat patch2 = source2.patch(box2);
    // Both at the coarser of the two pictures' sharpness, so that neither has detail the
    // other lacks; a finer picture 2 would otherwise alias when drawn smaller.
    const double zoom = zoomOf(a);
    if (zoom > 1.05)
        cv::GaussianBlur(templ, templ, cv::Size(0, 0), 0.5 * std::sqrt(zoom * zoom - 1));
    else if (zoom < 0.95)
        cv::GaussianBlur(patch2, patch2, cv::Size(0, 0), 0.5 * std::sqrt(1 / (zoom * zoom) - 1));

    // Region pixel u (OpenCV's frame) is picture 1's point u + region corner + 0.5; back in
    // picture 2 and into the patch's frame.
    const Affine regionTo1(1, 0, region.x + 0.5, 0, 1, region.y + 0.5, 0, 0, 1);
    const Affine patchFrom2(1, 0, -box2.x - 0.5, 0, 1, -box2.y - 0.5, 0, 0, 1);
    const Affine m = patchFrom2 * back * regionTo1;
    cv::Mat drawn;
    cv::warpAffine(patch2, drawn,
                   cv::Mat(cv::Matx23d(m(0, 0), m(0, 1), m(0, 2), m(1, 0), m(1, 1), m(1, 2))),
                   region.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);

    cv::Mat shift = (cv::Mat_<float>(2, 3) << 1, 0, float(margin), 0, 1, float(margin));
    double correlation = 0;
    try {
        correlation = cv::findTransformECC(
            templ, drawn, shift, cv::MOTION_TRANSLATION,
            cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 50, 1e-4),
            cv::noArray(), 3);
    } catch (const cv::Exception &) {
        return std::nullopt;
    }
    const cv::Point2d moved(shift.at<float>(0, 2) - margin, shift.at<float>(1, 2) - margin);
    if (correlation < kMinPatchCorrelation || cv::norm(moved) > 0.8 * margin)
        return std::nullopt;
    // The template's centre, picture 1's point c, shows what picture 2 shows at a⁻¹(c + moved).
    const cv::Point2d centre(templRect.x + half, templRect.y + half);
    return apply(back, centre + moved);
}

// The fine refinement at full size: patches at well-spread points measured one by one, and
// the model fitted again to what they say. The measurements that the new map explains are
// kept: they are the search's pairs. Nothing when too few patches agree.
struct Refinement {
    Affine transform;
    std::vector<Match> measured; // the inliers: picture 1's point and where picture 2 shows it
};

std::optional<Refinement> refineFinely(const GreySource &source1, const GreySource &source2,
                                       const Affine &a, const std::vector<cv::Point2d> &points2,
                                       Model model, const std::atomic_bool *cancel)
{
    const int half = patchHalf(source1);
    std::vector<Match> measured;
    for (const cv::Point2d &p2 : points2) {
        if (cancelled(cancel))
            return std::nullopt;
        const cv::Point2d p1 = apply(a, p2);
        const cv::Point2d centre(std::round(p1.x), std::round(p1.y));
        if (const std::optional<cv::Point2d> q2 = measureAt(source1, source2, a, centre, half))
            measured.push_back({q2->x, q2->y, centre.x, centre.y});
    }
    if (measured.size() < std::size_t(kMinPatches))
        return std::nullopt;
    const std::optional<Estimate> e = estimate(measured, model, kPatchInlierDistance, kMinPatches);
    if (!e || !plausible(e->transform))
        return std::nullopt;
    Refinement r{e->transform, {}};
    for (std::size_t i = 0; i < measured.size(); ++i)
        if (e->inliers[i])
            r.measured.push_back(measured[i]);
    return r;
}

// The largest distance between where two maps put picture 2's corners.
double cornerDistance(const Affine &a, const Affine &b, cv::Size size2)
{
    double largest = 0;
    for (const cv::Point2d c :
         {cv::Point2d(0, 0), cv::Point2d(size2.width, 0), cv::Point2d(0, size2.height),
          cv::Point2d(size2.width, size2.height)})
        largest = std::max(largest, cv::norm(apply(a, c) - apply(b, c)));
    return largest;
}

// Up to `count` of the points of picture 2 that lie, with their place in picture 1 by `a`,
// inside both pictures; each as far from those chosen before as possible.
std::vector<cv::Point2d> spreadPoints(const std::vector<cv::Point2d> &points2, const Affine &a,
                                      cv::Size size1, cv::Size size2, std::size_t count)
{
    std::vector<cv::Point2d> candidates;
    for (const cv::Point2d &p2 : points2) {
        const cv::Point2d p1 = apply(a, p2);
        if (p2.x >= 0 && p2.y >= 0 && p2.x <= size2.width && p2.y <= size2.height && p1.x >= 0 &&
            p1.y >= 0 && p1.x <= size1.width && p1.y <= size1.height)
            candidates.push_back(p2);
    }
    std::vector<cv::Point2d> chosen;
    if (candidates.empty())
        return chosen;
    cv::Point2d centre(0, 0);
    for (const cv::Point2d &p : candidates)
        centre += p;
    centre *= 1.0 / double(candidates.size());
    std::vector<double> nearest(candidates.size());
    for (std::size_t i = 0; i < candidates.size(); ++i)
        nearest[i] = cv::norm(candidates[i] - centre);
    while (chosen.size() < count) {
        const auto far = std::max_element(nearest.begin(), nearest.end());
        if (*far <= 0)
            break;
        const cv::Point2d p2 = candidates[std::size_t(far - nearest.begin())];
        chosen.push_back(p2);
        for (std::size_t i = 0; i < candidates.size(); ++i)
            nearest[i] = std::min(nearest[i], cv::norm(candidates[i] - p2));
    }
    return chosen;
}

// Whether the corners of picture 1's rectangle `rect` lie in picture 2 by the map `a`.
bool inPicture2(const Affine &a, const cv::Rect &rect, cv::Size size2)
{
    const Affine back = a.inv();
    for (const cv::Point2d c : {cv::Point2d(rect.x, rect.y), cv::Point2d(rect.br().x, rect.y),
                                cv::Point2d(rect.x, rect.br().y), cv::Point2d(rect.br())}) {
        const cv::Point2d q = apply(back, c);
        if (q.x < 0 || q.y < 0 || q.x > size2.width || q.y > size2.height)
            return false;
    }
    return true;
}

// The places of a grid over the overlap where picture 1 has structure, each measured at full
// size: how many of them the map `a` explains, that is where picture 2 shows their content
// within a pixel of where `a` puts it. Parallax and moving parts show as places it does not.
struct Explained {
    int places = 0, explained = 0;
};

Explained explainedBy(const GreySource &source1, const GreySource &source2, const Affine &a,
                      const std::atomic_bool *cancel)
{
    const cv::Size size1 = source1.size(), size2 = source2.size();
    const int half = patchHalf(source1);
    const cv::Rect2d box = overlapBox(a, size1, size2);
    Explained e;
    for (int j = 0; j < kExplainedRows; ++j) {
        for (int i = 0; i < kExplainedColumns; ++i) {
            if (cancelled(cancel))
                return e;
            const cv::Point2d centre(std::round(box.x + box.width * (i + 0.5) / kExplainedColumns),
                                     std::round(box.y + box.height * (j + 0.5) / kExplainedRows));
            const cv::Rect reach(int(centre.x) - half - kPatchMargin,
                                 int(centre.y) - half - kPatchMargin, 2 * (half + kPatchMargin),
                                 2 * (half + kPatchMargin));
            if ((reach & cv::Rect(cv::Point(), size1)) != reach || !inPicture2(a, reach, size2))
                continue;
            const cv::Rect templ(int(centre.x) - half, int(centre.y) - half, 2 * half, 2 * half);
            if (structureOf(source1.patch(templ)) < kLeastStructure)
                continue;
            ++e.places;
            const std::optional<cv::Point2d> q2 = measureAt(source1, source2, a, centre, half);
            if (q2 && cv::norm(apply(a, *q2) - centre) <= kExplainedDistance)
                ++e.explained;
        }
    }
    return e;
}

// The robust estimate of each model on the same matches, indexed by Model.
using Estimates = std::array<std::optional<Estimate>, 3>;

Estimates estimateEach(const std::vector<Match> &matches, double threshold)
{
    Estimates each;
    for (const Model m : {Model::Rotation, Model::Compression, Model::RotationCompression}) {
        std::optional<Estimate> e = estimate(matches, m, threshold, kMinInliers);
        if (e && plausible(e->transform))
            each[std::size_t(m)] = std::move(e);
    }
    return each;
}

int inliersOf(const Estimates &each, Model m)
{
    const std::optional<Estimate> &e = each[std::size_t(m)];
    return e ? e->inlierCount : 0;
}

// The model the search measures with: the chosen one, unless another explains clearly more
// matches; of two that do, the one with fewer unknowns unless the other again explains
// clearly more. A model with more unknowns always explains a few more by chance.
Model searchModel(const Estimates &each, Model chosen)
{
    const auto clearlyMore = [](int n, int than) {
        return n >= kClearlyMoreShare * than && n >= than + kClearlyMoreCount;
    };
    Model best = chosen;
    for (const Model m : {Model::Rotation, Model::Compression, Model::RotationCompression})
        if (clearlyMore(inliersOf(each, m), inliersOf(each, best)))
            best = m;
    return best;
}

bool convincing(const std::optional<Estimate> &e, std::size_t matches)
{
    return e && e->inlierCount >= kMinInliers &&
           e->inlierCount >= kMinInlierRatio * double(matches);
}

// Features of both pictures on reduced copies, and their matches.
struct Matched {
    Reduced small1, small2;
    std::vector<Match> matches;
    bool structured = true; // enough features in both to tell anything
    double threshold = 0;   // the robust estimate's inlier distance, full-size pixels
};

std::optional<Matched> matchFeatures(const GreySource &source1, const GreySource &source2,
                                     const std::atomic_bool *cancel)
{
    Matched m;
    m.small1 = source1.reduced(kFeatureSide);
    if (cancelled(cancel))
        return std::nullopt;
    m.small2 = source2.reduced(kFeatureSide);
    if (cancelled(cancel))
        return std::nullopt;
    const Features f1 = detect(m.small1.grey);
    if (cancelled(cancel))
        return std::nullopt;
    const Features f2 = detect(m.small2.grey);
    if (cancelled(cancel))
        return std::nullopt;
    m.structured = f1.points.size() >= std::size_t(kMinFeatures) &&
                   f2.points.size() >= std::size_t(kMinFeatures);
    m.matches = match(f1, m.small1, f2, m.small2);
    m.threshold = kInlierDistance * 0.5 * (m.small1.scaleX + m.small1.scaleY);
    return m;
}

Result<Found> search(const Picture &picture1, const Picture &picture2, Model model,
                     const Orientation &orientation, const std::atomic_bool *cancel)
{
    const Failure stop{QStringLiteral("Die Suche wurde abgebrochen.")};
    if (const std::optional<QString> why = Reasons::unusable(picture1, picture2))
        return Failure{*why};
    const GreySource source1(picture1), source2(picture2, orientation);
    const cv::Size size1 = source1.size(), size2 = source2.size();
    const std::optional<Matched> matched = matchFeatures(source1, source2, cancel);
    if (!matched)
        return stop;
    const std::vector<Match> &matches = matched->matches;
    const Estimates each = estimateEach(matches, matched->threshold);
    if (cancelled(cancel))
        return stop;

    Found result;
    result.model = searchModel(each, model);
    const std::optional<Estimate> &found = each[std::size_t(result.model)];
    if (!convincing(found, matches.size()))
        return Failure{matched->structured ? Reasons::differentScenes()
                                           : Reasons::tooLittleStructure()};

    // The coarse refinement may correct the features' estimate by a few of their pixels;
    // more means it ran off.
    Affine refined = found->transform;
    if (const std::optional<Affine> r =
            refineCoarsely(matched->small1, matched->small2, size1, size2, refined)) {
        if (cornerDistance(*r, refined, size2) <=
            kMaxRefinement * matched->threshold / kInlierDistance)
            refined = *r;
    }
    if (cancelled(cancel))
        return stop;

    std::vector<cv::Point2d> inliers2;
    for (std::size_t i = 0; i < matches.size(); ++i)
        if (found->inliers[i])
            inliers2.emplace_back(matches[i].x2, matches[i].y2);
    const std::vector<cv::Point2d> patchPoints =
        spreadPoints(inliers2, refined, size1, size2, kPatchPoints);
    // The pairs are the measurements of the last round whose map was taken: the map is the
    // model fitted to them, so a fit to the pairs gives it back.
    std::vector<Match> measured;
    for (int round = 0; round < 2; ++round) {
        const std::optional<Refinement> r =
            refineFinely(source1, source2, refined, patchPoints, result.model, cancel);
        if (cancelled(cancel))
            return stop;
        if (!r || cornerDistance(r->transform, refined, size2) > kPatchMargin)
            break;
        refined = r->transform;
        measured = r->measured;
    }
    if (measured.empty()) {
        // No round moved the map: what it measures at the map as it stands.
        if (const std::optional<Refinement> r =
                refineFinely(source1, source2, refined, patchPoints, result.model, cancel))
            measured = r->measured;
    }
    if (cancelled(cancel))
        return stop;
    if (measured.size() < 3)
        return Failure{Reasons::tooLittleStructure()};

    for (const Match &m : measured) {
        Pair pair;
        pair.p1 = {m.x1, m.y1};
        const cv::Point2d own = source2.toPicture(cv::Point2d(m.x2, m.y2));
        pair.p2 = {own.x, own.y};
        pair.automatic = true;
        result.pairs.push_back(pair);
    }
    const Explained explained = explainedBy(source1, source2, refined, cancel);
    if (cancelled(cancel))
        return stop;
    result.places = explained.places;
    result.explained = explained.places ? double(explained.explained) / explained.places : 1.0;
    return result;
}

// How far the relative map `r` (picture 1's frame, where the values put picture 2's content
// to where it lies) is from no change, in words; empty when it is close.
QString howFar(const Affine &r, cv::Point2d centre)
{
    const double angle = std::atan2(r(1, 0) - r(0, 1), r(0, 0) + r(1, 1)) * 180 / CV_PI;
    const double scale = zoomOf(r);
    const double shift = cv::norm(apply(r, centre) - centre);
    QStringList parts;
    if (std::abs(angle) >= kFarAngle)
        parts << QStringLiteral("um etwa %1° gedreht").arg(decimalText(std::abs(angle), 0));
    if (std::abs(scale - 1) >= kFarScale)
        parts << QStringLiteral("im Maßstab um etwa %1 % verschieden")
                     .arg(decimalText(100 * std::abs(scale - 1), 0));
    if (shift >= kFarShift)
        parts << QStringLiteral("um etwa %1 px verschoben").arg(decimalText(shift, 0));
    return parts.join(QStringLiteral(", "));
}

QString diagnose(const Picture &picture1, const Picture &picture2, const Values &values,
                 const std::atomic_bool *cancel)
{
    if (const std::optional<QString> why = Reasons::unusable(picture1, picture2))
        return *why;
    const GreySource source1(picture1), source2(picture2, orientationOf(values));
    const std::optional<Matched> matched = matchFeatures(source1, source2, cancel);
    if (!matched)
        return {};
    const std::vector<Match> &matches = matched->matches;
    const Estimates each = estimateEach(matches, matched->threshold);
    const Model best = searchModel(each, Model::RotationCompression);
    const std::optional<Estimate> &found = each[std::size_t(best)];

    // A plane seen from two viewpoints, or a scene with depth: a perspective map explains
    // clearly more than any overlay can.
    int perspective = 0;
    if (matches.size() >= 4) {
        std::vector<cv::Point2f> from, to;
        split(matches, from, to);
        std::vector<uchar> mask;
        const cv::Mat h =
            cv::findHomography(from, to, cv::RANSAC, matched->threshold, mask, 4000, 0.999);
        if (!h.empty())
            perspective = int(std::count(mask.begin(), mask.end(), uchar(1)));
    }
    const int overlay = found ? found->inlierCount : 0;
    if (perspective >= kMinInliers && perspective >= kMinInlierRatio * double(matches.size()) &&
        perspective >= kClearlyMoreShare * overlay && perspective >= overlay + kClearlyMoreCount)
        return Reasons::differentViewpoints();
    if (!convincing(found, matches.size()))
        return matched->structured ? Reasons::differentScenes() : Reasons::tooLittleStructure();

    // Where the values put picture 2 against where the features say it lies, both from the
    // frame the features were found in.
    const auto placedAt = [&](double x, double y) {
        const cv::Point2d own = source2.toPicture(cv::Point2d(x, y));
        return landing(values, {own.x, own.y}, picture2.width(), picture2.height());
    };
    const PointF o = placedAt(0, 0);
    const PointF x = placedAt(1, 0);
    const PointF y = placedAt(0, 1);
    const Affine placed(x.x - o.x, y.x - o.x, o.x, x.y - o.y, y.y - o.y, o.y, 0, 0, 1);
    if (!plausible(placed))
        return Reasons::tooFarApart({});
    const Affine relative = found->transform * placed.inv();
    const cv::Rect2d box = overlapBox(found->transform, source1.size(), source2.size());
    const cv::Point2d centre(box.x + box.width / 2, box.y + box.height / 2);
    const QString far = howFar(relative, centre);
    return far.isEmpty() ? QString() : Reasons::tooFarApart(far);
}

} // namespace

Result<Found> searchPairs(const Picture &picture1, const Picture &picture2, Model model,
                          const std::atomic_bool *cancel, const Orientation &orientation)
{
    try {
        return search(picture1, picture2, model, orientation, cancel);
    } catch (const std::bad_alloc &) {
        return Failure{Reasons::outOfMemory()};
    } catch (const cv::Exception &) {
        return Failure{Reasons::internalError()};
    }
}

QString whyNotMeasurable(const Picture &picture1, const Picture &picture2, const Values &values,
                         const std::atomic_bool *cancel)
{
    try {
        return diagnose(picture1, picture2, values, cancel);
    } catch (const std::bad_alloc &) {
        return Reasons::outOfMemory();
    } catch (const cv::Exception &) {
        return {};
    }
}

} // namespace ControlPoints
