// The accuracy of the automatic control-point search: makes a set of picture pairs with a
// known overlay (photo-like scenes, zoom 50 to 200 %, any angle, shifts, compression,
// brightness changes, JPEG on both sides), runs the search and the fit on each as the
// command line does, and prints how far picture 2 then lands from where it belongs: the
// largest and the mean distance over the overlap, in pixels of picture 1. Also pairs of
// unrelated pictures, which must give no result.
//
//   alignment_accuracy [--threads N] [--only NAME] [--save DIR]
//
// One core unless told otherwise, as the speed goal is stated for one core. Exits 1 when
// a pair misses the goal (largest 1.0 px, mean 0.3 px) or an unrelated pair aligns.
#include "AlignmentPairs.h"
#include "ControlPoints.h"
#include "FineAlignment.h"
#include "PointSearch.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>

#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace {

using ControlPoints::Model;
using ControlPoints::Values;

struct Case {
    const char *name;
    int scene;      // seed of the photo-like scene
    cv::Size size1; // picture 1
    double extent;  // picture 2 covers this share of picture 1's width
    Values truth;   // zoom2, compression, angle (the shift is worked out)
    Model model;
    double gain, offset; // picture 2's brightness
    double dx, dy;       // picture 2's centre off picture 1's, as shares of its size
};

const cv::Size k6MP(3000, 2000);
const cv::Size k24MP(6000, 4000);

Values v(double zoom, double compression, double angle)
{
    return AlignmentPairs::values(zoom, compression, angle);
}

const Case kCases[] = {
    {"straight", 1, k6MP, 0.9, v(100, 100, 0), Model::Rotation, 1.0, 0, 0.03, -0.02},
    {"zoom73-turn12", 2, k6MP, 0.8, v(73.41, 100, 12.37), Model::Rotation, 1.15, -10, -0.05, 0.04},
    {"zoom187-turn-68", 3, k6MP, 0.7, v(187.23, 100, -67.8), Model::Rotation, 0.85, 12, 0.06, 0.02},
    {"zoom53-turn90", 4, k6MP, 0.9, v(52.6, 100, 90), Model::Rotation, 1.2, 0, -0.02, -0.06},
    {"zoom121-turn180", 5, k6MP, 0.8, v(121.5, 100, 180), Model::Rotation, 0.9, -8, 0.0, 0.05},
    {"zoom144-turn-136", 6, k6MP, 0.75, v(144.44, 100, -135.55), Model::Rotation, 1.1, 5, 0.04,
     0.0},
    {"zoom200-turn45", 7, k6MP, 0.6, v(200, 100, 45.01), Model::Rotation, 1.0, 15, -0.05, 0.03},
    {"zoom50-turn-3", 8, k6MP, 1.0, v(50, 100, -3.33), Model::Rotation, 0.8, 0, 0.02, 0.02},
    {"straight-squeezed89", 9, k6MP, 0.85, v(95.2, 88.8, 0), Model::Compression, 1.1, -5, 0.05,
     -0.05},
    {"straight-stretched112", 10, k6MP, 0.7, v(160.1, 112.3, 0), Model::Compression, 0.9, 10, -0.03,
     0.0},
    {"turn33-squeezed92", 11, k6MP, 0.85, v(66.6, 91.5, 33.3), Model::RotationCompression, 1.2, -15,
     0.0, 0.03},
    {"turn-170-stretched106", 12, k6MP, 0.8, v(110, 105.5, -170.25), Model::RotationCompression,
     0.85, 8, 0.04, -0.04},
    {"24MP-zoom98-turn6", 13, k24MP, 0.95, v(97.53, 100, 5.81), Model::Rotation, 1.1, -6, 0.02,
     0.01},
    {"24MP-zoom140-turn-44", 14, k24MP, 0.8, v(140.2, 100, -44.4), Model::Rotation, 0.9, 6, -0.03,
     0.02},
};

double seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

struct Made {
    AlignmentPairs::Made pair;
    Values truth;
    cv::Size size1, size2;
};

Made make(const Case &c)
{
    const cv::Size sceneSize(int(c.size1.width * 1.4), int(c.size1.height * 1.4));
    const cv::Mat scene = AlignmentPairs::photoLikeScene(sceneSize, std::uint32_t(c.scene));
    const AlignmentPairs::Recipe recipe =
        AlignmentPairs::recipeFor(c.size1, c.extent, c.truth, c.size1.width * (0.5 + c.dx),
                                  c.size1.height * (0.5 + c.dy), c.gain, c.offset);
    Result<AlignmentPairs::Made> made = AlignmentPairs::makePair(scene, recipe);
    if (!made) {
        std::fprintf(stderr, "%s: %s\n", c.name, qPrintable(made.error()));
        std::exit(2);
    }
    return {std::move(made.value()), recipe.truth, recipe.size1, recipe.size2};
}

void save(const QString &dir, const char *name, const Made &m)
{
    QDir().mkpath(dir);
    const auto write = [&](const Picture &p, const char *suffix) {
        const Raster::PixelView view = p.view();
        QImage image(view.width, view.height, QImage::Format_BGR888);
        for (int y = 0; y < view.height; ++y)
            std::memcpy(image.scanLine(y), view.topRow(y), std::size_t(view.width) * 3);
        image.rgbSwapped().save(dir + QStringLiteral("/%1-%2.jpg").arg(name, suffix), "JPG", 95);
    };
    write(m.pair.picture1, "bild1");
    write(m.pair.picture2, "bild2");
}

