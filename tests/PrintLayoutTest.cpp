/*
 * Checks the arithmetic that places a picture on a printed page, from fitting the page into a
 * preview box to clipping the picture and sizing bands of rows. Most tests walk a table of inputs
 * and expected results, and a failure message carries the row's label or sizes where the loop
 * streams them. The tests share no mutable state, so they can run in any order. The page rectangle
 * expected from the first test is typed in again as the input of the placement test, so a change
 * to the fitting rule affects both.
 */
#include "PrintLayout.h"

#include <gtest/gtest.h>

#include <ostream>

namespace PrintLayout {
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Rect.
// Without it a failed comparison would print the raw bytes of the struct.
void PrintTo(const Rect &r, std::ostream *os)
{
    *os << r.w << " x " << r.h << " at (" << r.x << ", " << r.y << ")";
}
} // namespace PrintLayout

namespace {

using PrintLayout::Options;
using PrintLayout::Rect;

// The preview box as laid out.
constexpr int kBox = 190;

TEST(PrintLayout, PageRectKeepsThePageShapeInTheBox)
{
    // The longer page side fills the box and the other is scaled and truncated: 190 * 4800 / 6800
    // = 134.1 gives 134, and centring gives x = (190 - 134) / 2 = 28. Unusable sizes yield an
    // empty Rect, whereas the strip keeps its centred y of 95 although its height truncates to 0.
    const struct {
        std::int64_t boxW, boxH, pageW, pageH;
        Rect want;
    } cases[] = {
        {kBox, kBox, 4800, 6800, {28, 0, 134, 190}},     // portrait
        {kBox, kBox, 6800, 4800, {0, 28, 190, 134}},     // landscape
        {kBox, kBox, 5000, 5000, {0, 0, 190, 190}},      // square: as portrait
        {kBox, kBox, 4801, 4800, {0, 0, 190, 189}},      // barely landscape, truncated
        {200, 100, 4800, 6800, {65, 0, 70, 100}},        // a box that is not square
        {9583, 13699, 9583, 13699, {0, 0, 9583, 13699}}, // the printer page itself
        {13699, 9583, 13699, 9583, {0, 0, 13699, 9583}}, // the same, landscape
        {kBox, kBox, 0, 6800, {}},                       // no printer page
        {kBox, kBox, 4800, -1, {}},                      //
        {0, kBox, 4800, 6800, {}},                       // no box
        {kBox, kBox, 100000, 1, {0, 95, 190, 0}},        // a strip: no height left
    };
    for (const auto &c : cases)
        EXPECT_EQ(PrintLayout::pageRect(c.boxW, c.boxH, c.pageW, c.pageH), c.want)
            << c.pageW << " x " << c.pageH << " in " << c.boxW << " x " << c.boxH;
}

TEST(PrintLayout, PicturePlacementFollowsTheOptions)
{
    // The rectangle pageRect gives for a 4800 x 6800 page in the 190 box. Its x of 28 shows that
    // placements are offset by the page origin.
    const Rect portrait{28, 0, 134, 190};
    const struct {
        const char *what;
        Rect page;
        std::int64_t picW, picH;
        // An empty initializer means full page, ratio kept and centred, with both percentages at
        // 50. The rows override single fields, so changing a default in Options changes what they
        // test.
        Options o;
        // Fitting truncates: 134 * 600 / 800 = 100.5 gives 100. User percentages round to nearest
        // instead, so 1 % of 190 = 1.9 gives 2. Centring halves toward zero even when the picture
        // is larger than the page: 28 + (134 - 201) / 2 = 28 - 33 = -5, where rounding down would
        // give -6.
        Rect want;
    } cases[] = {
        {"full, ratio, wide picture, centred", portrait, 800, 600, {}, {28, 45, 134, 100}},
        {"the same in the corner", portrait, 800, 600, {.centred = false}, {28, 0, 134, 100}},
        {"full, ratio, tall picture", portrait, 600, 1200, {}, {47, 0, 95, 190}},
        {"full without ratio", portrait, 800, 600, {.keepRatio = false}, {28, 0, 134, 190}},
        {"picture of the page's shape: the width fills", portrait, 134, 190, {}, {28, 0, 134, 190}},
        {"user 50 % and 50 %, centred",
         portrait,
         800,
         600,
         {.useFullPage = false},
         {61, 47, 67, 95}},
        {"user 50 % and 50 %, corner",
         portrait,
         800,
         600,
         {.useFullPage = false, .centred = false},
         {28, 0, 67, 95}},
        {"user: the ratio option takes no part",
         portrait,
         800,
         600,
         {.useFullPage = false, .keepRatio = false},
         {61, 47, 67, 95}},
        {"user 100 % and 1 %",
         portrait,
         800,
         600,
         {.useFullPage = false, .widthPercent = 100, .heightPercent = 1},
         {28, 94, 134, 2}},
        {"tie 67.5 goes to the even 68",
         {0, 0, 135, 190},
         800,
         600,
         {.useFullPage = false, .centred = false},
         {0, 0, 68, 95}},
        {"tie 66.5 goes to the even 66",
         {0, 0, 133, 190},
         800,
         600,
         {.useFullPage = false, .centred = false},
         {0, 0, 66, 95}},
        {"a typed 150 % reaches beyond the page",
         portrait,
         800,
         600,
         {.useFullPage = false, .widthPercent = 150, .heightPercent = 150},
         {-5, -47, 201, 285}},
        {"no picture: no size", portrait, 0, 0, {}, {95, 95, 0, 0}},
        // 13699 x 500000 is beyond 32 bits; the tall picture's width is 6849.5, truncated.
        {"printer page, huge tall picture",
         {0, 0, 9583, 13699},
         500000,
         1000000,
         {},
         {1367, 0, 6849, 13699}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PrintLayout::picturePlacement(c.page, c.picW, c.picH, c.o), c.want) << c.what;
}

TEST(PrintLayout, PercentOfSaturatesInsteadOfOverflowing)
{
    // Results are clamped to plus or minus 10^15, because converting an out-of-range floating
    // value to an integer is undefined behaviour.
    EXPECT_EQ(PrintLayout::percentOf(134, 1e300L), 1000000000000000);
    EXPECT_EQ(PrintLayout::percentOf(134, -1e300L), -1000000000000000);
    // 134 % of this percentage is about 1.2e19, already past the 64-bit maximum, so the clamp has
    // to come before the conversion.
    EXPECT_EQ(PrintLayout::percentOf(134, 9223372036854775807.0L), 1000000000000000);
    EXPECT_EQ(PrintLayout::percentOf(190, 50), 95);
    EXPECT_EQ(PrintLayout::percentOf(5, 50), 2); // 2.5: ties to even
}

TEST(PrintLayout, LinksDeriveTheOtherPercentage)
{
    // Picture 800 x 600 on a page of 4800 x 6800 unless said otherwise.
    const struct {
        const char *what;
        bool widthToHeight;
        std::int64_t picW, picH, pageW, pageH;
        long double percent;
        // Width 50 on the 4800 page is 2400, the picture's ratio makes that 1800 high, and 1800 /
        // 6800 is 26.47 %. Results are neither rounded nor capped at 100. Feeding back a whole
        // number therefore drifts: height 26 gives width 49.11, but width 49 gives height 25.94.
        double want;
    } cases[] = {
        {"width 50 gives height 26.47", true, 800, 600, 4800, 6800, 50, 26.470588235294116},
        {"height 50 gives width 94.44", false, 800, 600, 4800, 6800, 50, 94.444444444444443},
        {"width 94 gives height 49.76", true, 800, 600, 4800, 6800, 94, 49.764705882352942},
        {"restored height 26 gives width 49.11", false, 800, 600, 4800, 6800, 26,
         49.111111111111114},
        {"then width 49 gives height 25.94", true, 800, 600, 4800, 6800, 49, 25.941176470588236},
        {"landscape page: width 50 gives 53.125", true, 800, 600, 6800, 4800, 50, 53.125},
        {"width 1", true, 800, 600, 4800, 6800, 1, 0.52941176470588236},
        {"far beyond 100 for a tall picture", true, 100, 2000, 4800, 6800, 50, 705.88235294117646},
    };
    for (const auto &c : cases) {
        const auto x =
            c.widthToHeight
                ? PrintLayout::heightForWidth(c.picW, c.picH, c.pageW, c.pageH, c.percent)
                : PrintLayout::widthForHeight(c.picW, c.picH, c.pageW, c.pageH, c.percent);
        // ASSERT leaves the test here, since dereferencing an empty optional below would be
        // undefined.
        ASSERT_TRUE(x.has_value()) << c.what;
        EXPECT_DOUBLE_EQ(*x, c.want) << c.what;
    }
}

TEST(PrintLayout, LinksNeedAPictureAndAPage)
{
    // Each call has a zero in a size the formula divides by: picture width and page height when
    // deriving a height, picture height and page width when deriving a width. The result is then
    // an empty optional, not a percentage of 0.
    EXPECT_FALSE(PrintLayout::heightForWidth(0, 0, 4800, 6800, 50));
    EXPECT_FALSE(PrintLayout::widthForHeight(800, 0, 4800, 6800, 50));
    EXPECT_FALSE(PrintLayout::heightForWidth(800, 600, 4800, 0, 50));
    EXPECT_FALSE(PrintLayout::widthForHeight(800, 600, 0, 6800, 50));
}

TEST(PrintLayout, VisiblePartIsThePictureOnThePage)
{
    // The page is 1000 x 2000 with its origin at 0, 0. Clipping moves the near edges and shrinks
    // the size to match: x = -50 with width 300 leaves 250. Right and bottom edges are exclusive,
    // so a picture starting at x = 1000 is already outside, and no overlap gives an empty Rect
    // without a position.
    const struct {
        Rect picture;
        Rect want;
    } cases[] = {
        {{100, 200, 300, 400}, {100, 200, 300, 400}},   // inside
        {{-50, -20, 300, 400}, {0, 0, 250, 380}},       // over the top-left corner
        {{900, 1900, 300, 400}, {900, 1900, 100, 100}}, // over the bottom-right corner
        {{1000, 0, 10, 10}, {}},                        // right of the page
        {{0, -10, 10, 10}, {}},                         // above it
        {{10, 10, 0, 10}, {}},                          // no width
        {{10, 10, -5, 10}, {}},                         // negative width
    };
    for (const auto &c : cases)
        EXPECT_EQ(PrintLayout::visiblePart(c.picture, 1000, 2000), c.want);
}

TEST(PrintLayout, BandRowsStayWithinTheBudget)
{
    // A row costs 4 bytes per pixel of width, and only whole rows count, so 3999 spare bytes add
    // nothing.
    EXPECT_EQ(PrintLayout::bandRows(1000, 4000 * 10), 10);
    EXPECT_EQ(PrintLayout::bandRows(1000, 4000 * 10 + 3999), 10);
    EXPECT_EQ(PrintLayout::bandRows(1000, 3999), 0); // not one row
    // 33554432 / (9583 * 4) = 875.4, truncated to 875.
    EXPECT_EQ(PrintLayout::bandRows(9583, 32 << 20), 875);
    // Zero width returns 0 rather than dividing by zero, so a caller must handle 0 rows before
    // looping over bands.
    EXPECT_EQ(PrintLayout::bandRows(0, 32 << 20), 0);
}

} // namespace
