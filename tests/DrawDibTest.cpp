// Scaled drawing of pictures: clipping against the picture, the choice of path, the row
// transfers' pixel mapping, the halftone path, the fallbacks for refusing devices and
// what a call leaves behind.
#include "DrawDib.h"
#include "GlobalMemory.h"
#include "ImageLibrary.h"
#include "TestPictures.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

constexpr QRgb kBackground = 0xFF123456;
constexpr QRgb kBlack = 0xFF000000;

// A picture made by the image library whose pixels tell their own position apart.
// A picture of the given depth with a pixel pattern and, for indexed depths, a colour
// table of distinct entries; `d` is its record.
class DepthPicture {
public:
    DepthPicture(int width, int height, int bits)
        : owner(::Picture::blank(width, height, bits)), d(owner.record())
    {
        if (bits <= 8) {
            for (int i = 0; i < (1 << bits); ++i)
                d.pmi->bmiColors[i] = RGBQUAD{BYTE(i * 3), BYTE(255 - i), BYTE(i * 7), 0};
        }
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                PxWritePixel(d, x, height - 1 - y, valueFor(x, y));
    }
    DepthPicture(const DepthPicture &) = delete;
    DepthPicture &operator=(const DepthPicture &) = delete;

    void fill(std::uint32_t value)
    {
        for (int y = 0; y < DibHeight(d); ++y)
            for (int x = 0; x < DibWidth(d); ++x)
                PxWritePixel(d, x, y, value);
    }

    // The colour of pixel (x, y), y counted from the top.
    QRgb colorAt(int x, int y) const
    {
        const std::uint32_t v = PxReadPixel(d, x, DibHeight(d) - 1 - y);
        if (DibBitCount(d) <= 8)
            return tableColor(int(v));
        return 0xFF000000u | (v & 0xFFFFFFu);
    }
    QRgb tableColor(int index) const
    {
        const RGBQUAD c = d.pmi->bmiColors[index];
        return qRgb(c.rgbRed, c.rgbGreen, c.rgbBlue);
    }

private:
    ::Picture owner;

public:
    const dib &d;

private:
    std::uint32_t valueFor(int x, int y) const
    {
        const int n = y * DibWidth(d) + x;
        switch (DibBitCount(d)) {
        case 1:
            return std::uint32_t(x + y) % 2;
        case 4:
            return std::uint32_t(n * 5 + 3) % 16;
        case 8:
            return std::uint32_t(n * 37 + 11) % 256;
        default: // x and y up to 4095 each
            return std::uint32_t(x & 0xFF) | std::uint32_t(y & 0xFF) << 8 |
                   std::uint32_t((x >> 8 & 0xF) | (y >> 8 & 0xF) << 4) << 16;
        }
    }
};

class Surface {
public:
    Surface(int width, int height, bool printer = false)
        : image(width, height, QImage::Format_RGB32)
    {
        image.fill(kBackground);
        dc = printer ? Gdi::createPrinterDC(&image) : Gdi::createWindowDC(&image);
    }
    ~Surface() { Gdi::releaseDC(dc); }
    Surface(const Surface &) = delete;
    Surface &operator=(const Surface &) = delete;

    QRgb at(int x, int y) const { return image.pixel(x, y); }
    bool untouched() const
    {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != kBackground)
                    return false;
        return true;
    }
    int calls(GdiOperation op) const { return dc->calls(op); }

    QImage image;
    HDC dc = nullptr;
};

// Records every message box while it lives.
// Records what the scaled drawing tells the user, in place of the window layer's sink.
class MessageRecorder {
public:
    MessageRecorder()
    {
        m_previous = setDrawMessageSink([this](const QString &text) { messages.push_back(text); });
    }
    ~MessageRecorder() { setDrawMessageSink(m_previous); }

    std::vector<QString> messages;

private:
    DrawMessageSink m_previous;
};

// Checks on leave that a call released everything it made.
class NothingLeftBehind {
public:
    ~NothingLeftBehind()
    {
        EXPECT_EQ(GlobalMemory::stats().liveBlocks, m_blocks);
        EXPECT_EQ(GlobalMemory::stats().badFrees, m_badFrees);
        EXPECT_EQ(Gdi::liveObjects(), m_objects);
    }

private:
    std::size_t m_blocks = GlobalMemory::stats().liveBlocks;
    std::size_t m_badFrees = GlobalMemory::stats().badFrees;
    int m_objects = Gdi::liveObjects();
};

