#include "ChangeFinder.h"

#include "ChangeCompare.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <optional>

namespace ChangeFinder {

namespace {

using BrightnessMatch::ArgbPixels;
// Both pictures are blurred this much (a Gaussian's sigma, pixels) before they are compared:
// two shots of one scene are never equally sharp, and JPEG's blocks and grain average out.
constexpr double kBlur = 1.0;
// Values this close to either end of the scale count as clipped: JPEG rings around a
// clipped colour by a few levels.
constexpr double kClipMargin = 8.0;

cv::Mat wrap(const ArgbPixels &p)
{
    return cv::Mat(p.height, p.width, CV_8UC4, const_cast<std::uint32_t *>(p.pixels),
                   std::size_t(p.stride));
}

int factorFor(int width, int height)
{
    const int longest = std::max(width, height);
    int f = 1;
    while (f < 4 && longest / (2 * f) >= kLevelSide)
        f *= 2;
    return f;
}

// The colour planes of BGRA pixels; with `mapped`, mapped as picture 2's. Both pictures are
// held to the range of values that neither has clipped: a part white in both stays white in
// one and turns grey in the other once the brightness is matched, and no change is there.
Planes planesOf(const cv::Mat &bgra, const BrightnessMatch::Match &match, bool mapped)
{
    cv::Mat channels[4];
    cv::split(bgra, channels);
    Planes planes;
    for (int c = 0; c < 3; ++c) {
        cv::Mat &plane = planes[std::size_t(c)];
        channels[2 - c].convertTo(plane, CV_32F, mapped ? match.gain[c] : 1.0,
                                  mapped ? match.offset[c] : 0.0);
        const double a = match.apply(c, kClipMargin), b = match.apply(c, 255 - kClipMargin);
        const double low = std::max(kClipMargin, std::min(a, b)),
                     high = std::min(255 - kClipMargin, std::max(a, b));
        plane = cv::max(cv::min(plane, high), low);
        cv::GaussianBlur(plane, plane, cv::Size(0, 0), kBlur, kBlur, cv::BORDER_REPLICATE);
    }
    return planes;
}

Planes padded(const Planes &planes)
{
    Planes out;
    for (std::size_t c = 0; c < 3; ++c)
        cv::copyMakeBorder(planes[c], out[c], 1, 1, 1, 1, cv::BORDER_REPLICATE);
    return out;
}

cv::Mat smoothed(const cv::Mat &difference)
{
    cv::Mat s;
    cv::boxFilter(difference, s, -1, cv::Size(3, 3), cv::Point(-1, -1), true, cv::BORDER_REPLICATE);
    return s;
}

// The median and the robust spread (1.4826 × median absolute deviation) of values.
struct Spread {
    double median = 0, spread = 0;
};

Spread spreadOf(std::vector<float> values)
{
    if (values.empty())
        return {};
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    const float median = *middle;
    for (float &v : values)
        v = std::abs(v - median);
    std::nth_element(values.begin(), middle, values.end());
    return {median, 1.4826 * *middle};
}

// Up to about `most` values of `m` where `mask` is set, on a regular grid.
std::vector<float> sampled(const cv::Mat &m, const cv::Mat &mask, std::int64_t covered,
                           std::int64_t most)
{
    const int step = std::max(1, int(std::ceil(std::sqrt(double(covered) / double(most)))));
    std::vector<float> values;
    values.reserve(std::size_t(std::min(covered, most * 2)));
    for (int y = step / 2; y < m.rows; y += step) {
        const float *row = m.ptr<float>(y);
        const std::uint8_t *in = mask.ptr<std::uint8_t>(y);
        for (int x = step / 2; x < m.cols; x += step)
            if (in[x])
                values.push_back(row[x]);
    }
    return values;
}

// Where picture 2 covers fully, with room for the blur and the shifts: alpha 255 there and
// around.
cv::Mat fullCover(const cv::Mat &bgra)
{
    cv::Mat alpha, mask;
    cv::extractChannel(bgra, alpha, 3);
    cv::compare(alpha, 255, mask, cv::CMP_EQ);
    cv::erode(mask, mask, cv::Mat(), cv::Point(-1, -1), 1 + int(std::ceil(2 * kBlur)),
              cv::BORDER_CONSTANT, cv::Scalar(0));
    return mask;
}

// The difference at full size inside `box` (which keeps a pixel from the picture's edges):
// the comparison, the 3 × 3 mean of how far outside, and the coverage there.
struct Patch {
    Compared difference;
    cv::Mat smooth, cover;
};

Patch patchAt(const cv::Mat &p1, const cv::Mat &p2, const BrightnessMatch::Match &match,
              cv::Rect box)
{
    const cv::Rect around(box.x - 1, box.y - 1, box.width + 2, box.height + 2);
    Patch patch;
    patch.difference = compared(planesOf(p1(box), match, false), planesOf(p2(around), match, true));
    patch.smooth = smoothed(patch.difference.outside);
    patch.cover = fullCover(p2(around))(cv::Rect(1, 1, box.width, box.height)).clone();
    return patch;
}

// The full-size noise, from tiles spread evenly over the overlap: a few changed tiles do not
// move a median. The tiles lie on a grid over the whole picture; where the overlap is too
// small for enough of them, the grid is drawn closer. Nothing when no tile fits.
std::optional<double> fullSizeNoise(const cv::Mat &p1, const cv::Mat &p2,
                                    const BrightnessMatch::Match &match, const cv::Mat &levelCover,
                                    int factor)
{
    constexpr int kTile = 48, kEnoughTiles = 24, kMostTiles = 400;
    const cv::Rect inside(1, 1, p1.cols - 2, p1.rows - 2);
    const auto covered = [&](const cv::Rect &tile) {
        const cv::Rect level(tile.x / factor, tile.y / factor, kTile / factor + 1,
                             kTile / factor + 1);
        return (tile & inside) == tile &&
               (level & cv::Rect(0, 0, levelCover.cols, levelCover.rows)) == level &&
               cv::countNonZero(levelCover(level)) == level.area();
    };
    const auto tilesAt = [&](int step) {
        std::vector<cv::Rect> tiles;
        for (int y = step / 2; y + kTile <= p1.rows; y += step)
            for (int x = step / 2; x + kTile <= p1.cols; x += step)
                if (const cv::Rect tile(x, y, kTile, kTile); covered(tile))
                    tiles.push_back(tile);
        return tiles;
    };
    const int sparse = std::max(kTile, int(std::sqrt(double(p1.cols) * double(p1.rows) / 196.0)));
    std::vector<cv::Rect> tiles = tilesAt(sparse);
    if (int(tiles.size()) < kEnoughTiles && sparse > kTile)
        tiles = tilesAt(kTile);
    if (tiles.empty())
        return std::nullopt;
    // Every so many of a dense grid, spread over all of it.
    const std::size_t stride = std::max<std::size_t>(1, tiles.size() / kMostTiles);
    std::vector<float> values;
    for (std::size_t t = 0; t < tiles.size(); t += stride) {
        const Patch patch = patchAt(p1, p2, match, tiles[t]);
        for (int y = 1; y < kTile - 1; ++y)
            for (int x = 1; x < kTile - 1; ++x)
                values.push_back(patch.difference.signedDifference.at<float>(y, x));
    }
    return spreadOf(std::move(values)).spread;
}

// Regions less than `gap` pixels apart as one: near a strong edge a faint change falls
// below the threshold, and one change would be told as several pieces.
void mergeNeighbours(std::vector<Region> &regions, int gap)
{
    for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t i = 0; i < regions.size() && !merged; ++i)
            for (std::size_t j = i + 1; j < regions.size() && !merged; ++j) {
                Region &a = regions[i];
                const Region &b = regions[j];
                if (a.x - gap >= b.x + b.w || b.x - gap >= a.x + a.w || a.y - gap >= b.y + b.h ||
                    b.y - gap >= a.y + a.h)
                    continue;
                const int right = std::max(a.x + a.w, b.x + b.w);
                const int bottom = std::max(a.y + a.h, b.y + b.h);
                a.x = std::min(a.x, b.x);
                a.y = std::min(a.y, b.y);
                a.w = right - a.x;
                a.h = bottom - a.y;
                a.score += b.score;
                regions.erase(regions.begin() + std::ptrdiff_t(j));
                merged = true;
            }
    }
}

