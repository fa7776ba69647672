#include "Misalignment.h"

#include "GreyLevels.h"
#include "GreyPicture.h"
#include "Reasons.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

namespace Misalignment {

namespace {

using ControlPoints::PointF;

// The whole view is measured first on a grid of at most this many samples a side: enough
// for the turn and the scale, small enough for a keystroke's pause.
constexpr int kCoarseSide = 256;
// An overlap narrower than this, in pixels of picture 1, is too little to measure.
constexpr double kSmallestOverlap = 24;
// The share of the grid that picture 2 must cover.
constexpr double kLeastCover = 0.25;
// A standard deviation of fewer grey levels than this is a flat picture.
constexpr double kFlat = 2;
// The fine measure: patches of picture 1 at full size, searched for in picture 2 within a
// margin, and the least structure a patch needs: the smaller eigenvalue of its gradients'
// mean outer product, in (grey levels per pixel)².
constexpr int kPatch = 64;
constexpr int kMargin = 8;
constexpr int kSitesX = 10, kSitesY = 7, kMostPatches = 24, kMostPatchesOnTheWay = 12;
constexpr double kLeastStructure = 0.5;
// ECC stops when its correlation grows by less than this a step: small, because a stop
// before the correlation's top leaves the result near its start. Its steps are bounded
// instead: the whole-view grid needs only to bring each patch within its margin, unless it
// is the only measure (a view of full-size pixels); a patch's shift settles quickly.
constexpr double kSettled = 1e-9;
constexpr int kCoarseSteps = 15, kCoarseOnlySteps = 40, kPatchSteps = 20;
// Correlations below this are not the same content.
constexpr double kLeastCorrelation = 0.5;
// A remaining turn or scale beyond these is no remaining misalignment but another picture.
constexpr double kLargestTurn = 15;
constexpr double kLargestScaleFactor = 1.5;
constexpr double kLargestShear = 0.05;

bool cancelled(const std::atomic_bool *cancel)
{
    return cancel && cancel->load(std::memory_order_relaxed);
}

Failure notMeasurable()
{
    return Failure{notMeasurableText()};
}

Failure dropped()
{
    return Failure{QString()};
}

double determinant(const Map &map)
{
    return map.m[0] * map.m[4] - map.m[1] * map.m[3];
}

// The map from a sample grid's points (OpenCV's frame: sample centres at whole numbers) to
// the points of the pixel frame they stand for: `size` samples over `region`.
Map gridOver(const Region &region, cv::Size size)
{
    const double sx = region.width() / size.width, sy = region.height() / size.height;
    return {{sx, 0, region.left + 0.5 * sx, 0, sy, region.top + 0.5 * sy}};
}

// The grey values at the points `toPicture` gives for a grid of `size`, sampled bilinearly
// from the level whose pixels are as large as the grid's samples.
cv::Mat sampled(const GreyLevels &levels, const Map &toPicture, cv::Size size)
{
    const int k = levels.levelFor(std::sqrt(std::abs(determinant(toPicture))));
    const double f = std::ldexp(1.0, k);
    const double *m = toPicture.m;
    // Level pixel u covers [u · f, (u + 1) · f): its centre in OpenCV's frame is x / f − 0.5.
    const cv::Matx23d toLevel(m[0] / f, m[1] / f, m[2] / f - 0.5, m[3] / f, m[4] / f,
                              m[5] / f - 0.5);
    cv::Mat grey;
    cv::warpAffine(levels.level(k), grey, toLevel, size, cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                   cv::BORDER_REPLICATE);
    cv::Mat values;
    grey.convertTo(values, CV_32F);
    return values;
}

// 255 where the grid's point lies on the picture, 0 elsewhere.
cv::Mat covered(const Map &toPicture, cv::Size size, int width, int height)
{
    cv::Mat mask(size, CV_8U);
    for (int j = 0; j < size.height; ++j) {
        auto *row = mask.ptr<std::uint8_t>(j);
        for (int i = 0; i < size.width; ++i) {
            const PointF p = toPicture({double(i), double(j)});
            row[i] =
                p.x >= 0.5 && p.y >= 0.5 && p.x <= width - 0.5 && p.y <= height - 0.5 ? 255 : 0;
        }
    }
    return mask;
}

bool coversPicture(const Map &toPicture, cv::Size size, int width, int height)
{
    for (const PointF corner :
         {PointF{0, 0}, PointF{size.width - 1.0, 0}, PointF{0, size.height - 1.0},
          PointF{size.width - 1.0, size.height - 1.0}}) {
        const PointF p = toPicture(corner);
        if (!(p.x >= 0.5 && p.y >= 0.5 && p.x <= width - 0.5 && p.y <= height - 0.5))
            return false;
    }
    return true;
}

double turnDegrees(const Map &map)
{
    return std::atan2(map.m[1] - map.m[3], map.m[0] + map.m[4]) * 180 / std::numbers::pi;
}

double scaleFactor(const Map &map)
{
    return std::sqrt(std::abs(determinant(map)));
}

bool plausible(const Map &map)
{
    const double s = scaleFactor(map);
    // What is not a turn and a scale: a few percent at most.
    const double p = (map.m[0] + map.m[4]) / 2, q = (map.m[1] - map.m[3]) / 2;
    const double rest =
        std::hypot(map.m[0] - p, map.m[4] - p) + std::hypot(map.m[1] - q, map.m[3] + q);
    return std::isfinite(s) && s < kLargestScaleFactor && s > 1 / kLargestScaleFactor &&
           std::abs(turnDegrees(map)) < kLargestTurn && rest < kLargestShear * s;
}

struct Coarse {
    Map drawnAt;
    double correlation = 0;
    double step = 1; // pixels of picture 1 per sample
};

// The whole overlap on a grid of at most kCoarseSide samples a side: the shift by phase
// correlation, then turn, scale and shift by ECC from there.
Result<Coarse> measureCoarse(const GreyLevels &picture1, const GreyLevels &picture2,
                             const Map &fromPicture1To2, const Region &region,
                             const std::atomic_bool *cancel)
{
    const double step = std::max(1.0, std::max(region.width(), region.height()) / kCoarseSide);
    const cv::Size size(std::max(1, int(std::lround(region.width() / step))),
                        std::max(1, int(std::lround(region.height() / step))));
    const Map grid = gridOver(region, size);
    const Map gridTo2 = compose(fromPicture1To2, grid);

    const cv::Mat grey1 = sampled(picture1, grid, size);
    const cv::Mat grey2 = sampled(picture2, gridTo2, size);
    cv::Mat mask = covered(gridTo2, size, picture2.width(), picture2.height());
    // The samples at picture 2's very edge mix in what lies beyond it.
    cv::erode(mask, mask, cv::Mat());
    if (cv::countNonZero(mask) < kLeastCover * size.area())
        return Failure{Reasons::tooLittleOverlap()};
    cv::Scalar mean1, deviation1, mean2, deviation2;
    cv::meanStdDev(grey1, mean1, deviation1, mask);
    cv::meanStdDev(grey2, mean2, deviation2, mask);
    if (deviation1[0] < kFlat || deviation2[0] < kFlat)
        return Failure{Reasons::tooLittleStructure()};
    if (cancelled(cancel))
        return dropped();

    // Where picture 2 does not reach, both hold their means: no edge to correlate on.
    cv::Mat even1 = grey1.clone(), even2 = grey2.clone();
    even1.setTo(mean1, ~mask);
    even2.setTo(mean2, ~mask);
    cv::Mat window;
    cv::createHanningWindow(window, size, CV_32F);
    const cv::Point2d shift = cv::phaseCorrelate(even1, even2, window);
    if (cancelled(cancel))
        return dropped();

    // ECC finds the map w with grey2(w(x)) ≈ grey1(x): where picture 2 shows picture 1's x.
    cv::Matx23f w(1, 0, float(shift.x), 0, 1, float(shift.y));
    Coarse coarse;
    coarse.step = step;
    try {
        coarse.correlation = cv::findTransformECC(
            grey1, grey2, w, cv::MOTION_AFFINE,
            cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS,
                             step > 1 ? kCoarseSteps : kCoarseOnlySteps, kSettled),
            mask, 3);
    } catch (const cv::Exception &) {
        return notMeasurable();
    }
    if (!(coarse.correlation >= kLeastCorrelation))
        return notMeasurable();
    const Map onGrid{{w(0, 0), w(0, 1), w(0, 2), w(1, 0), w(1, 1), w(1, 2)}};
    coarse.drawnAt = compose(compose(grid, onGrid), inverted(grid));
    if (!plausible(coarse.drawnAt))
        return notMeasurable();
    return coarse;
}

struct Site {
    cv::Rect patch;
    double structure = 0;
};

// Where the patch `template8` (picture 1, one byte a sample) lies in `drawn2` (picture 2 as
// drawn, kMargin samples wider on every side): its shift from the middle, in samples, or
// nothing when it is not found there. Gauss-Newton on the normalised grey values, as ECC
// does for a shift alone, with the template's gradients worked out once: a patch costs a
// tenth of what ECC's general machinery takes.
std::optional<cv::Point2d> patchShift(const cv::Mat &template8, const cv::Mat &drawn2)
{
    cv::Mat t;
    template8.convertTo(t, CV_32F);
    const auto normalise = [](cv::Mat &m) {
        cv::Scalar mean, deviation;
        cv::meanStdDev(m, mean, deviation);
        if (!(deviation[0] > 1e-3))
            return false;
        m = (m - mean[0]) / (deviation[0] * std::sqrt(double(m.total())));
        return true;
    };
    if (!normalise(t))
        return std::nullopt;
    cv::Mat gx, gy;
    cv::Scharr(t, gx, CV_32F, 1, 0, 1.0 / 32);
    cv::Scharr(t, gy, CV_32F, 0, 1, 1.0 / 32);
    const double a = gx.dot(gx), b = gx.dot(gy), c = gy.dot(gy);
    const double det = a * c - b * b;
    if (!(det > 0))
        return std::nullopt;
    const cv::Point2d middle((t.cols - 1) / 2.0 + kMargin, (t.rows - 1) / 2.0 + kMargin);
    cv::Point2d p(0, 0);
    cv::Mat seen;
    for (int step = 0; step < kPatchSteps; ++step) {
        cv::getRectSubPix(drawn2, t.size(),
                          cv::Point2f(float(middle.x + p.x), float(middle.y + p.y)), seen, CV_32F);
        if (!normalise(seen))
            return std::nullopt;
        const cv::Mat error = seen - t;
        const double ex = gx.dot(error), ey = gy.dot(error);
        // Inverse composition: the template's step, taken back on the picture's side.
        const cv::Point2d d((c * ex - b * ey) / det, (a * ey - b * ex) / det);
        p -= d;
        if (std::hypot(p.x, p.y) > kMargin - 1)
            return std::nullopt; // slipped out of reach
        if (std::hypot(d.x, d.y) < 1e-3)
            break;
    }
    cv::getRectSubPix(drawn2, t.size(), cv::Point2f(float(middle.x + p.x), float(middle.y + p.y)),
                      seen, CV_32F);
    if (!normalise(seen) || !(seen.dot(t) >= kLeastCorrelation))
        return std::nullopt;
    return p;
}

struct Fine {
    Map drawnAt;
    int places = 0, tried = 0;
};

// Patches of picture 1 at `level` (pixels 2^level pixels wide), each found in picture 2 as
// drawn by the result so far; the similarity that carries them is the better result. At
// level 0 the patches are at full size.
Result<Fine> measureFine(const GreyLevels &picture1, const GreyLevels &picture2,
                         const Map &fromPicture1To2, const Region &region, const Map &coarse,
                         int level, int mostPatches, const std::atomic_bool *cancel)
{
    const cv::Mat &grey1 = picture1.level(level);
    const double f = std::ldexp(1.0, level);
    // The region in the level's pixels.
    const Region in{region.left / f, region.top / f, region.right / f, region.bottom / f};
    const int reach = kPatch + 2 * kMargin;
    // A patch's samples (OpenCV's frame) in picture 1's pixels, margin included.
    const auto frameOf = [&](const cv::Rect &patch) {
        return Map{{f, 0, (patch.x - kMargin + 0.5) * f, 0, f, (patch.y - kMargin + 0.5) * f}};
    };
    std::vector<Site> sites;
    for (int sy = 0; sy < kSitesY; ++sy) {
        for (int sx = 0; sx < kSitesX; ++sx) {
            const double cx =
                in.left + kMargin + kPatch / 2.0 + (in.width() - reach) * (sx + 0.5) / kSitesX;
            const double cy =
                in.top + kMargin + kPatch / 2.0 + (in.height() - reach) * (sy + 0.5) / kSitesY;
            const cv::Rect patch(int(std::floor(cx - kPatch / 2.0)),
                                 int(std::floor(cy - kPatch / 2.0)), kPatch, kPatch);
            if ((patch & cv::Rect(0, 0, grey1.cols, grey1.rows)) != patch)
                continue;
            if (!coversPicture(compose(fromPicture1To2, compose(coarse, frameOf(patch))),
                               {reach, reach}, picture2.width(), picture2.height()))
                continue;
            const double structure = ControlPoints::structureOf(grey1(patch));
            if (structure >= kLeastStructure)
                sites.push_back({patch, structure});
        }
    }
    if (sites.size() > std::size_t(mostPatches)) {
        std::partial_sort(sites.begin(), sites.begin() + mostPatches, sites.end(),
                          [](const Site &a, const Site &b) { return a.structure > b.structure; });
        sites.resize(std::size_t(mostPatches));
    }

    std::vector<PointF> from, to;
    for (const Site &site : sites) {
        if (cancelled(cancel))
            return dropped();
        const cv::Mat drawn2 =
            sampled(picture2, compose(fromPicture1To2, compose(coarse, frameOf(site.patch))),
                    {reach, reach});
        const std::optional<cv::Point2d> shift = patchShift(grey1(site.patch), drawn2);
        if (!shift)
            continue;
        const double dx = shift->x, dy = shift->y;
        const PointF centre{(site.patch.x + kPatch / 2.0) * f, (site.patch.y + kPatch / 2.0) * f};
        from.push_back(centre);
        to.push_back(coarse({centre.x + dx * f, centre.y + dy * f}));
    }

    Fine fine;
    fine.tried = int(sites.size());
    if (from.size() < 4)
        return sites.size() < 4 ? Failure{Reasons::tooLittleStructure()} : notMeasurable();
    std::optional<Map> fitted = affineFit(from, to);
    // Places that disagree with the rest (something that differs between the pictures) are
    // left out, once.
    std::vector<double> errors;
    for (std::size_t i = 0; fitted && i < from.size(); ++i) {
        const PointF p = (*fitted)(from[i]);
        errors.push_back(std::hypot(p.x - to[i].x, p.y - to[i].y));
    }
    std::vector<double> sorted = errors;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const double limit = std::max(0.25 * f, 3 * sorted[sorted.size() / 2]);
    std::vector<PointF> keptFrom, keptTo;
    for (std::size_t i = 0; i < errors.size(); ++i)
        if (errors[i] <= limit)
            keptFrom.push_back(from[i]), keptTo.push_back(to[i]);
    if (keptFrom.size() < 4 || 2 * keptFrom.size() < sites.size())
        return Failure{Reasons::differentViewpoints()};
    fitted = affineFit(keptFrom, keptTo);
    if (!fitted || !plausible(*fitted))
        return notMeasurable();
    fine.drawnAt = *fitted;
    fine.places = int(keptFrom.size());
    return fine;
}

// The part of `region` that both pictures cover, as a rectangle around picture 2's corners.
Region overlapOf(const Region &region, int width1, int height1, const Map &fromPicture2To1,
                 int width2, int height2)
{
    Region r{std::max(region.left, 0.0), std::max(region.top, 0.0),
             std::min(region.right, double(width1)), std::min(region.bottom, double(height1))};
    double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
    for (const PointF corner : {PointF{0, 0}, PointF{double(width2), 0}, PointF{0, double(height2)},
                                PointF{double(width2), double(height2)}}) {
        const PointF p = fromPicture2To1(corner);
        left = std::min(left, p.x), right = std::max(right, p.x);
        top = std::min(top, p.y), bottom = std::max(bottom, p.y);
    }
    r.left = std::max(r.left, std::floor(left));
    r.top = std::max(r.top, std::floor(top));
    r.right = std::min(r.right, std::ceil(right));
    r.bottom = std::min(r.bottom, std::ceil(bottom));
    return r;
}

} // namespace