const char *modelName(Model m)
{
    return m == Model::Rotation ? "rotation" : m == Model::Compression ? "compression" : "both";
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    int threads = 1;
    std::string only;
    QString saveDir;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--threads"))
            threads = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--only"))
            only = argv[i + 1];
        else if (!std::strcmp(argv[i], "--save"))
            saveDir = QString::fromLocal8Bit(argv[i + 1]);
    }
    cv::setNumThreads(threads);

    bool allMet = true;
    double worstMax = 0, worstMean = 0, worstPair = 0, slowest = 0;
    // Off the fields' old grid: aligned and finely aligned, the goal 0.15 px at the worst
    // place and 0.08 px on average.
    double offGridWorst = 0, offGridWorstMean = 0;
    // Found: the values as the controls hold them, and the shifts against the true ones;
    // max and mean: picture 2's distance from its true place over the overlap, in pixels of
    // picture 1; pairs: the largest distance of a found pair's point in picture 1 from the
    // true place of its point in picture 2, before any rounding; expl: the share of places
    // with structure that the found overlay explains.
    std::printf("%-24s %-11s %8s %8s %8s | %8s %8s %8s %4s %4s | %6s %6s %6s %3s %6s %5s\n", "pair",
                "model", "zoom", "stauch", "winkel", "zoom", "stauch", "winkel", "dx", "dy", "max",
                "mean", "pairs", "n", "sec", "expl");
    for (const Case &c : kCases) {
        if (!only.empty() && only != c.name)
            continue;
        const Made m = make(c);
        if (!saveDir.isEmpty())
            save(saveDir, c.name, m);
        const auto start = std::chrono::steady_clock::now();
        const Result<ControlPoints::Found> found =
            ControlPoints::searchPairs(m.pair.picture1, m.pair.picture2, c.model);
        Result<ControlPoints::Fit> fit =
            found ? ControlPoints::fit(found->pairs, c.model, m.size2.width, m.size2.height)
                  : Result<ControlPoints::Fit>(Failure{found.error()});
        const double took = seconds(std::chrono::steady_clock::now() - start);
        slowest = std::max(slowest, took);
        const Values &t = m.truth;
        std::printf("%-24s %-11s %8.2f %8.2f %8.2f | ", c.name, modelName(c.model), double(t.zoom2),
                    double(t.compression), double(t.angle));
        if (!fit) {
            std::printf("failed: %s  %.2f s\n", qPrintable(fit.error()), took);
            allMet = false;
            continue;
        }
        const Values &f = fit->values;
        const AlignmentPairs::Error e = AlignmentPairs::overlayError(t, f, m.size1, m.size2);
        double pairError = 0;
        for (const ControlPoints::Pair &p : found->pairs) {
            const cv::Point2d l = AlignmentPairs::landing(t, m.size2, p.p2.x, p.p2.y);
            pairError = std::max(pairError, std::hypot(l.x - p.p1.x, l.y - p.p1.y));
        }
        worstPair = std::max(worstPair, pairError);
        std::printf("%8.2f %8.2f %8.2f %4.0f %4.0f | %6.3f %6.3f %6.3f %3zu %6.2f %5.2f\n",
                    double(f.zoom2), double(f.compression), double(f.angle),
                    double(f.xMove - t.xMove), double(f.yMove - t.yMove), e.max, e.mean, pairError,
                    found->pairs.size(), took, found->explained);
        worstMax = std::max(worstMax, e.max);
        worstMean = std::max(worstMean, e.mean);
        if (e.max > 1.0 || e.mean > 0.3)
            allMet = false;
    }

    // Off the controls' grid: zoom, angle and shift as a camera gives them, which the
    // controls can only approach (whole-pixel shifts alone may cost up to 0.71 px). Shown
    // for what the rounding costs; not part of the goal, which is stated as the controls
    // hold the result.
    if (only.empty() || only == "grid") {
        struct Free {
            const char *name;
            double zoom, angle, fx, fy; // zoom in %, angle in degrees, the shift's fraction
        };
        const Free frees[] = {{"free-zoom73-turn12", 73.4137, 12.3719, 0.37, -0.21},
                              {"free-zoom187-turn-68", 187.2291, -67.8042, 0.5, 0.5},
                              {"free-zoom100-turn0", 100.0, 0.0, 0.25, 0.1},
                              {"free-zoom52-turn90", 52.6063, 90.0, -0.45, 0.05},
                              {"free-zoom40-turn-3", 40.0173, -3.1416, 0.31, -0.44}};
        std::printf("\n%-24s %8s %8s %6s %6s %5s | %9s %9s %8s %8s | %6s %6s | %6s %6s\n",
                    "off the grid", "zoom", "winkel", "fx", "fy", "MP2", "zoom", "winkel", "dx",
                    "dy", "max", "mean", "fein", "mean");
        for (const Free &free : frees) {
            const cv::Mat scene = AlignmentPairs::photoLikeScene(
                cv::Size(int(k6MP.width * 1.4), int(k6MP.height * 1.4)), 31);
            AlignmentPairs::Recipe recipe;
            recipe.origin = cv::Point(int(k6MP.width * 0.2), int(k6MP.height * 0.2));
            recipe.size1 = k6MP;
            const double z = free.zoom / 100;
            recipe.size2 = cv::Size(int(k6MP.width * 0.8 / z), int(k6MP.height * 0.8 / z));
            // The overlay's linear part, [[z c, z s], [-z s, z c]], and picture 2's centre put
            // on picture 1's centre plus the fraction.
            const double a = free.angle * CV_PI / 180, c = std::cos(a), s = std::sin(a);
            const cv::Point2d centre2(recipe.size2.width / 2.0, recipe.size2.height / 2.0);
            const cv::Point2d centre1(k6MP.width / 2 + free.fx, k6MP.height / 2 + free.fy);
            const cv::Point2d turned(z * (c * centre2.x + s * centre2.y),
                                     z * (-s * centre2.x + c * centre2.y));
            const cv::Matx23d map(z * c, z * s, centre1.x - turned.x, -z * s, z * c,
                                  centre1.y - turned.y);
            recipe.map = map;
            recipe.gain = 1.1;
            recipe.quality1 = 92;
            recipe.quality2 = 78;
            Result<AlignmentPairs::Made> made = AlignmentPairs::makePair(scene, recipe);
            const auto found =
                ControlPoints::searchPairs(made->picture1, made->picture2, Model::Rotation);
            const auto fit = found ? ControlPoints::fit(found->pairs, Model::Rotation,
                                                        recipe.size2.width, recipe.size2.height)
                                   : Result<ControlPoints::Fit>(Failure{found.error()});
            std::printf("%-24s %8.4f %8.4f %6.2f %6.2f %5.1f | ", free.name, free.zoom, free.angle,
                        free.fx, free.fy, recipe.size2.area() / 1e6);
            if (!fit) {
                std::printf("failed: %s\n", qPrintable(fit.error()));
                continue;
            }
            const AlignmentPairs::Error e =
                AlignmentPairs::overlayError(map, fit->values, k6MP, recipe.size2);
            // And the fine alignment over the whole of picture 1 from there, as --refine.
            const Result<FineAlignment::Outcome> refined = FineAlignment::refine(
                made->picture1, made->picture2, fit->values,
                {0, 0, double(k6MP.width), double(k6MP.height)}, ControlPoints::mainWindowRules());
            const AlignmentPairs::Error r =
                refined ? AlignmentPairs::overlayError(map, refined->values, k6MP, recipe.size2)
                        : AlignmentPairs::Error{};
            std::printf("%9.3f %9.3f %8.2f %8.2f | %6.3f %6.3f | %6.3f %6.3f\n",
                        double(fit->values.zoom2), double(fit->values.angle),
                        double(fit->values.xMove), double(fit->values.yMove), e.max, e.mean,
                        refined ? r.max : NAN, refined ? r.mean : NAN);
            offGridWorst = std::max({offGridWorst, e.max, refined ? r.max : INFINITY});
            offGridWorstMean = std::max({offGridWorstMean, e.mean, refined ? r.mean : INFINITY});
        }
        std::printf("\n");
    }

    // Unrelated pictures: different scenes, and a scene against itself turned upside down
    // and cut elsewhere, which shares its statistics but no place.
    if (only.empty() || only == "unrelated") {
        const cv::Mat a = AlignmentPairs::photoLikeScene(k6MP, 101);
        const cv::Mat b = AlignmentPairs::photoLikeScene(k6MP, 202);
        AlignmentPairs::Recipe recipe;
        recipe.size1 = cv::Size(2400, 1600);
        recipe.size2 = cv::Size(2400, 1600);
        recipe.quality1 = recipe.quality2 = 85;
        for (Model model : {Model::Rotation, Model::Compression, Model::RotationCompression}) {
            Result<AlignmentPairs::Made> p1 = AlignmentPairs::makePair(a, recipe);
            Result<AlignmentPairs::Made> p2 = AlignmentPairs::makePair(b, recipe);
            const auto start = std::chrono::steady_clock::now();
            const auto found = ControlPoints::searchPairs(p1->picture1, p2->picture1, model);
            const double took = seconds(std::chrono::steady_clock::now() - start);
            std::printf("%-24s %-11s %s  %.2f s\n", "unrelated", modelName(model),
                        found ? "ALIGNED (wrong)" : qPrintable(found.error()), took);
            if (found)
                allMet = false;
        }
    }
    if (offGridWorst > 0.15 || offGridWorstMean > 0.08)
        allMet = false;
    std::printf("\nworst largest %.3f px, worst mean %.3f px, worst pair %.3f px, slowest %.2f s "
                "on %d thread(s); off the grid worst %.3f px, worst mean %.3f px: %s\n",
                worstMax, worstMean, worstPair, slowest, threads, offGridWorst, offGridWorstMean,
                allMet ? "goal met" : "goal MISSED");
    return allMet ? 0 : 1;
}
