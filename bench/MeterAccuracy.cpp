// The accuracy of the misalignment meter and of the fine alignment on picture pairs with a
// known overlay (photo-like scenes of 6 and 24 megapixels, zoom 50 to 200 %, turned,
// squeezed, brightness changed, JPEG on both sides):
//  - the meter's own error: picture 2 placed off its true place by known amounts (up to
//    5 pixels and 1°), measured over the whole of picture 1 (the fit view) and over a
//    1920 × 1080 view at 100 %: the largest distance between the measured and the true
//    offset anywhere in the measured part, and the errors of the figures shown: the shift at
//    the middle, the turn and the scale;
//  - fine alignment from starts 3 % of zoom, 2° and 15 pixels off: how far picture 2 then
//    lands from its true place over the overlap (the controls' rounding included), and
//    what the meter then reads.
//
//   meter_accuracy [--only NAME] [--photo FILE]...
//
// With --photo, pairs are also cut from the photographs given (picture 1 a crop of 80 % of
// the photograph, picture 2 carried through a known overlay from it).
//
// One core. Exits 1 when a goal is missed (the shift shown 0.1 px and the turn 0.02°; fine
// alignment 0.5 px).
#include "AlignmentPairs.h"
#include "FineAlignment.h"
#include "GreyLevels.h"
#include "Misalignment.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>

#include <opencv2/core/utility.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using ControlPoints::PointF;
using ControlPoints::Values;
using Misalignment::Map;

struct Case {
    const char *name;
    int scene;
    cv::Size size1;
    double extent; // picture 2 covers this share of picture 1's width
    Values truth;  // zoom2, compression, angle (the shift is worked out)
    double gain, offset;
};

const cv::Size k6MP(3000, 2000);
const cv::Size k24MP(6000, 4000);

Values v(double zoom, double compression, double angle)
{
    return AlignmentPairs::values(zoom, compression, angle);
}

const Case kCases[] = {
    {"straight", 1, k6MP, 0.9, v(100, 100, 0), 1.0, 0},
    {"zoom73-turn12", 2, k6MP, 0.8, v(73.41, 100, 12.37), 1.15, -10},
    {"zoom187-turn-68", 3, k6MP, 0.7, v(187.23, 100, -67.8), 0.85, 12},
    {"zoom53-turn90", 4, k6MP, 0.9, v(52.6, 100, 90), 1.2, 0},
    {"zoom50-turn-3", 8, k6MP, 1.0, v(50, 100, -3.33), 0.8, 0},
    {"zoom200-turn45", 7, k6MP, 0.6, v(200, 100, 45.01), 1.0, 15},
    {"squeezed89", 9, k6MP, 0.85, v(95.2, 88.8, 0), 1.1, -5},
    {"turn33-squeezed92", 11, k6MP, 0.85, v(66.6, 91.5, 33.3), 1.2, -15},
    {"24MP-zoom98-turn6", 13, k24MP, 0.95, v(97.53, 100, 5.81), 1.1, -6},
    {"24MP-zoom140-turn-44", 14, k24MP, 0.8, v(140.2, 100, -44.4), 0.9, 6},
};

struct Made {
    AlignmentPairs::Made pair;
    Values truth;
    cv::Size size1, size2;
};