QString notMeasurableText()
{
    return QStringLiteral("Versatz nicht messbar");
}

Map placement(const ControlPoints::Values &values, int width2, int height2)
{
    const PointF o = ControlPoints::landing(values, {0, 0}, width2, height2);
    const PointF x = ControlPoints::landing(values, {1, 0}, width2, height2);
    const PointF y = ControlPoints::landing(values, {0, 1}, width2, height2);
    return {{x.x - o.x, y.x - o.x, o.x, x.y - o.y, y.y - o.y, o.y}};
}

Map inverted(const Map &map)
{
    const double d = determinant(map);
    const double *m = map.m;
    const double a = m[4] / d, b = -m[1] / d, c = -m[3] / d, e = m[0] / d;
    return {{a, b, -(a * m[2] + b * m[5]), c, e, -(c * m[2] + e * m[5])}};
}

Map compose(const Map &a, const Map &b)
{
    const double *x = a.m, *y = b.m;
    return {{x[0] * y[0] + x[1] * y[3], x[0] * y[1] + x[1] * y[4], x[0] * y[2] + x[1] * y[5] + x[2],
             x[3] * y[0] + x[4] * y[3], x[3] * y[1] + x[4] * y[4],
             x[3] * y[2] + x[4] * y[5] + x[5]}};
}

