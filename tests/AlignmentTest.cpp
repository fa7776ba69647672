// The alignment assistant's arithmetic: click mapping of the landmark picking dialog, the
// two alignment commands' parameters, and, end to end, that the overlay's own placement
// lays picture 2's landmarks onto picture 1's with the parameters the commands write.
#include "AlignmentMath.h"
#include "OverlayGeometry.h"
#include "SpinValue.h"

#include <QLocale>
#include <QPointF>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <vector>

namespace {

using namespace AlignmentMath;

// --- Landmark picking dialog ---

TEST(ClickMapping, RoundsToTheNearestPictureColumnTiesToEven)
{
    // The picture column is click × 100 / zoom, with ties going to the even neighbour. A click at
    // 689 with zoom 69 gives 68900 / 69 = 998.55, so 999. The result may lie one past the last
    // column, as 9.9 becomes 10 here, so a caller cannot take it as an index without a bound of
    // its own.
    const struct {
        std::int32_t click;
        Extended zoom;
        std::int32_t want;
    } cases[] = {
        {1, 300, 0},    // 0.333...
        {2, 300, 1},    // 0.666...
        {1, 200, 0},    // 0.5 goes to the even 0
        {3, 200, 2},    // 1.5 goes to the even 2
        {5, 200, 2},    // 2.5 goes to the even 2
        {99, 1000, 10}, // 9.9: one past the last column of a 10-pixel picture
        {0, 100, 0},
        {689, 69, 999},
        {16777214, 1, 1677721400}, // the widest box at the smallest zoom still fits 32 bits
    };
    for (const auto &c : cases) {
        // The same number goes in as X and Y, so one row of the table checks both axes. The ASSERT
        // has to come first, because the next line dereferences the optional.
        const auto spot = pictureSpot({c.click, c.click}, c.zoom);
        ASSERT_TRUE(spot) << c.click << " at " << double(c.zoom);
        EXPECT_EQ(*spot, (Point{c.want, c.want})) << c.click << " at " << double(c.zoom);
    }
}

TEST(ClickMapping, NoPointWithoutAPositiveZoom)
{
    // NaN compares false with everything, so a plain test for zoom <= 0 would let it through. It
    // has to give no point, just like zero and a negative zoom.
    for (Extended zoom : {Extended(0), Extended(-5), std::numeric_limits<Extended>::quiet_NaN()})
        EXPECT_FALSE(pictureSpot({10, 10}, zoom)) << double(zoom);
}

TEST(ZoomedExtent, RoundsAndKeepsToWhatAWidgetCanTake)
{
    // The widget size is extent × zoom / 100, again with ties to even: 5 at 50 is 2.5 and gives 2,
    // 7 at 50 is 3.5 and gives 4. Zero, negative and NaN zooms give 0, and whatever is too large,
    // even 320 at 1e30, stops at kMaxExtent.
    const struct {
        std::int32_t extent;
        Extended zoom;
        std::int32_t want;
    } cases[] = {
        {1000, 69, 690},
        {500, 69, 345},
        {10, 1000, 100},
        {5, 50, 2}, // 2.5 goes to the even 2
        {7, 50, 4}, // 3.5 goes to the even 4
        {320, 0, 0},
        {320, -10, 0},
        {320, 1e30L, kMaxExtent},
        {std::numeric_limits<std::int32_t>::max(), 30000, kMaxExtent},
        {320, std::numeric_limits<Extended>::quiet_NaN(), 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(zoomedExtent(c.extent, c.zoom), c.want) << c.extent << " at " << double(c.zoom);
}

TEST(Cross, TwoDiagonalStrokesOfTenPixelsWithoutTheirEnds)
{
    // The order of the list matters to this test: first the ten pixels of the stroke running down
    // to the right, (15, 25) to (24, 34), then the ten running down to the left, (25, 25) to (16,
    // 34). Both pass through the clicked point (20, 30) at i = 5, so that pixel appears twice.
    const auto pixels = crossPixels(20, 30);
    std::vector<Pixel> down(pixels.begin(), pixels.begin() + 10);
    std::vector<Pixel> up(pixels.begin() + 10, pixels.end());
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(down[std::size_t(i)], (Pixel{15 + i, 25 + i}));
        EXPECT_EQ(up[std::size_t(i)], (Pixel{25 - i, 25 + i}));
    }
    // The end pixels (25, 35) and (15, 35) are not painted.
    for (const Pixel &p : pixels)
        EXPECT_LT(p.y, 35);
}

TEST(Rounding, SaturatesAtThe32BitLimits)
{
    // Values beyond the range go to the nearer limit, infinity included, since converting such a
    // value directly to a 32-bit integer is undefined in C++. NaN has no nearer limit and becomes
    // 0.
    const struct {
        Extended v;
        std::int32_t want;
    } cases[] = {
        {2.5L, 2},
        {-2.5L, -2},
        {3.5L, 4},
        {1e300L, std::numeric_limits<std::int32_t>::max()},
        {-1e300L, std::numeric_limits<std::int32_t>::min()},
        {std::numeric_limits<Extended>::infinity(), std::numeric_limits<std::int32_t>::max()},
        {std::numeric_limits<Extended>::quiet_NaN(), 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(roundToInt32(c.v), c.want) << double(c.v);
}

// --- Two-point alignment ---

// The five spin edits of the main window as the commands see them: each write is kept
// with the edit's precision and range and read back; the writes are recorded in order.
class Controls {
public:
    // The returned function holds a pointer to this object, so the Controls must outlive it and
    // stay in place. It hands back the value as the edit keeps it, not as it was passed: 33.333...
    // is stored as "33.33" and comes back as 33.33. The commands are expected to go on calculating
    // with that returned value.
    Store store()
    {
        return [this](Parameter p, Extended v) {
            // The C locale fixes the decimal point, so the texts match the expected strings
            // whatever the language of the machine.
            const SpinValue r = rules(p);
            const QString text = r.show(v, QLocale::c());
            // The list keeps repeated writes and their order, while the map holds just the last
            // text of a parameter. Tests of the sequence therefore need the list.
            writes.push_back(p);
            texts[p] = text;
            return r.read(text, QLocale::c());
        };
    }
    // A parameter that was never written reads as NaN rather than 0. NaN fails the finiteness and
    // distance checks further down, so a forgotten write cannot pass for a plausible value.
    Extended value(Parameter p) const
    {
        const auto it = texts.find(p);
        return it == texts.end() ? std::numeric_limits<Extended>::quiet_NaN()
                                 : rules(p).read(it->second, QLocale::c());
    }

    std::vector<Parameter> writes;
    std::map<Parameter, QString> texts;

private:
    // Zoom and compression are held between 1 and 30000 with two decimals. The pair 0, 0 means no
    // limit here: an angle of -90.00 and a shift of -2500 both come through unchanged.
    static SpinValue rules(Parameter p)
    {
        switch (p) {
        case Parameter::Zoom2:
        case Parameter::Compression:
            return {SpinValue::Type::Decimal, 1, 30000};
        case Parameter::Angle:
            return {SpinValue::Type::Decimal, 0, 0};
        case Parameter::XMove:
        case Parameter::YMove:
            return {SpinValue::Type::Integer, 0, 0};
        }
        // Reached just for a value that is none of the enumerators; it gives the function a result
        // on that path too.
        return {};
    }
};

// The expected texts of the edits, not numbers, so the count of decimals is checked as well:
// "100.00" for zoom, angle and compression, but "100" for the shifts.
struct Written {
    const char *zoom2, *angle, *compression, *xmove, *ymove;
};

// The lookup with at() throws when a parameter was not written, which fails the test instead of
// comparing with an empty text.
void expectWritten(const Controls &c, const Written &w, const char *name)
{
    EXPECT_EQ(c.texts.at(Parameter::Zoom2).toStdString(), w.zoom2) << name;
    EXPECT_EQ(c.texts.at(Parameter::Angle).toStdString(), w.angle) << name;
    EXPECT_EQ(c.texts.at(Parameter::Compression).toStdString(), w.compression) << name;
    EXPECT_EQ(c.texts.at(Parameter::XMove).toStdString(), w.xmove) << name;
    EXPECT_EQ(c.texts.at(Parameter::YMove).toStdString(), w.ymove) << name;
}

TEST(AlignWithRotation, WritesZoomAngleShiftAndNeutralCompression)
{
    // The turn goes round picture 2's lower left corner, which is why its height is needed. In the
    // quarter turn, P = 300 is the zoomed height, and B1 lies at Q = 50, R = 50 - 300 = -250 from
    // that corner. Turned by -90 degrees it is at (250, 50), so on the screen at (250, 350). To
    // reach A1 = (100, 100) the shift must be -150, -250.
    const struct {
        const char *name;
        std::int32_t picture2Height;
        Landmarks m;
        Written want;
    } cases[] = {
        {"zoom 200, no turn: P 800, Q 20, R -740",
         400,
         {{120, 80}, {320, 80}, {10, 30}, {110, 30}},
         {"200.00", "0.00", "100.00", "100", "20"}},
        {"quarter turn: P 300, Q 50, R -250, X' 250, Y' 50",
         300,
         {{100, 100}, {100, 300}, {50, 50}, {250, 50}},
         {"100.00", "-90.00", "100.00", "-150", "-250"}},
        {"the same landmarks in both pictures",
         200,
         {{30, 40}, {130, 90}, {30, 40}, {130, 90}},
         {"100.00", "0.00", "100.00", "0", "0"}},
        {"directions 170 and -170 give 340, not -20",
         400,
         {{1000, 500}, {15, 326}, {1000, 100}, {15, 274}},
         {"100.00", "339.96", "100.00", "-42", "39"}},
        {"ratio above the range: the shift from the stored 30000",
         10,
         {{500, 400}, {900, 400}, {1, 2}, {2, 2}},
         {"30000.00", "0.00", "100.00", "200", "-200"}},
        {"ratio below the range: stored 1",
         100,
         {{10, 10}, {11, 10}, {100, 50}, {1100, 50}},
         {"1.00", "0.00", "100.00", "9", "10"}},
        {"P 3.5 and the shifts 17.5 and 28.5 round to the even 4, 18 and 28",
         7,
         {{20, 30}, {70, 30}, {5, 3}, {105, 3}},
         {"50.00", "0.00", "100.00", "18", "28"}},
        {"the shift from the zoom as stored, 33.33, not 33.333...",
         300,
         {{6000, 500}, {6100, 500}, {15015, 0}, {15315, 0}},
         {"33.33", "0.00", "100.00", "996", "500"}},
    };
    // Two rows depend on the shift using the stored zoom. With 33.33 the X shift is 6000 - 15015 ×
    // 0.3333 = 995.5005, so 996; with an exact third it would be 995. For the ratio of 40000 % the
    // stored 30000 gives 500 - 300 = 200, where the unlimited zoom would give 100.
    for (const auto &c : cases) {
        Controls controls;
        alignWithRotation(c.m, c.picture2Height, controls.store());
        EXPECT_EQ(controls.writes.size(), 5u) << c.name;
        // The zoom comes first because the shift is worked out from its stored value. The neutral
        // compression is written last here, unlike in the command without rotation.
        EXPECT_EQ(controls.writes,
                  (std::vector<Parameter>{Parameter::Zoom2, Parameter::Angle, Parameter::XMove,
                                          Parameter::YMove, Parameter::Compression}))
            << c.name;
        expectWritten(controls, c.want, c.name);
    }
}

TEST(AlignWithoutRotation, ScalesEachAxisByItsOwnLandmarkDistances)
{
    // The zoom comes from the horizontal distances, and the compression is the vertical ratio
    // relative to that zoom. In the first row the zoom is 200 / 100 = 200 % and the vertical ratio
    // 200 / 200 = 100 %, so the compression is 50. B1 = (20, 10) then lands at (40, 10), and A1 =
    // (100, 50) needs the shift 60, 40.
    const struct {
        const char *name;
        Landmarks m;
        Written want;
    } cases[] = {
        {"zoom 200, compression 50",
         {{100, 50}, {300, 250}, {20, 10}, {120, 210}},
         {"200.00", "0.00", "50.00", "60", "40"}},
        {"the compression from the zoom as stored, 33.33, not 33.333...",
         {{10, 20}, {110, 120}, {30, 60}, {330, 360}},
         {"33.33", "0.00", "100.01", "0", "0"}},
        {"no horizontal distance in picture 1: the zoom stores 1",
         {{50, 10}, {50, 110}, {0, 0}, {100, 100}},
         {"1.00", "0.00", "10000.00", "50", "10"}},
        {"compression above the range: the shift from the stored 30000",
         {{500, 500}, {600, 1500}, {10, 10}, {110, 11}},
         {"100.00", "0.00", "30000.00", "490", "-2500"}},
        {"shifts 17.5 and 28.5 round to the even 18 and 28",
         {{20, 30}, {70, 80}, {5, 3}, {105, 103}},
         {"50.00", "0.00", "100.00", "18", "28"}},
    };
    for (const auto &c : cases) {
        Controls controls;
        EXPECT_TRUE(alignWithoutRotation(c.m, controls.store()).ok()) << c.name;
        // Compression has to be stored before the Y shift, which depends on it. In the row limited
        // to 30000, the Y shift is 500 - 10 × 300 = -2500; the unlimited 100000 % would give
        // -9500.
        EXPECT_EQ(controls.writes, (std::vector<Parameter>{Parameter::Zoom2, Parameter::Angle,
                                                           Parameter::Compression, Parameter::XMove,
                                                           Parameter::YMove}))
            << c.name;
        expectWritten(controls, c.want, c.name);
    }
}

TEST(AlignWithoutRotation, LandmarksOnOneLineInPicture2EndTheCommand)
{
    // Picture 2's distances are the divisors: the horizontal one for the zoom, the vertical one
    // for the compression. A zero there ends the command with a message, even when picture 1's
    // distance is zero too. The vertical check comes after zoom and angle are written, and those
    // two are not taken back.
    const struct {
        const char *name;
        Landmarks m;
        QString want;
        std::vector<Parameter> written;
    } cases[] = {
        {"one column in picture 2",
         {{0, 0}, {100, 50}, {40, 10}, {40, 90}},
         noHorizontalDistanceText(),
         {}},
        {"one column in both pictures",
         {{7, 0}, {7, 50}, {40, 10}, {40, 90}},
         noHorizontalDistanceText(),
         {}},
        {"one row in picture 2: zoom and angle stay written",
         {{0, 0}, {100, 50}, {10, 40}, {90, 40}},
         noVerticalDistanceText(),
         {Parameter::Zoom2, Parameter::Angle}},
    };
    for (const auto &c : cases) {
        Controls controls;
        const Status result = alignWithoutRotation(c.m, controls.store());
        EXPECT_FALSE(result.ok()) << c.name;
        EXPECT_EQ(result.error(), c.want) << c.name;
        EXPECT_EQ(controls.writes, c.written) << c.name;
    }
}

TEST(Align, EqualPointsInOnePictureWriteNothing)
{
    // Two equal points give no distance to work with, so both commands stop quietly before the
    // first write. The second row also has no horizontal distance in picture 2, yet it must not
    // give that message: the test for equal points has to come before the one for a shared column.
    const Landmarks cases[] = {
        {{5, 5}, {5, 5}, {1, 2}, {30, 40}},
        {{1, 2}, {30, 40}, {5, 5}, {5, 5}},
    };
    for (const Landmarks &m : cases) {
        Controls withRotation, withoutRotation;
        alignWithRotation(m, 100, withRotation.store());
        EXPECT_TRUE(alignWithoutRotation(m, withoutRotation.store()).ok()); // no message
        EXPECT_TRUE(withRotation.writes.empty());
        EXPECT_TRUE(withoutRotation.writes.empty());
    }
}

TEST(Align, ExtremeLandmarksStayWithinTheControls)
{
    constexpr std::int32_t lo = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t hi = std::numeric_limits<std::int32_t>::max();
    // Distances such as hi - lo are 4294967295 and do not fit 32 bits, so the commands must
    // subtract in a wider type. Picture 2's points are one column apart, which drives the zoom
    // without rotation far past its upper limit.
    const Landmarks m{{lo, hi}, {hi, lo}, {hi, hi}, {hi - 1, lo}};
    Controls withRotation, withoutRotation;
    alignWithRotation(m, hi, withRotation.store());
    EXPECT_EQ(withRotation.writes.size(), 5u);
    EXPECT_TRUE(alignWithoutRotation(m, withoutRotation.store()).ok());
    for (const Controls *c : {&withRotation, &withoutRotation})
        for (Parameter p : {Parameter::Zoom2, Parameter::Angle, Parameter::Compression,
                            Parameter::XMove, Parameter::YMove}) {
            const Extended v = c->value(p);
            EXPECT_TRUE(std::isfinite(v));
            // The bound is 2 to the power 31 because the lowest 32-bit number has that magnitude,
            // one more than the highest. The shift is unsigned, as 1 << 31 does not fit a signed
            // int.
            EXPECT_LE(std::abs(v), Extended(1u << 31));
        }
}

TEST(Plausibility, CloseLandmarksAndLimitedResultsAreDoubtful)
{
    using AlignmentMath::Command;
    // A distance of exactly 5, from the step (3, 4), raises no doubt; the step (3, 3) gives the
    // root of 18 and is shown as 4,24. The last two rows share their landmarks. Without rotation
    // the vertical ratio 1000 / 1 gives a compression of 100000 %. With rotation the whole
    // distances count, about 1005 to 100, so the zoom is about 1005 % and within range.
    const struct {
        const char *name;
        Landmarks m;
        Command command;
        const char *doubt; // a part of the warning, or nothing
    } cases[] = {
        {"4 pixels apart in picture 1",
         {{0, 0}, {4, 0}, {0, 0}, {100, 0}},
         Command::WithRotation,
         "Punkte in Bild 1 liegen nur 4 Pixel"},
        {"4.9 pixels apart in picture 2",
         {{0, 0}, {100, 0}, {10, 10}, {13, 13}},
         Command::WithoutRotation,
         "Punkte in Bild 2 liegen nur 4,24 Pixel"},
        {"5 pixels apart is enough", {{0, 0}, {3, 4}, {0, 0}, {3, 4}}, Command::WithRotation, ""},
        {"equal points are left to the command",
         {{5, 5}, {5, 5}, {0, 0}, {1, 1}},
         Command::WithRotation,
         ""},
        {"zoom below 1 %",
         {{0, 0}, {10, 0}, {0, 0}, {2000, 0}},
         Command::WithRotation,
         "Zoom von Bild 2 wäre 0,50 % und liegt außerhalb des möglichen Bereichs von 1 bis "
         "30000; es würde auf 1 % begrenzt."},
        {"zoom above 30000 %",
         {{0, 0}, {40000, 0}, {0, 0}, {100, 0}},
         Command::WithoutRotation,
         "würde auf 30000 % begrenzt"},
        {"compression beyond its control without rotation",
         {{0, 0}, {100, 1000}, {0, 0}, {100, 1}},
         Command::WithoutRotation,
         "Stauchung Y wäre 100000 %"},
        {"the same landmarks with rotation give a plausible zoom",
         {{0, 0}, {100, 1000}, {0, 0}, {100, 1}},
         Command::WithRotation,
         ""},
    };
    for (const auto &c : cases) {
        const QString doubt = AlignmentMath::plausibilityWarning(c.m, c.command, {});
        // An empty expectation needs its own branch, because contains() is true for an empty text
        // and would accept a warning that should not be there.
        if (*c.doubt)
            EXPECT_TRUE(doubt.contains(QString::fromUtf8(c.doubt)))
                << c.name << ": " << doubt.toStdString();
        else
            EXPECT_TRUE(doubt.isEmpty()) << c.name << ": " << doubt.toStdString();
    }
}

// --- End to end: picture 2 is picture 1 scaled, turned and shifted ---

// How picture 2 was made from picture 1: each point p of picture 1 lies at
// (kx, ky) × p turned by `turn` degrees counter-clockwise on the screen, shifted so that
// picture 2 starts at its top-left corner.
struct Making {
    // Picture 2 scaled by kx needs the inverse zoom to fit again: kx = 1.25 calls for 80 %.
    // Scaling happens before turning, along picture 1's axes.
    double kx, ky, turn;
};

struct Picture2 {
    std::int32_t width, height;
    double offsetX, offsetY;
};

// A turn of 90 takes the point (1, 0) to (0, -1), which is straight up on the screen.
QPointF turned(const Making &mk, QPointF p)
{
    const double t = mk.turn * std::numbers::pi / 180;
    const double x = mk.kx * p.x(), y = mk.ky * p.y();
    // Counter-clockwise on the screen, where Y grows downward.
    return {x * std::cos(t) + y * std::sin(t), -x * std::sin(t) + y * std::cos(t)};
}

Picture2 makePicture2(const Making &mk, std::int32_t width1, std::int32_t height1)
{
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    // Scaling and turning are linear, so the extremes of the picture lie at its corners and these
    // four are enough to find its box.
    for (QPointF corner :
         {QPointF(0, 0), QPointF(width1, 0), QPointF(0, height1), QPointF(width1, height1)}) {
        const QPointF q = turned(mk, corner);
        minX = std::min(minX, q.x());
        minY = std::min(minY, q.y());
        maxX = std::max(maxX, q.x());
        maxY = std::max(maxY, q.y());
    }
    // The size is rounded up so that a partly filled last column or row still belongs to picture
    // 2. The negated minimum moves the smallest coordinate to 0.
    return {std::int32_t(std::ceil(maxX - minX)), std::int32_t(std::ceil(maxY - minY)), -minX,
            -minY};
}

// The picture 2 pixel that shows picture 1's pixel `p`.
Point inPicture2(const Making &mk, const Picture2 &pic, Point p)
{
    const QPointF q = turned(mk, QPointF(p.X, p.Y));
    // Landmarks are whole pixels, as clicks give them, so each coordinate may be off by half a
    // pixel of picture 2.
    return {std::int32_t(std::lround(q.x() + pic.offsetX)),
            std::int32_t(std::lround(q.y() + pic.offsetY))};
}

// Where picture 2's point lands in picture-1 pixels, by the overlay's placement at the
// global zoom 100 with no panning. A check on the rendered view can stand in here.
QPointF landing(const Controls &c, const Picture2 &pic, Point b)
{
    // The values are read back from the stored texts, so the placement sees the same rounding and
    // limits as the main window would.
    Overlay::Params p;
    p.Z2 = c.value(Parameter::Zoom2);
    p.S = c.value(Parameter::Compression);
    p.phi = c.value(Parameter::Angle);
    p.XM = c.value(Parameter::XMove);
    p.YM = c.value(Parameter::YMove);
    p.pw2 = pic.width;
    p.ph2 = pic.height;
    p.viewW = 1000;
    p.viewH = 1000;
    const Overlay::Point at = Overlay::landing(Overlay::compute(p), p, b.X, b.Y);
    return {at.x, at.y};
}

void expectWithinAPixel(QPointF landed, Point target, const std::string &what)
{
    // Two pairs fix zoom, angle and shift exactly, even after the landmarks are rounded, so the
    // remaining error comes from the stored values. The whole-number shift costs up to half a
    // pixel, and half a hundredth of a degree costs about 0.09 pixels at a distance of 1000.
    EXPECT_LE(std::abs(landed.x() - target.X), 1.0) << what;
    EXPECT_LE(std::abs(landed.y() - target.Y), 1.0) << what;
}

std::string describe(const Making &mk, const char *which)
{
    return std::string(which) + " of picture 2 made with scale " + std::to_string(mk.kx) + " x " +
           std::to_string(mk.ky) + ", turn " + std::to_string(mk.turn);
}

constexpr std::int32_t kWidth1 = 800, kHeight1 = 600;

TEST(AlignEndToEnd, WithRotationLandmarksMeetInEveryQuadrant)
{
    // Both scales are equal in each row, because the command with rotation writes one zoom and a
    // neutral compression and could not undo unequal ones.
    const Making makings[] = {
        {1.25, 1.25, 30}, {0.8, 0.8, 120},  {1.5, 1.5, 215}, {0.6, 0.6, 300},
        {1, 1, -45},      {2.0, 2.0, -170}, {1.1, 1.1, 179}, {0.9, 0.9, 91},
    };
    // Pairs whose direction points into each quadrant, so that atan2 crosses every branch.
    const std::pair<Point, Point> pairs[] = {
        {{100, 80}, {700, 500}},
        {{700, 80}, {100, 500}},
        {{650, 550}, {150, 50}},
        {{120, 520}, {690, 60}},
    };
    for (const Making &mk : makings) {
        const Picture2 pic = makePicture2(mk, kWidth1, kHeight1);
        for (const auto &[a1, a2] : pairs) {
            const Landmarks m{a1, a2, inPicture2(mk, pic, a1), inPicture2(mk, pic, a2)};
            Controls c;
            alignWithRotation(m, pic.height, c.store());
            ASSERT_EQ(c.writes.size(), 5u);
            expectWithinAPixel(landing(c, pic, m.B1), m.A1, describe(mk, "B1"));
            expectWithinAPixel(landing(c, pic, m.B2), m.A2, describe(mk, "B2"));
            // The angle undoes the turn, whichever way round it is written.
            const double undone = std::remainder(double(c.value(Parameter::Angle)) + mk.turn, 360);
            // The rounded landmarks bound this tolerance. The shortest pair is 707 pixels long, or
            // 424 at scale 0.6, and its ends can shift against each other by up to 1.41 pixels.
            // That is 0.19 degrees, plus 0.005 from storing two decimals.
            EXPECT_NEAR(undone, 0, 0.2) << describe(mk, "angle");
            EXPECT_NEAR(double(c.value(Parameter::Zoom2)), 100 / mk.kx, 0.5)
                << describe(mk, "zoom");
        }
    }
}

TEST(AlignEndToEnd, WithoutRotationBothLandmarkPairsMeet)
{
    // The turn stays 0 because this command writes the angle 0. Scales 1.25 and 0.8 call for a
    // zoom of 80 and a compression of 125 / 80, that is 156.25.
    const Making makings[] = {
        {1.25, 0.8, 0}, {0.5, 2.0, 0}, {3.0, 3.0, 0}, {0.7, 0.35, 0}, {1, 1.6, 0},
    };
    // The points of each pair differ in both column and row; a shared one in picture 2 would end
    // the command with a message.
    const std::pair<Point, Point> pairs[] = {
        {{100, 80}, {700, 500}},
        {{700, 80}, {100, 500}},
        {{650, 550}, {150, 50}},
    };
    for (const Making &mk : makings) {
        const Picture2 pic = makePicture2(mk, kWidth1, kHeight1);
        for (const auto &[a1, a2] : pairs) {
            const Landmarks m{a1, a2, inPicture2(mk, pic, a1), inPicture2(mk, pic, a2)};
            Controls c;
            ASSERT_TRUE(alignWithoutRotation(m, c.store()).ok());
            expectWithinAPixel(landing(c, pic, m.B1), m.A1, describe(mk, "B1"));
            expectWithinAPixel(landing(c, pic, m.B2), m.A2, describe(mk, "B2"));
        }
    }
}

} // namespace