Failure cancelled()
{
    return Failure{QStringLiteral("Die Suche nach Änderungen wurde abgebrochen.")};
}

} // namespace

BrightnessMatch::ArgbPixels argbPixels(const QImage &image)
{
    return {reinterpret_cast<const std::uint32_t *>(image.constBits()), image.bytesPerLine(),
            image.width(), image.height()};
}

Result<Changes> find(const ArgbPixels &picture1, const ArgbPixels &aligned2,
                     const BrightnessMatch::Match &match, const Background::CancelToken &cancel)
{
    if (picture1.empty() || aligned2.empty() || picture1.width != aligned2.width ||
        picture1.height != aligned2.height)
        return Failure{QStringLiteral("Bild 2 ist nicht in der Größe von Bild 1 ausgerichtet.")};
    Changes changes;
    const cv::Mat p1 = wrap(picture1), p2 = wrap(aligned2);
    const int f = factorFor(picture1.width, picture1.height);
    changes.factor = f;

    // The search level: area averages, so a change keeps its contrast and noise shrinks.
    cv::Mat level1 = p1, level2 = p2;
    if (f > 1) {
        const cv::Size size(picture1.width / f, picture1.height / f);
        cv::resize(p1, level1, size, 0, 0, cv::INTER_AREA);
        cv::resize(p2, level2, size, 0, 0, cv::INTER_AREA);
    }
    if (cancel.isCancelled())
        return cancelled();
    const cv::Mat cover = fullCover(level2);
    const std::int64_t covered = cv::countNonZero(cover);
    changes.overlap = covered * f * f;
    if (changes.overlap < kSmallestOverlap)
        return Failure{QStringLiteral("Bild 2 überdeckt Bild 1 zu wenig, um Änderungen zu finden "
                                      "(%1 Pixel, mindestens %2).")
                           .arg(changes.overlap)
                           .arg(kSmallestOverlap)};

    const Compared difference =
        compared(planesOf(level1, match, false), padded(planesOf(level2, match, true)));
    const cv::Mat smooth = smoothed(difference.outside);
    if (cancel.isCancelled())
        return cancelled();
    const double levelNoise =
        spreadOf(sampled(difference.signedDifference, cover, covered, 1 << 20)).spread;
    // Where no full-size tile fits the overlap (a narrow strip), the reduced level's noise
    // scaled back: averaging f × f pixels of independent noise divides its spread by f.
    changes.noise =
        f == 1 ? levelNoise : fullSizeNoise(p1, p2, match, cover, f).value_or(levelNoise * f);
    changes.threshold = kNoiseMultiple * std::max(levelNoise, kSmallestSpread);
    const double fullThreshold = kNoiseMultiple * std::max(changes.noise, kSmallestSpread);
    if (cancel.isCancelled())
        return cancelled();

    // Changed pixels, small gaps closed, as connected regions.
    cv::Mat changed;
    cv::compare(smooth, changes.threshold, changed, cv::CMP_GT);
    changed &= cover;
    cv::morphologyEx(changed, changed, cv::MORPH_CLOSE, cv::Mat());
    changed &= cover;
    cv::Mat labels, stats, centroids;
    const int count =
        cv::connectedComponentsWithStats(changed, labels, stats, centroids, 8, CV_32S);

    const cv::Rect inside(1, 1, picture1.width - 2, picture1.height - 2);
    for (int label = 1; label < count; ++label) {
        if (cancel.isCancelled())
            return cancelled();
        const int area = stats.at<int>(label, cv::CC_STAT_AREA);
        if (std::int64_t(area) * f * f < kSmallestRegion)
            continue;
        const cv::Rect box(
            stats.at<int>(label, cv::CC_STAT_LEFT), stats.at<int>(label, cv::CC_STAT_TOP),
            stats.at<int>(label, cv::CC_STAT_WIDTH), stats.at<int>(label, cv::CC_STAT_HEIGHT));
        double excess = 0;
        for (int y = box.y; y < box.br().y; ++y) {
            const int *l = labels.ptr<int>(y);
            const float *s = smooth.ptr<float>(y);
            for (int x = box.x; x < box.br().x; ++x)
                if (l[x] == label)
                    excess += s[x];
        }
        Region r{box.x * f, box.y * f, box.width * f, box.height * f,
                 std::int64_t(area) * f * f * (excess / area)};
        if (f > 1) {
            // At full size inside the box and a level pixel around it: the changed pixels
            // there that belong to this region give its exact box and score.
            const cv::Rect fullBox = cv::Rect(r.x - f, r.y - f, r.w + 2 * f, r.h + 2 * f) & inside;
            if (fullBox.empty())
                continue;
            const Patch patch = patchAt(p1, p2, match, fullBox);
            int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
            std::int64_t pixels = 0;
            double fullExcess = 0;
            for (int y = 0; y < fullBox.height; ++y) {
                const int ly = std::min((fullBox.y + y) / f, labels.rows - 1);
                const float *s = patch.smooth.ptr<float>(y);
                const std::uint8_t *c = patch.cover.ptr<std::uint8_t>(y);
                for (int x = 0; x < fullBox.width; ++x) {
                    if (!c[x] || s[x] <= fullThreshold)
                        continue;
                    // Within a level pixel of the region found.
                    const int lx = std::min((fullBox.x + x) / f, labels.cols - 1);
                    bool near = false;
                    for (int dy = -1; dy <= 1 && !near; ++dy)
                        for (int dx = -1; dx <= 1 && !near; ++dx) {
                            const int yy = ly + dy, xx = lx + dx;
                            near = yy >= 0 && xx >= 0 && yy < labels.rows && xx < labels.cols &&
                                   labels.at<int>(yy, xx) == label;
                        }
                    if (!near)
                        continue;
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                    ++pixels;
                    fullExcess += s[x];
                }
            }
            // A change too faint to pass at full size, where the noise is larger, keeps the
            // box and score the reduced level gave it.
            if (pixels >= kSmallestRegion) {
                r.x = fullBox.x + left;
                r.y = fullBox.y + top;
                r.w = right - left + 1;
                r.h = bottom - top + 1;
                r.score = fullExcess;
            }
        }
        changes.regions.push_back(r);
    }
    mergeNeighbours(changes.regions, 2 * f + 4);
    std::sort(changes.regions.begin(), changes.regions.end(),
              [](const Region &a, const Region &b) { return a.score > b.score; });
    return changes;
}