std::optional<Map> affineFit(const std::vector<PointF> &from, const std::vector<PointF> &to)
{
    const std::size_t n = from.size();
    if (n < 3)
        return std::nullopt;
    PointF a0, b0;
    for (std::size_t i = 0; i < n; ++i)
        a0.x += from[i].x, a0.y += from[i].y, b0.x += to[i].x, b0.y += to[i].y;
    a0 = {a0.x / n, a0.y / n}, b0 = {b0.x / n, b0.y / n};
    double xx = 0, xy = 0, yy = 0, ux = 0, uy = 0, vx = 0, vy = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double x = from[i].x - a0.x, y = from[i].y - a0.y;
        const double u = to[i].x - b0.x, v = to[i].y - b0.y;
        xx += x * x, xy += x * y, yy += y * y;
        ux += u * x, uy += u * y, vx += v * x, vy += v * y;
    }
    const double det = xx * yy - xy * xy;
    // Points on a line, or nearly: no turn or scale across it.
    if (!(det > 1e-9 * (xx + yy) * (xx + yy)))
        return std::nullopt;
    const double a = (ux * yy - uy * xy) / det, b = (uy * xx - ux * xy) / det;
    const double d = (vx * yy - vy * xy) / det, e = (vy * xx - vx * xy) / det;
    return Map{{a, b, b0.x - a * a0.x - b * a0.y, d, e, b0.y - d * a0.x - e * a0.y}};
}