Made make(const Case &c, const cv::Mat &photo = {})
{
    const cv::Size sceneSize(int(c.size1.width * 1.4), int(c.size1.height * 1.4));
    const cv::Mat scene =
        photo.empty() ? AlignmentPairs::photoLikeScene(sceneSize, std::uint32_t(c.scene)) : photo;
    AlignmentPairs::Recipe recipe = AlignmentPairs::recipeFor(
        c.size1, c.extent, c.truth, c.size1.width * 0.5, c.size1.height * 0.5, c.gain, c.offset);
    // A photograph is as large as it is: picture 1 from its middle.
    if (!photo.empty())
        recipe.origin =
            cv::Point((photo.cols - c.size1.width) / 2, (photo.rows - c.size1.height) / 2);
    Result<AlignmentPairs::Made> made = AlignmentPairs::makePair(scene, recipe);
    if (!made) {
        std::fprintf(stderr, "%s: %s\n", c.name, qPrintable(made.error()));
        std::exit(2);
    }
    return {std::move(made.value()), recipe.truth, recipe.size1, recipe.size2};
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    std::string only;
    std::vector<std::string> photos;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--only"))
            only = argv[i + 1];
        else if (!std::strcmp(argv[i], "--photo"))
            photos.push_back(argv[i + 1]);
    }
    cv::setNumThreads(1);

    // The photographs as scenes, with cases of their own: picture 1 is 80 % of the
    // photograph, picture 2 from zoom 92 to 108 %, turned up to 5°.
    std::vector<cv::Mat> scenes(std::size(kCases));
    std::vector<Case> cases(std::begin(kCases), std::end(kCases));
    std::vector<std::string> names;
    names.reserve(photos.size() * 3);
    for (const std::string &path : photos) {
        QImage image(QString::fromStdString(path));
        if (image.isNull()) {
            std::fprintf(stderr, "%s: not a picture\n", path.c_str());
            return 2;
        }
        image = image.convertToFormat(QImage::Format_BGR888);
        const cv::Mat photo =
            cv::Mat(image.height(), image.width(), CV_8UC3, image.bits(), image.bytesPerLine())
                .clone();
        const cv::Size size1(int(photo.cols * 0.8), int(photo.rows * 0.8));
        const std::string base = QFileInfo(QString::fromStdString(path)).baseName().toStdString();
        const struct {
            const char *suffix;
            Values truth;
        } photoCases[] = {{"-straight", v(100, 100, 0)},
                          {"-zoom92-turn3", v(92.5, 100, 3.2)},
                          {"-zoom108-turn-5", v(108.4, 100, -4.9)}};
        for (const auto &pc : photoCases) {
            names.push_back("photo-" + base + pc.suffix);
            cases.push_back({names.back().c_str(), 0, size1, 0.85, pc.truth, 1.12, -9});
            scenes.push_back(photo);
        }
    }

    // Offsets of picture 2 from its true place: whole-pixel shifts (the controls hold no
    // other), turns and scales.
    struct Offset {
        double dx, dy, turn, scale;
    } const offsets[] = {{5, -3, 0, 1}, {-2, 4, 1, 1}, {3, 5, -0.6, 1.004}, {0, 0, 0.25, 0.996}};
    // Starts for the fine alignment: zoom factor, turn, shifts.
    const Offset starts[] = {{15, -15, 2, 1.03}, {-15, 10, -2, 0.97}};

    bool met = true;
    double worstMeter = 0, worstLargest = 0, worstTurn = 0, worstAligned = 0, worstReading = 0;
    std::printf("%-22s %-9s | %9s %9s %9s %9s | %8s %8s %8s %6s\n", "pair", "view", "largest",
                "centre", "turn deg", "scale %", "aligned", "mean", "reads", "rounds");
    for (std::size_t ci = 0; ci < cases.size(); ++ci) {
        const Case &c = cases[ci];
        if (!only.empty() && only != c.name)
            continue;
        const Made m = make(c, scenes[ci]);
        const auto grey1 = Misalignment::GreyLevels::make(m.pair.picture1);
        const auto grey2 = Misalignment::GreyLevels::make(m.pair.picture2);
        const Map truth = Misalignment::placement(m.truth, m.size2.width, m.size2.height);
        const double cx = m.size1.width / 2.0, cy = m.size1.height / 2.0;
        // The 1920 × 1080 view at 100 %, or as much of it as a small picture has.
        const double hw = std::min(960.0, cx), hh = std::min(540.0, cy);
        const Misalignment::Region views[] = {{0, 0, double(m.size1.width), double(m.size1.height)},
                                              {cx - hw, cy - hh, cx + hw, cy + hh}};
        const char *viewNames[] = {"fit", "1920x1080"};
        for (int vi = 0; vi < 2; ++vi) {
            double meterError = 0, turnError = 0, centreError = 0, scaleError = 0;
            for (const Offset &o : offsets) {
                Values placed = m.truth;
                placed.xMove += Extended(o.dx);
                placed.yMove += Extended(o.dy);
                placed.angle += Extended(o.turn);
                placed.zoom2 *= Extended(o.scale);
                const Map now = Misalignment::placement(placed, m.size2.width, m.size2.height);
                const Map exact = Misalignment::compose(now, Misalignment::inverted(truth));
                const auto r = Misalignment::measure(*grey1, *grey2, placed, views[vi]);
                if (!r) {
                    std::printf("%-22s %-9s | not measurable at offset %g,%g %g°\n", c.name,
                                viewNames[vi], o.dx, o.dy, o.turn);
                    met = false;
                    meterError = INFINITY;
                    continue;
                }
                // Over the measured part: the overlap within the view.
                const Misalignment::Region &view = views[vi];
                for (int j = 0; j <= 10; ++j) {
                    for (int i = 0; i <= 10; ++i) {
                        const PointF p{view.left + view.width() * i / 10,
                                       view.top + view.height() * j / 10};
                        if (p.x < 0 || p.y < 0 || p.x > m.size1.width || p.y > m.size1.height)
                            continue;
                        const PointF q = Misalignment::inverted(now)(p);
                        if (q.x < 0 || q.y < 0 || q.x > m.size2.width || q.y > m.size2.height)
                            continue;
                        const PointF a = exact(p), b = r->drawnAt(p);
                        meterError = std::max(meterError, std::hypot(a.x - b.x, a.y - b.y));
                    }
                }
                const PointF ec = exact(r->centre);
                centreError = std::max(centreError, std::hypot(ec.x - r->centre.x - r->shiftX,
                                                               ec.y - r->centre.y - r->shiftY));
                const double exactScale =
                    100 * std::sqrt(std::abs(exact.m[0] * exact.m[4] - exact.m[1] * exact.m[3]));
                scaleError = std::max(scaleError, std::abs(r->scale - exactScale));
                const double exactTurn =
                    std::atan2(exact.m[1] - exact.m[3], exact.m[0] + exact.m[4]) * 180 / CV_PI;
                turnError = std::max(turnError, std::abs(r->angle - exactTurn));
            }
            std::printf("%-22s %-9s | %9.3f %9.3f %9.4f %9.4f |", c.name, viewNames[vi], meterError,
                        centreError, turnError, scaleError);
            worstMeter = std::max(worstMeter, centreError);
            worstLargest = std::max(worstLargest, meterError);
            worstTurn = std::max(worstTurn, turnError);
            // The goal is for the figures the meter shows: the shift at the middle and the turn.
            if (centreError > 0.1 || turnError > 0.02)
                met = false;
            if (vi == 1) {
                std::printf("\n");
                continue;
            }
            // Fine alignment over the whole of picture 1, from each start.
            for (const Offset &s : starts) {
                Values start = m.truth;
                start.xMove += Extended(s.dx);
                start.yMove += Extended(s.dy);
                start.angle += Extended(s.turn);
                start.zoom2 *= Extended(s.scale);
                const auto outcome = FineAlignment::refine(
                    start,
                    [&](const Values &values) {
                        return Misalignment::measure(*grey1, *grey2, values, views[0]);
                    },
                    views[0], m.size2.width, m.size2.height, ControlPoints::mainWindowRules());
                if (!outcome) {
                    std::printf(" failed: %s", qPrintable(outcome.error()));
                    met = false;
                    continue;
                }
                const AlignmentPairs::Error e =
                    AlignmentPairs::overlayError(m.truth, outcome->values, m.size1, m.size2);
                std::printf(" %8.3f %8.3f %8.3f %6d", e.max, e.mean, outcome->remaining.largest,
                            outcome->rounds);
                worstAligned = std::max(worstAligned, e.max);
                worstReading = std::max(worstReading, outcome->remaining.largest);
                if (e.max > 0.5 || outcome->remaining.largest > 0.5)
                    met = false;
            }
            std::printf("\n");
        }
    }
    std::printf("\nmeter: worst %.3f px, %.4f°; fine alignment: worst %.3f px, meter then reads "
                "at most %.3f px: %s\n",
                worstMeter, worstTurn, worstAligned, worstReading,
                met ? "goals met" : "goal MISSED");
    return met ? 0 : 1;
}