// Sets the desktop's colour depth for one test.
class DesktopBits {
public:
    explicit DesktopBits(int bits) { setDesktopBitsPerPixel(bits); }
    ~DesktopBits() { setDesktopBitsPerPixel(0); }
};

// The first fallback's mapping: the first and last pixels take the first and last source.
int endpoints(std::int64_t i, std::int64_t s, std::int64_t d)
{
    return d == 1 ? 0 : int((s - 1) * i / (d - 1));
}

// Checks every surface pixel: inside the destination rectangle `expected(i, k)` with i, k
// offsets into it, outside the background.
template <typename Expected>
void expectDrawn(const Surface &s, std::int64_t destX, std::int64_t destY, std::int64_t destW,
                 std::int64_t destH, Expected expected)
{
    for (int y = 0; y < s.image.height(); ++y) {
        for (int x = 0; x < s.image.width(); ++x) {
            const std::int64_t i = x - destX;
            const std::int64_t k = y - destY;
            const bool inside = i >= 0 && i < destW && k >= 0 && k < destH;
            ASSERT_EQ(s.at(x, y), inside ? expected(i, k) : kBackground) << "at " << x << "," << y;
        }
    }
}

// How much of an extent [pos, pos + length) lies on [0, limit).
std::int64_t overlap(std::int64_t pos, std::int64_t length, std::int64_t limit)
{
    return std::max<std::int64_t>(0, std::min<std::int64_t>(pos + length, limit) -
                                         std::max<std::int64_t>(pos, 0));
}

// ---- Arithmetic ---------------------------------------------------------------------------

TEST(RoundedQuotient, RoundsToNearestWithTiesToEven)
{
    const struct {
        std::int64_t n, d, q;
    } cases[] = {
        {5, 2, 2},
        {7, 2, 4},
        {-5, 2, -2},
        {-7, 2, -4},
        {2, 3, 1},
        {1, 3, 0},
        {-2, 3, -1},
        {5, -2, -2},
        {-7, -2, 4},
        {0, 9, 0},
        {25, 10, 2},
        {35, 10, 4},
        {9, 0, 0},
        // Products of 32-bit values beyond 32 bits: 1800000 * 5000 / 6000, a tie at 2^40.
        {9000000000, 6000, 1500000},
        {(std::int64_t(1) << 41) + 1, 2, std::int64_t(1) << 40},
        {(std::int64_t(3) << 40) * 2 + 1, 2, (std::int64_t(3) << 40)},
        {std::int64_t(INT_MAX) * INT_MAX, INT_MAX, INT_MAX},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RoundedQuotient(c.n, c.d), c.q) << c.n << " / " << c.d;
}

TEST(ClipToPicture, ShrinksTheDestinationWithTheSource)
{
    const struct {
        const char *name;
        std::int64_t w, h;
        DibStretch in, out;
    } cases[] = {
        {"nothing to clip",
         100,
         100,
         {1, 2, 300, 200, 0, 0, 100, 100},
         {1, 2, 300, 200, 0, 0, 100, 100}},
        {"right edge",
         100,
         100,
         {0, 0, 200, 100, 50, 0, 100, 100},
         {0, 0, 100, 100, 50, 0, 50, 100}},
        {"right edge, tie", 3, 1, {0, 0, 5, 1, 2, 0, 2, 1}, {0, 0, 2, 1, 2, 0, 1, 1}},
        {"bottom edge",
         100,
         100,
         {0, 7, 100, 100, 0, -10, 100, 50},
         {0, 7, 100, 80, 0, 0, 100, 40}},
        {"top edge", 100, 100, {0, 7, 100, 80, 0, 80, 100, 40}, {0, 47, 100, 40, 0, 80, 100, 20}},
        {"left edge", 100, 100, {3, 0, 100, 100, -25, 0, 50, 100}, {53, 0, 50, 100, 0, 0, 25, 100}},
        {"all four", 10, 10, {0, 0, 40, 40, -5, -5, 20, 20}, {10, 10, 20, 20, 0, 0, 10, 10}},
        // Zoom 30000 %: the products pass 32 bits.
        {"right edge, huge zoom",
         6000,
         4000,
         {0, 0, 1800000, 1200000, 1000, 0, 6000, 4000},
         {0, 0, 1500000, 1200000, 1000, 0, 5000, 4000}},
        {"top edge, huge zoom",
         6000,
         4000,
         {0, 0, 1800000, 1200000, 0, 1000, 6000, 4000},
         {0, 300000, 1800000, 900000, 0, 1000, 6000, 3000}},
        {"left edge, huge zoom",
         6000,
         4000,
         {0, 0, 1800000, 1200000, -3000, 0, 6000, 4000},
         {900000, 0, 900000, 1200000, 0, 0, 3000, 4000}},
        {"empty source", 10, 10, {0, 0, 5, 5, 20, 0, 0, 10}, {0, 0, 5, 5, 20, 0, 0, 10}},
    };
    for (const auto &c : cases) {
        const DibStretch got = ClipToPicture(c.in, c.w, c.h);
        EXPECT_EQ(got, c.out) << c.name << ": dest " << got.destX << "," << got.destY << " "
                              << got.destW << "x" << got.destH << " src " << got.srcX << ","
                              << got.srcY << " " << got.srcW << "x" << got.srcH;
    }
}