QImage markedDifference(const ArgbPixels &picture1, const ArgbPixels &aligned2,
                        const BrightnessMatch::Match &match, const std::vector<Region> &regions)
{
    if (picture1.empty() || aligned2.empty() || picture1.width != aligned2.width ||
        picture1.height != aligned2.height)
        return {};
    QImage out(picture1.width, picture1.height, QImage::Format_ARGB32);
    if (out.isNull())
        return {};
    for (int y = 0; y < picture1.height; ++y) {
        const std::uint32_t *a = picture1.row(y), *b = aligned2.row(y);
        auto *o = reinterpret_cast<std::uint32_t *>(out.scanLine(y));
        for (int x = 0; x < picture1.width; ++x) {
            if ((b[x] >> 24) != 255) {
                o[x] = 0;
                continue;
            }
            std::uint32_t pixel = 0xff000000u;
            for (int c = 0; c < 3; ++c) {
                const int shift = 16 - 8 * c;
                const double v2 = match.apply(c, double((b[x] >> shift) & 0xff));
                const double d = std::abs(double((a[x] >> shift) & 0xff) - v2);
                pixel |= std::uint32_t(std::min(255.0, std::round(d))) << shift;
            }
            o[x] = pixel;
        }
    }
    constexpr std::uint32_t kOutline = 0xffffff00u;
    const auto fill = [&](int x0, int y0, int x1, int y1) {
        x0 = std::max(x0, 0), y0 = std::max(y0, 0);
        x1 = std::min(x1, out.width()), y1 = std::min(y1, out.height());
        for (int y = y0; y < y1; ++y) {
            auto *o = reinterpret_cast<std::uint32_t *>(out.scanLine(y));
            std::fill(o + x0, o + std::max(x0, x1), kOutline);
        }
    };
    for (const Region &r : regions) {
        const int x0 = r.x - 2, y0 = r.y - 2, x1 = r.x + r.w + 2, y1 = r.y + r.h + 2;
        fill(x0, y0, x1, y0 + 2);
        fill(x0, y1 - 2, x1, y1);
        fill(x0, y0, x0 + 2, y1);
        fill(x1 - 2, y0, x1, y1);
    }
    return out;
}

} // namespace ChangeFinder