Result<Measurement> measure(const GreyLevels &picture1, const GreyLevels &picture2,
                            const ControlPoints::Values &values, const Region &region,
                            const std::atomic_bool *cancel)
{
    const Map placed = placement(values, picture2.width(), picture2.height());
    if (!(std::abs(determinant(placed)) > 1e-12))
        return notMeasurable();
    const Map fromPicture1To2 = inverted(placed);
    const Region overlap = overlapOf(region, picture1.width(), picture1.height(), placed,
                                     picture2.width(), picture2.height());
    if (!(overlap.width() >= kSmallestOverlap && overlap.height() >= kSmallestOverlap))
        return Failure{Reasons::tooLittleOverlap()};

    const Result<Coarse> coarse =
        measureCoarse(picture1, picture2, fromPicture1To2, overlap, cancel);
    if (!coarse)
        return Failure{coarse.error()};
    if (cancelled(cancel))
        return dropped();

    Measurement m;
    m.centre = {(overlap.left + overlap.right) / 2, (overlap.top + overlap.bottom) / 2};
    m.confidence = coarse->correlation;
    m.places = 1;
    if (coarse->step > 1) {
        // From the grid's samples down to full-size pixels: a round's patches find their
        // place within their margin from a start off by a grid sample or two, or by a tenth
        // of a pixel of a level up to 16 times coarser.
        Map so = coarse->drawnAt;
        int level = std::min(picture1.count() - 1,
                             std::max(0, int(std::ceil(std::log2(coarse->step / 4)))));
        for (;;) {
            const Result<Fine> fine =
                measureFine(picture1, picture2, fromPicture1To2, overlap, so, level,
                            level == 0 ? kMostPatches : kMostPatchesOnTheWay, cancel);
            if (!fine)
                return Failure{fine.error()};
            so = fine->drawnAt;
            if (level == 0) {
                m.places = fine->places;
                m.confidence *= double(fine->places) / fine->tried;
                break;
            }
            level = std::max(0, level - 4);
        }
        m.drawnAt = so;
    } else {
        m.drawnAt = coarse->drawnAt;
    }

    const PointF at = m.drawnAt(m.centre);
    m.shiftX = at.x - m.centre.x;
    m.shiftY = at.y - m.centre.y;
    m.angle = turnDegrees(m.drawnAt);
    m.scale = 100 * scaleFactor(m.drawnAt);
    // The offset over the overlap: on a grid of its points that picture 2 covers.
    double sum = 0;
    int n = 0;
    for (int j = 0; j <= 8; ++j) {
        for (int i = 0; i <= 8; ++i) {
            const PointF p{overlap.left + overlap.width() * i / 8,
                           overlap.top + overlap.height() * j / 8};
            const PointF q = fromPicture1To2(p);
            if (q.x < 0 || q.y < 0 || q.x > picture2.width() || q.y > picture2.height())
                continue;
            const PointF d = m.drawnAt(p);
            const double off = std::hypot(d.x - p.x, d.y - p.y);
            m.largest = std::max(m.largest, off);
            sum += off * off;
            ++n;
        }
    }
    m.rms = n ? std::sqrt(sum / n) : std::hypot(m.shiftX, m.shiftY);
    return m;
}