// The clipping as drawn: the part of the destination whose source lies off the picture
// stays as it was.
TEST(DrawDibClipping, CutsTheDestinationWhereTheSourceLeavesThePicture)
{
    DepthPicture pic(4, 4, 24);
    const struct {
        const char *name;
        int srcX, srcY, srcW, srcH;
        int destX, destY, destW, destH; // what is drawn, 8 x 8 asked at 0, 0
        int drawnSrcX, drawnSrcTop, drawnSrcW, drawnSrcH;
    } cases[] = {
        {"right", 2, 0, 4, 4, 0, 0, 4, 8, 2, 0, 2, 4},
        {"left", -2, 0, 4, 4, 4, 0, 4, 8, 0, 0, 2, 4},
        {"bottom", 0, -2, 4, 4, 0, 0, 8, 4, 0, 2, 4, 2},
        {"top", 0, 2, 4, 4, 0, 4, 8, 4, 0, 0, 4, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Surface s(10, 10);
        DrawDib(s.dc, 0, 0, 8, 8, pic.d, c.srcX, c.srcY, c.srcW, c.srcH, false, SRCCOPY);
        expectDrawn(s, c.destX, c.destY, c.destW, c.destH, [&](std::int64_t i, std::int64_t k) {
            return pic.colorAt(c.drawnSrcX + nearest(i, c.drawnSrcW, c.destW),
                               c.drawnSrcTop + nearest(k, c.drawnSrcH, c.destH));
        });
    }
}

// ---- Row transfers ------------------------------------------------------------------------

struct RowCase {
    int w, h; // picture
    int destX, destY, destW, destH;
    int surfaceW, surfaceH;
};

void PrintTo(const RowCase &c, std::ostream *os)
{
    *os << c.w << "x" << c.h << " -> " << c.destW << "x" << c.destH << " at " << c.destX << ","
        << c.destY << " on " << c.surfaceW << "x" << c.surfaceH;
}

class RowTransfer : public testing::TestWithParam<std::tuple<int, RowCase>> {};

TEST_P(RowTransfer, EveryVisiblePixelShowsItsNearestSourcePixel)
{
    const auto [bits, c] = GetParam();
    DepthPicture pic(c.w, c.h, bits);
    Surface s(c.surfaceW, c.surfaceH);
    NothingLeftBehind check;
    DrawDib(s.dc, c.destX, c.destY, c.destW, c.destH, pic.d, 0, 0, c.w, c.h, false, SRCCOPY);
    expectDrawn(s, c.destX, c.destY, c.destW, c.destH, [&](std::int64_t i, std::int64_t k) {
        return pic.colorAt(nearest(i, c.w, c.destW), nearest(k, c.h, c.destH));
    });
    // One transfer or copy per visible row: the work is bounded by the surface.
    const bool anyColumn = overlap(c.destX, c.destW, c.surfaceW) > 0;
    EXPECT_EQ(s.calls(GdiOperation::SetDIBitsToDevice) + s.calls(GdiOperation::BitBlt),
              anyColumn ? overlap(c.destY, c.destH, c.surfaceH) : 0);
    EXPECT_EQ(s.calls(GdiOperation::StretchDIBits), 0);
}

const RowCase kRowCases[] = {
    {2, 2, 0, 0, 4, 4, 6, 6},      // each pixel a 2 x 2 block
    {3, 1, 0, 0, 2, 1, 3, 2},      // source column 2 dropped
    {3, 3, 1, 1, 2, 2, 4, 4},      // 3 -> 2
    {7, 5, 0, 0, 3, 2, 4, 4},      // 7 -> 3
    {7, 3, 2, 1, 3, 7, 8, 9},      // reduced across, enlarged down
    {5, 4, 0, 0, 13, 11, 14, 12},  // odd enlargement
    {9, 7, -5, -3, 17, 13, 10, 8}, // left and top beyond the surface
    {9, 7, 6, 5, 9, 7, 10, 8},     // right and bottom beyond the surface
    {6, 4, -4, -2, 19, 11, 8, 5},  // beyond every edge
    {6, 4, 12, 2, 6, 4, 10, 8},    // wholly beside the surface
    // Zoom 30000 %: only a window of a 60000 x 45000 destination shows.
    {200, 150, -31017, -22011, 60000, 45000, 24, 18},
    // 3000 columns at zoom 30000: srcW * i passes 32 bits near the right end.
    {3000, 20, -899970, -2990, 900000, 6000, 40, 12},
    // One to one, left and top beyond the surface: rows go straight from the picture,
    // starting at the first column that shows.
    {9, 7, -4, -2, 9, 7, 8, 6},
    // Columns one to one, rows doubled: straight rows and copied ones alternate.
    {9, 4, 1, 0, 9, 8, 11, 8},
};

INSTANTIATE_TEST_SUITE_P(Depths, RowTransfer,
                         testing::Combine(testing::Values(24, 8), testing::ValuesIn(kRowCases)));

TEST(RowTransferRoutines, SourceOutsideThePictureIsBlackOrColourZero)
{
    for (int bits : {24, 8}) {
        SCOPED_TRACE(bits);
        DepthPicture pic(4, 3, bits);
        Surface s(9, 8);
        // Source columns -1 ... 4 and rows -1 ... 3 from the top, doubled.
        const auto draw = bits == 24 ? DrawDibRows24 : DrawDibRows8;
        draw(s.dc, 0, 0, 12, 10, pic.d, -1, -1, 6, 5);
        const QRgb outside = bits == 24 ? kBlack : pic.tableColor(0);
        expectDrawn(s, 0, 0, 12, 10, [&](std::int64_t i, std::int64_t k) {
            const int sx = -1 + nearest(i, 6, 12);
            const int sy = -1 + nearest(k, 5, 10);
            return sx >= 0 && sx < 4 && sy >= 0 && sy < 3 ? pic.colorAt(sx, sy) : outside;
        });
    }
}

// Rows that repeat the row above are copied on the device; a device that refuses the copy
// gets the row transfer instead, and one that refuses the transfer shows nothing, not a
// copy of what was there before.
TEST(RowTransferRoutines, RepeatedRowsLookTheSameWhateverTheDeviceRefuses)
{
    for (int bits : {24, 8}) {
        SCOPED_TRACE(bits);
        DepthPicture pic(3, 4, bits);
        Surface plain(9, 11), noCopy(9, 11), noTransfer(9, 11);
        noCopy.dc->refuse(GdiOperation::BitBlt);
        noTransfer.dc->refuse(GdiOperation::SetDIBitsToDevice);
        // Rows that differ, so that a copy of one onto another would show.
        for (int y = 0; y < 11; ++y)
            for (int x = 0; x < 9; ++x)
                noTransfer.image.setPixel(x, y, qRgb(y, x, 200));
        const QImage before = noTransfer.image.copy();
        for (Surface *s : {&plain, &noCopy, &noTransfer})
            DrawDib(s->dc, -1, 0, 10, 13, pic.d, 0, 0, 3, 4, false, SRCCOPY);
        expectDrawn(plain, -1, 0, 10, 13, [&](std::int64_t i, std::int64_t k) {
            return pic.colorAt(nearest(i, 3, 10), nearest(k, 4, 13));
        });
        EXPECT_EQ(plain.calls(GdiOperation::SetDIBitsToDevice), 4);
        EXPECT_EQ(noCopy.image, plain.image);
        EXPECT_EQ(noCopy.calls(GdiOperation::SetDIBitsToDevice), 11);
        EXPECT_EQ(noTransfer.image, before);
    }
}

// Rows drawn one to one go straight from the picture's memory under its own header; a
// header the transfer does not read (here one naming an unknown version) must not cost
// the picture its rows.
TEST(RowTransferRoutines, OneToOneRowsUnderAnUnusualHeaderAreDrawnAllTheSame)
{
    DepthPicture pic(5, 3, 24);
    pic.d.pmi->bmiHeader.biSize = 200;
    Surface s(8, 6);
    DrawDib(s.dc, 1, 2, 5, 3, pic.d, 0, 0, 5, 3, false, SRCCOPY);
    expectDrawn(s, 1, 2, 5, 3,
                [&](std::int64_t i, std::int64_t k) { return pic.colorAt(int(i), int(k)); });
}

TEST(RowTransferRoutines, RasterOperationPlaysNoPart)
{
    DepthPicture pic(2, 2, 24);
    Surface window(2, 2);
    DrawDib(window.dc, 0, 0, 2, 2, pic.d, 0, 0, 2, 2, false, SRCINVERT);
    expectDrawn(window, 0, 0, 2, 2,
                [&](std::int64_t i, std::int64_t k) { return pic.colorAt(int(i), int(k)); });
    // A printer takes the operation through its stretching transfer.
    Surface printer(2, 2, true);
    DrawDib(printer.dc, 0, 0, 2, 2, pic.d, 0, 0, 2, 2, false, SRCINVERT);
    EXPECT_EQ(printer.at(1, 1), 0xFF000000u | ((pic.colorAt(1, 1) ^ kBackground) & 0xFFFFFFu));
}

// ---- Path choice --------------------------------------------------------------------------

enum class Path { Rows, Stretch, Halftone };

TEST(DrawDibPath, FollowsDeviceDepthAndHalftoneFlag)
{
    const struct {
        const char *name;
        bool printer;
        int bits;
        int desktopBits;
        bool halftone;
        Path path;
    } cases[] = {
        {"24 bits on a window", false, 24, 32, false, Path::Rows},
        {"8 bits on a window", false, 8, 32, true, Path::Rows},
        {"24 bits on a printer", true, 24, 32, false, Path::Stretch},
        {"8 bits on a printer", true, 8, 32, false, Path::Stretch},
        {"1 bit on a window", false, 1, 32, false, Path::Stretch},
        {"4 bits on a window", false, 4, 32, false, Path::Stretch},
        {"32 bits on a window", false, 32, 32, false, Path::Stretch},
        {"24 bits, 8-bit desktop, halftone", false, 24, 8, true, Path::Halftone},
        {"24 bits on a printer, 8-bit desktop, halftone", true, 24, 8, true, Path::Halftone},
        {"24 bits, 4-bit desktop, halftone", false, 24, 4, true, Path::Halftone},
        {"24 bits, 8-bit desktop, no halftone", false, 24, 8, false, Path::Rows},
        {"24 bits, 16-bit desktop, halftone", false, 24, 16, true, Path::Rows},
        {"8 bits, 8-bit desktop, halftone", false, 8, 8, true, Path::Rows},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DesktopBits desktop(c.desktopBits);
        DepthPicture pic(5, 3, c.bits);
        if (c.path == Path::Halftone)
            pic.fill(0x646464); // a grey that no palette entry matches
        Surface s(12, 8, c.printer);
        NothingLeftBehind check;
        DrawDib(s.dc, 1, 1, 10, 6, pic.d, 0, 0, 5, 3, c.halftone, SRCCOPY);

        EXPECT_EQ(GetStretchBltMode(s.dc), COLORONCOLOR);
        EXPECT_EQ(s.calls(GdiOperation::StretchDIBits), c.path == Path::Rows ? 0 : 1);
        // The row transfers send or copy one row at a time.
        EXPECT_EQ(s.calls(GdiOperation::SetDIBitsToDevice) + s.calls(GdiOperation::BitBlt),
                  c.path == Path::Rows ? 6 : 0);
        if (c.path == Path::Halftone) {
            for (int y = 1; y < 7; ++y)
                for (int x = 1; x < 11; ++x)
                    ASSERT_NE(s.at(x, y), qRgb(100, 100, 100)) << x << "," << y;
        } else {
            expectDrawn(s, 1, 1, 10, 6, [&](std::int64_t i, std::int64_t k) {
                return pic.colorAt(nearest(i, 5, 10), nearest(k, 3, 6));
            });
        }
    }
}

// What DrawDib is said to cover is exactly what it paints, every pixel of it, on the row
// transfers; on the other paths nothing is promised.
TEST(DrawDibPath, CoverageIsWhatTheRowTransfersPaint)
{
    const struct {
        const char *name;
        int bits;
        bool printer;
        int desktopBits;
        bool halftone;
        int picW, picH;
        int destX, destY, destW, destH, srcX, srcY, srcW, srcH;
        bool covers;
    } cases[] = {
        {"24 bits one to one", 24, false, 32, false, 5, 3, 1, 2, 5, 3, 0, 0, 5, 3, true},
        {"24 bits enlarged past every edge", 24, false, 32, false, 5, 3, -3, -2, 20, 15, 0, 0, 5, 3,
         true},
        {"8 bits reduced", 8, false, 32, false, 9, 7, 2, 1, 4, 3, 0, 0, 9, 7, true},
        {"source partly outside the picture", 24, false, 32, false, 5, 3, 0, 0, 8, 6, -3, 0, 8, 6,
         true},
        {"source missing the picture", 24, false, 32, false, 5, 3, 0, 0, 5, 3, 7, 0, 5, 3, false},
        {"wholly beside the surface", 24, false, 32, false, 5, 3, 14, 0, 5, 3, 0, 0, 5, 3, false},
        {"24 bits on a printer", 24, true, 32, false, 5, 3, 1, 1, 10, 6, 0, 0, 5, 3, false},
        {"4 bits on a window", 4, false, 32, false, 5, 3, 1, 1, 10, 6, 0, 0, 5, 3, false},
        {"24 bits halftoned on an 8-bit desktop", 24, false, 8, true, 5, 3, 1, 1, 10, 6, 0, 0, 5, 3,
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DesktopBits desktop(c.desktopBits);
        DepthPicture pic(c.picW, c.picH, c.bits);
        Surface s(12, 8, c.printer);
        const RECT covered = DrawDibCoverage(s.dc, c.destX, c.destY, c.destW, c.destH, pic.d,
                                             c.srcX, c.srcY, c.srcW, c.srcH, c.halftone);
        DrawDib(s.dc, c.destX, c.destY, c.destW, c.destH, pic.d, c.srcX, c.srcY, c.srcW, c.srcH,
                c.halftone, SRCCOPY);
        const bool empty = covered.left >= covered.right || covered.top >= covered.bottom;
        EXPECT_EQ(!empty, c.covers);
        if (empty)
            continue;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 12; ++x) {
                const bool inside = x >= covered.left && x < covered.right && y >= covered.top &&
                                    y < covered.bottom;
                ASSERT_EQ(s.at(x, y) != kBackground, inside) << x << "," << y;
            }
    }
}

// A reduced picture is halftoned at the destination's scale, by area: columns of black and
// white average to grey. At its size or larger it is halftoned as it is and stretched.
TEST(DrawDibHalftone, ReducedPicturesAreScaledBeforeHalftoning)
{
    DesktopBits desktop(8);
    DepthPicture pic(8, 8, 24);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            PxWritePixel(pic.d, x, y, x % 2 ? 0xFFFFFF : 0);
    NothingLeftBehind check;

    Surface enlarged(16, 16);
    DrawDib(enlarged.dc, 0, 0, 16, 16, pic.d, 0, 0, 8, 8, true, SRCCOPY);
    expectDrawn(enlarged, 0, 0, 16, 16,
                [](std::int64_t i, std::int64_t) { return (i / 2) % 2 ? 0xFFFFFFFFu : kBlack; });

    // Source columns 2 ... 5 at half size: the scaled copy is 4 x 4 and its columns 1 and 2
    // are copied one to one.
    Surface reduced(4, 4);
    DrawDib(reduced.dc, 1, 0, 2, 4, pic.d, 2, 0, 4, 8, true, SRCCOPY);
    dib scaled;
    PxHalftoneScaled(&scaled, pic.d, 4, 4);
    ASSERT_NE(scaled.poi, nullptr);
    expectDrawn(reduced, 1, 0, 2, 4, [&](std::int64_t i, std::int64_t k) {
        const std::uint32_t index = PxReadPixel(scaled, int(1 + i), int(3 - k));
        const RGBQUAD c = scaled.pmi->bmiColors[index];
        const QRgb color = qRgb(c.rgbRed, c.rgbGreen, c.rgbBlue);
        EXPECT_NE(color, kBlack);
        EXPECT_NE(color, 0xFFFFFFFFu);
        return color;
    });
    PxFreeImage(scaled);
}

// ---- Fallbacks ----------------------------------------------------------------------------

enum class Drawn { ByEndpoints, ByNearest, Nothing };

TEST(DrawDibFallbacks, RefusingDevicesAreServedOrToldWhy)
{
    const struct {
        const char *name;
        std::vector<GdiOperation> refused;
        bool dibToDev;
        Drawn drawn;
        const char *message;
    } cases[] = {
        {"pixel copy", {GdiOperation::StretchDIBits}, true, Drawn::ByEndpoints, nullptr},
        {"bitmap without DIB rows",
         {GdiOperation::StretchDIBits},
         false,
         Drawn::ByNearest,
         nullptr},
        {"bitmap after a refused pixel copy",
         {GdiOperation::StretchDIBits, GdiOperation::SetDIBitsToDevice},
         true,
         Drawn::ByNearest,
         nullptr},
        {"no bitmap",
         {GdiOperation::StretchDIBits, GdiOperation::CreateCompatibleBitmap},
         false,
         Drawn::Nothing,
         "Could not create bitmap."},
        {"no bitmap rows",
         {GdiOperation::StretchDIBits, GdiOperation::SetDIBits},
         false,
         Drawn::Nothing,
         "The device does not support the Funtkion setdibits!"},
        {"no stretching",
         {GdiOperation::StretchDIBits, GdiOperation::StretchBlt},
         false,
         Drawn::Nothing,
         "The device does not support the function StretchBlt!"},
        {"no memory device",
         {GdiOperation::StretchDIBits, GdiOperation::CreateCompatibleDC},
         false,
         Drawn::Nothing,
         "The device does not support the function StretchBlt!"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DepthPicture pic(5, 4, 24);
        Surface s(12, 8, true);
        for (GdiOperation op : c.refused)
            s.dc->refuse(op);
        if (!c.dibToDev)
            s.dc->setRasterCaps(s.dc->rasterCaps() & ~RC_DIBTODEV);
        MessageRecorder recorder;
        {
            NothingLeftBehind check;
            // Columns 1 ... 3 and rows 0 ... 1 from the bottom (2 ... 3 from the top),
            // partly beyond the top-left corner of the page.
            DrawDib(s.dc, -3, -2, 17, 11, pic.d, 1, 0, 3, 2, false, SRCCOPY);
        }
        EXPECT_EQ(GetStretchBltMode(s.dc), COLORONCOLOR);
        if (c.message) {
            ASSERT_EQ(recorder.messages.size(), 1u);
            EXPECT_EQ(recorder.messages[0], QString::fromLatin1(c.message));
        } else {
            EXPECT_TRUE(recorder.messages.empty());
        }
        switch (c.drawn) {
        case Drawn::Nothing:
            EXPECT_TRUE(s.untouched());
            break;
        case Drawn::ByNearest:
            expectDrawn(s, -3, -2, 17, 11, [&](std::int64_t i, std::int64_t k) {
                return pic.colorAt(1 + nearest(i, 3, 17), 2 + nearest(k, 2, 11));
            });
            break;
        case Drawn::ByEndpoints:
            expectDrawn(s, -3, -2, 17, 11, [&](std::int64_t i, std::int64_t k) {
                // Stored rows count from the bottom in both pictures.
                const int storedRow = endpoints(11 - 1 - k, 2, 11);
                return pic.colorAt(1 + endpoints(i, 3, 17), 4 - 1 - storedRow);
            });
            break;
        }
    }
}

TEST(DrawDibFallbacks, PixelCopyTakesEveryDepthAndEndpoints)
{
    const struct {
        int bits;
        int srcX, srcW, destX, destW; // picture 7 x 5, source rows 1 ... 3 from the bottom
    } cases[] = {
        {1, 0, 7, 1, 17},  {4, 0, 7, 1, 17},  {4, 1, 5, 1, 9},  {8, 2, 4, 1, 11},
        {24, 0, 7, 1, 3},  {32, 1, 6, 1, 13}, {24, 2, 3, 1, 1}, {4, 3, 3, 1, 1},
        {4, 0, 7, -1, 17}, {1, 0, 7, -3, 17}, // nibbles and bits shifted by the page's edge
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, source " << c.srcX << "+" << c.srcW
                                        << " -> " << c.destW << " at " << c.destX);
        DepthPicture pic(7, 5, c.bits);
        Surface s(20, 10, true);
        s.dc->refuse(GdiOperation::StretchDIBits);
        NothingLeftBehind check;
        DrawDib(s.dc, c.destX, 2, c.destW, 6, pic.d, c.srcX, 1, c.srcW, 3, false, SRCCOPY);
        EXPECT_EQ(s.calls(GdiOperation::SetDIBitsToDevice), 1);
        expectDrawn(s, c.destX, 2, c.destW, 6, [&](std::int64_t i, std::int64_t k) {
            const int storedRow = 1 + endpoints(6 - 1 - k, 3, 6);
            return pic.colorAt(c.srcX + endpoints(i, c.srcW, c.destW), 5 - 1 - storedRow);
        });
    }
}

// At zoom 30000 % the whole destination would be 60000 x 45000 pixels; only the part on
// the page is made.
TEST(DrawDibFallbacks, PixelCopyWorksOnTheVisiblePartOnly)
{
    DepthPicture pic(200, 150, 24);
    Surface s(30, 20, true);
    s.dc->refuse(GdiOperation::StretchDIBits);
    MessageRecorder recorder;
    NothingLeftBehind check;
    const int destX = -29990, destY = -22490;
    DrawDib(s.dc, destX, destY, 60000, 45000, pic.d, 0, 0, 200, 150, false, SRCCOPY);
    EXPECT_TRUE(recorder.messages.empty());
    EXPECT_EQ(s.calls(GdiOperation::SetDIBitsToDevice), 1);
    EXPECT_EQ(s.calls(GdiOperation::StretchBlt), 0);
    expectDrawn(s, destX, destY, 60000, 45000, [&](std::int64_t i, std::int64_t k) {
        const int storedRow = endpoints(45000 - 1 - k, 150, 45000);
        return pic.colorAt(endpoints(i, 200, 60000), 150 - 1 - storedRow);
    });
}

// ---- Nothing to draw ----------------------------------------------------------------------

TEST(DrawDibNothing, EmptyDestinationsDrawNothingAndLeaveNothing)
{
    const struct {
        int destW, destH;
    } sizes[] = {{0, 5}, {5, 0}, {0, 0}, {-4, 5}, {5, -4}};
    for (int bits : {24, 8}) {
        for (const auto &size : sizes) {
            SCOPED_TRACE(testing::Message()
                         << bits << " bits, " << size.destW << "x" << size.destH);
            DepthPicture pic(4, 4, bits);
            Surface s(8, 8);
            NothingLeftBehind check;
            const std::size_t allocations = GlobalMemory::stats().allocations;
            DrawDib(s.dc, 1, 1, size.destW, size.destH, pic.d, 0, 0, 4, 4, false, SRCCOPY);
            EXPECT_TRUE(s.untouched());
            EXPECT_EQ(GlobalMemory::stats().allocations, allocations);
            EXPECT_EQ(s.calls(GdiOperation::SetDIBitsToDevice), 0);
            EXPECT_EQ(GetStretchBltMode(s.dc), COLORONCOLOR);
        }
    }
}

TEST(DrawDibNothing, SourcesThatMissThePictureDrawNothing)
{
    const struct {
        const char *name;
        int srcX, srcY, srcW, srcH;
    } cases[] = {
        {"zero width", 0, 0, 0, 4},
        {"zero height", 0, 0, 4, 0},
        {"negative width", 0, 0, -4, 4},
        {"beyond the right", 4, 0, 3, 4},
        {"beyond the left", -10, 0, 5, 4},
        {"below", 0, -10, 4, 5},
        {"above", 0, 4, 4, 4},
        {"far away", INT_MAX, INT_MIN, INT_MAX, INT_MAX},
    };
    DepthPicture pic(4, 4, 24);
    for (bool printer : {false, true}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (printer ? " on a printer" : ""));
            Surface s(8, 8, printer);
            // Even a device that refuses everything has nothing to complain about.
            for (GdiOperation op : {GdiOperation::StretchDIBits, GdiOperation::SetDIBitsToDevice,
                                    GdiOperation::CreateCompatibleBitmap})
                s.dc->refuse(op);
            MessageRecorder recorder;
            NothingLeftBehind check;
            DrawDib(s.dc, 0, 0, 8, 8, pic.d, c.srcX, c.srcY, c.srcW, c.srcH, false, SRCCOPY);
            EXPECT_TRUE(s.untouched());
            EXPECT_TRUE(recorder.messages.empty());
            EXPECT_EQ(s.calls(GdiOperation::StretchDIBits), 0);
            EXPECT_EQ(GetStretchBltMode(s.dc), COLORONCOLOR);
        }
    }
}

TEST(DrawDibNothing, EmptyPictureOnlySetsTheStretchMode)
{
    dib empty;
    std::memset(&empty, 0, sizeof empty);
    Surface s(4, 4);
    NothingLeftBehind check;
    DrawDib(s.dc, 0, 0, 4, 4, empty, 0, 0, 4, 4, true, SRCCOPY);
    DrawDib(nullptr, 0, 0, 4, 4, empty, 0, 0, 4, 4, true, SRCCOPY);
    EXPECT_TRUE(s.untouched());
    EXPECT_EQ(GetStretchBltMode(s.dc), COLORONCOLOR);
}

} // namespace