namespace {

QString signedNumber(double v, int decimals)
{
    QLocale german(QLocale::German);
    german.setNumberOptions(QLocale::OmitGroupSeparator);
    const double unit = std::pow(10.0, decimals);
    double r = std::round(v * unit) / unit;
    if (r == 0)
        r = 0; // no "−0,0"
    return (r < 0 ? QStringLiteral("\u2212") : QStringLiteral("+")) +
           german.toString(std::abs(r), 'f', decimals);
}

QString scaleNumber(double percent)
{
    QLocale german(QLocale::German);
    german.setNumberOptions(QLocale::OmitGroupSeparator);
    return german.toString(percent, 'f', 1);
}

} // namespace

QString text(const Result<Measurement> &measurement)
{
    if (!measurement)
        return notMeasurableText();
    const Measurement &m = measurement.value();
    return QStringLiteral(
               "Versatz x %1 px, y %2 px \u00b7 Drehung %3\u00b0 \u00b7 Ma\u00dfstab %4 %")
        .arg(signedNumber(m.shiftX, 1), signedNumber(m.shiftY, 1), signedNumber(m.angle, 2),
             scaleNumber(m.scale));
}

QString shortText(const Result<Measurement> &measurement)
{
    if (!measurement)
        return text(measurement);
    const Measurement &m = measurement.value();
    const auto shift = [](double v) { return signedNumber(v, std::abs(v) < 9.95 ? 1 : 0); };
    return QStringLiteral("Versatz %1 | %2 px \u00b7 %3\u00b0 \u00b7 %4 %")
        .arg(shift(m.shiftX), shift(m.shiftY),
             signedNumber(m.angle, std::abs(m.angle) < 9.995 ? 2 : 1), scaleNumber(m.scale));
}

} // namespace Misalignment
