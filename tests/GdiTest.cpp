// The device layer: devices over surfaces, nearest-neighbour stretching of bitmaps of every
// depth, row transfers, device-dependent bitmaps, refusals and bookkeeping, message boxes.
#include "Gdi.h"
#include "MessageBox.h"
#include "TestPictures.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

namespace {

// Its three colour bytes differ from one another and from zero, so a swapped or cleared channel
// shows. The alpha is 0xFF because QImage::pixel reports that for Format_RGB32, which lets whole
// QRgb values be compared.
constexpr QRgb kBackground = 0xFF123456;

// A bottom-up device-independent bitmap built by hand, with a colour table whose entry i
// is distinct for every i.
class TestDib {
public:
    TestDib(int width, int height, int bits) : m_width(width), m_height(height), m_bits(bits)
    {
        // Depths up to 8 bits get a full table, such as 16 entries at 4 bits; deeper ones have
        // none and biClrUsed stays 0.
        const int entries = bits <= 8 ? 1 << bits : 0;
        // One entry more than the table needs, because BITMAPINFO itself declares one colour: at
        // 24 bits the buffer must still cover the whole structure that info() points to. At 8 bits
        // that makes 40 + 4 * 257 = 1068 bytes.
        m_header.resize(sizeof(BITMAPINFOHEADER) + sizeof(RGBQUAD) * std::size_t(entries + 1));
        BITMAPINFOHEADER h{};
        h.biSize = sizeof h;
        h.biWidth = width;
        h.biHeight = height;
        h.biPlanes = 1;
        h.biBitCount = WORD(bits);
        h.biCompression = BI_RGB;
        h.biClrUsed = DWORD(entries);
        std::memcpy(m_header.data(), &h, sizeof h);
        // RGBQUAD stores blue, green, red. Blue and red wrap past 255, but green, 255 - i, differs
        // for all 256 entries and keeps them apart. Entry 3 is blue 9, green 252, red 21.
        for (int i = 0; i < entries; ++i)
            table()[i] = RGBQUAD{BYTE(i * 3), BYTE(255 - i), BYTE(i * 7), 0};
        m_stride = int(dibRowStride(width, bits));
        m_bits_.assign(std::size_t(m_stride) * std::size_t(height), 0);
    }

    // The pointer stays good for the life of the object because m_header is sized in the
    // constructor and not resized after it.
    BITMAPINFO *info() { return reinterpret_cast<BITMAPINFO *>(m_header.data()); }
    // Handed out writable so that a test can falsify a field after construction. m_bits and
    // m_stride do not follow such a change: set(), valueFor() and colorOf() go on with the depth
    // given to the constructor.
    BITMAPINFOHEADER &header() { return info()->bmiHeader; }
    const BYTE *bits() const { return m_bits_.data(); }
    int width() const { return m_width; }
    int height() const { return m_height; }

    // Sets pixel x of row y (counted from the bottom): an index, 0xRRGGBB or 5-5-5 bits.
    void set(int x, int y, std::uint32_t value)
    {
        // Row 0 is the bottom row and is stored first, so y indexes memory directly; tests turn it
        // round when they compare with a surface, whose rows count from the top.
        BYTE *row = m_bits_.data() + std::size_t(m_stride) * std::size_t(y);
        switch (m_bits) {
        case 1:
            // The leftmost pixel is the highest bit of its byte, and the other seven bits are
            // kept. For x = 10 this is byte 1, mask 0x80 >> 2 = 0x20, with the value shifted left
            // by 5.
            row[x / 8] = BYTE((row[x / 8] & ~(0x80 >> (x % 8))) | ((value & 1) << (7 - x % 8)));
            break;
        case 4:
            // An even x takes the high half of the byte, an odd one the low half, and the
            // neighbour's half is preserved. Pixel 3 is the low half of byte 1.
            row[x / 2] = x % 2 ? BYTE((row[x / 2] & 0xF0) | (value & 15))
                               : BYTE((row[x / 2] & 0x0F) | (value & 15) << 4);
            break;
        case 8:
            row[x] = BYTE(value);
            break;
        case 16:
            // The low byte goes first, as in the file format, whatever the byte order of the
            // machine.
            row[2 * x] = BYTE(value);
            row[2 * x + 1] = BYTE(value >> 8);
            break;
        default: {
            // Three or four bytes a pixel. The low byte of 0xRRGGBB is blue, so the bytes land in
            // the order blue, green, red.
            const int n = m_bits / 8;
            row[n * x] = BYTE(value);
            row[n * x + 1] = BYTE(value >> 8);
            row[n * x + 2] = BYTE(value >> 16);
            if (n == 4)
                row[n * x + 3] = 0x5A; // unused byte: must not show
        }
        }
    }

    // A distinct value for each pixel, within what the depth holds.
    std::uint32_t valueFor(int x, int y) const
    {
        // The running number of the pixel. The odd factors 5, 37 and 1237 share no divisor with
        // the powers of two they are reduced by, so values repeat only after 16, 256 and 32768
        // pixels. One bit can give no more than a chequerboard. The deep formats keep y in green
        // and x in blue, so (3, 2) gives 0x800203, distinct while both stay below 256.
        const std::uint32_t n = std::uint32_t(y * m_width + x);
        switch (m_bits) {
        case 1:
            return (x + y) % 2;
        case 4:
            return (n * 5 + 3) % 16;
        case 8:
            return (n * 37 + 11) % 256;
        case 16:
            return n * 1237 % 0x8000;
        default:
            return 0x800000u | std::uint32_t(y) << 8 | std::uint32_t(x);
        }
    }

    // The colour that a pixel of the given value shows.
    QRgb colorOf(std::uint32_t value)
    {
        // The value is used as an index unchecked, so it must lie within the table built for this
        // depth.
        if (m_bits <= 8) {
            const RGBQUAD c = table()[value];
            return qRgb(c.rgbRed, c.rgbGreen, c.rgbBlue);
        }
        if (m_bits == 16) {
            // Widens five bits to eight by repeating the top three at the bottom, so that the ends
            // of the range are reached: 31 gives 248 | 7 = 255, and 16 gives 128 | 4 = 132.
            const auto five = [](std::uint32_t c) { return int(c << 3 | c >> 2); };
            return qRgb(five(value >> 10 & 31), five(value >> 5 & 31), five(value & 31));
        }
        return 0xFF000000u | value;
    }

    // Needed before any comparison with colorAt(), which works the colour out from the formula in
    // valueFor() and does not read the stored bytes. A new bitmap holds zeros.
    void fillDistinct()
    {
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x)
                set(x, y, valueFor(x, y));
    }

    // The colour of pixel x of row y, counted from the bottom.
    QRgb colorAt(int x, int y) { return colorOf(valueFor(x, y)); }

private:
    RGBQUAD *table() { return info()->bmiColors; }

    int m_width;
    int m_height;
    // Bits per pixel; the pixel bytes themselves are in m_bits_.
    int m_bits;
    int m_stride = 0;
    std::vector<BYTE> m_header;
    std::vector<BYTE> m_bits_;
};

// A window device over its own surface, released at the end of the test.
class Surface {
public:
    Surface(int width, int height, DeviceContext::Kind kind = DeviceContext::Kind::Window)
        : image(width, height, QImage::Format_RGB32)
    {
        // Filled before the device is made, so a pixel that still has this colour counts as not
        // drawn.
        image.fill(kBackground);
        switch (kind) {
        case DeviceContext::Kind::Printer:
            dc = Gdi::createPrinterDC(&image);
            break;
        case DeviceContext::Kind::Bitmap:
            dc = Gdi::createBitmapDC(&image);
            break;
        default:
            dc = Gdi::createWindowDC(&image);
            break;
        }
    }
    // The destructor body runs before the members are destroyed, so the device goes while the
    // image it was made over still exists.
    ~Surface() { Gdi::releaseDC(dc); }
    // The device was given the address of this object's image, and the destructor releases it. A
    // copy would hold a device over the other object's image and release it a second time.
    Surface(const Surface &) = delete;
    Surface &operator=(const Surface &) = delete;

    QRgb at(int x, int y) const { return image.pixel(x, y); }
    // Compares colours, so drawing in exactly kBackground would go unnoticed; tests that rely on
    // this draw other colours.
    bool untouched() const
    {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != kBackground)
                    return false;
        return true;
    }

    QImage image;
    HDC dc = nullptr;
};

// ---- Devices and bookkeeping -------------------------------------------------------------

TEST(GdiDevices, FactoriesMakeDevicesOfTheirKindAndReleaseBalances)
{
    // Object counts are compared with the count at the start, so the test does not depend on what
    // else is alive.
    const int before = Gdi::liveObjects();
    QImage page(8, 8, QImage::Format_RGB32);
    const HDC window = Gdi::createWindowDC(&page);
    const HDC bitmap = Gdi::createBitmapDC(&page);
    const HDC printer = Gdi::createPrinterDC(&page);
    EXPECT_EQ(Gdi::liveObjects(), before + 3);
    EXPECT_EQ(GetDeviceCaps(window, TECHNOLOGY), DT_RASDISPLAY);
    EXPECT_EQ(GetDeviceCaps(bitmap, TECHNOLOGY), DT_RASDISPLAY);
    EXPECT_EQ(GetDeviceCaps(printer, TECHNOLOGY), DT_RASPRINTER);
    for (HDC dc : {window, bitmap, printer}) {
        EXPECT_TRUE(GetDeviceCaps(dc, RASTERCAPS) & RC_DIBTODEV);
        EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 8);
    }
    // The capability bits belong to the device and can be changed on it; GetDeviceCaps must report
    // the change.
    printer->setRasterCaps(printer->rasterCaps() & ~RC_DIBTODEV);
    EXPECT_FALSE(GetDeviceCaps(printer, RASTERCAPS) & RC_DIBTODEV);

    // Each device goes back the way it came; the wrong release is refused.
    EXPECT_EQ(DeleteDC(window), 0);
    // Neither refused call may free the device: the releases below still have to return 1 for all
    // three.
    EXPECT_EQ(ReleaseDC(GetDesktopWindow(), window), 0);
    for (HDC dc : {window, bitmap, printer})
        EXPECT_EQ(Gdi::releaseDC(dc), 1);
    EXPECT_EQ(Gdi::liveObjects(), before);
    EXPECT_EQ(Gdi::createWindowDC(nullptr), nullptr);
}

TEST(GdiDevices, ClipBoxIsTheSurface)
{
    Surface s(13, 7);
    RECT r{};
    EXPECT_EQ(GetClipBox(s.dc, &r), SIMPLEREGION);
    EXPECT_EQ(r.right, 13);
    EXPECT_EQ(r.bottom, 7);
    // QPainter cannot draw on an indexed image, so the device has no drawable area. The rectangle
    // still holds 13 by 7 from the call above, which shows that an empty region is written out
    // too.
    QImage notDrawable(4, 4, QImage::Format_Indexed8);
    const HDC dc = Gdi::createWindowDC(&notDrawable);
    EXPECT_EQ(GetClipBox(dc, &r), NULLREGION);
    EXPECT_EQ(r.right, 0);
    Gdi::releaseDC(dc);
}

TEST(GdiDevices, StretchModeIsKeptAndUnknownModesRefused)
{
    Surface s(2, 2);
    EXPECT_EQ(GetStretchBltMode(s.dc), BLACKONWHITE);
    // Setting a mode returns the one it replaces; 0 marks a refusal, and the mode read back
    // afterwards must still be the last accepted one.
    EXPECT_EQ(SetStretchBltMode(s.dc, COLORONCOLOR), BLACKONWHITE);
    EXPECT_EQ(SetStretchBltMode(s.dc, 0), 0);
    EXPECT_EQ(SetStretchBltMode(s.dc, 5), 0);
    EXPECT_EQ(GetStretchBltMode(s.dc), COLORONCOLOR);
    EXPECT_EQ(SetStretchBltMode(nullptr, COLORONCOLOR), 0);
}

// ---- StretchDIBits ------------------------------------------------------------------------

TEST(StretchDIBits, EveryDepthShowsItsColours)
{
    for (int bits : {1, 4, 8, 16, 24, 32}) {
        SCOPED_TRACE(bits);
        // An odd width of 11 leaves the last byte of a row partly used at 1 and 4 bits.
        TestDib dib(11, 5, bits);
        dib.fillDistinct();
        Surface s(11, 5);
        EXPECT_EQ(StretchDIBits(s.dc, 0, 0, 11, 5, 0, 0, 11, 5, dib.bits(), dib.info(),
                                DIB_RGB_COLORS, SRCCOPY),
                  5);
        // Surface rows count from the top and bitmap rows from the bottom, hence 4 - y.
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 11; ++x)
                ASSERT_EQ(s.at(x, y), dib.colorAt(x, 4 - y)) << x << "," << y;
    }
}

TEST(StretchDIBits, IndicesBeyondTheColourTableAreBlack)
{
    TestDib dib(2, 1, 8);
    // The buffer still holds 256 entries, and entry 200 is not black there (red 120, green 55,
    // blue 88). A black pixel therefore shows that the declared count limits the lookup, not the
    // memory behind it.
    dib.header().biClrUsed = 4;
    dib.set(0, 0, 3);
    dib.set(1, 0, 200);
    Surface s(2, 1);
    StretchDIBits(s.dc, 0, 0, 2, 1, 0, 0, 2, 1, dib.bits(), dib.info(), DIB_RGB_COLORS, SRCCOPY);
    EXPECT_EQ(s.at(0, 0), dib.colorOf(3));
    EXPECT_EQ(s.at(1, 0), qRgb(0, 0, 0));
}

// Destination pixel (i, k) of the rectangle shows source column xSrc + i * srcW / destW
// of source row (from the top of the source rectangle) k * srcH / destH.
TEST(StretchDIBits, MapsEachPixelToItsNearestSource)
{
    struct Case {
        int srcW, srcH, destW, destH, xSrc, ySrc, xDest, yDest;
    };
    // The cases cover enlarging, shrinking, one axis each way, a source rectangle inside the
    // bitmap, and destinations cut off at the left, top, right and bottom.
    const Case cases[] = {
        {2, 2, 4, 4, 0, 0, 0, 0},   {3, 3, 2, 2, 0, 0, 1, 1},     {7, 5, 3, 2, 0, 0, 0, 0},
        {4, 3, 9, 7, 2, 1, 3, 2},   {5, 4, 13, 11, 1, 2, -6, -4}, {6, 6, 17, 17, 0, 0, 10, 12},
        {9, 7, 4, 20, 0, 0, 2, -3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.srcW << "x" << c.srcH << " -> " << c.destW << "x"
                                        << c.destH << " at " << c.xDest << "," << c.yDest);
        TestDib dib(12, 10, 24);
        dib.fillDistinct();
        Surface s(20, 16);
        StretchDIBits(s.dc, c.xDest, c.yDest, c.destW, c.destH, c.xSrc, c.ySrc, c.srcW, c.srcH,
                      dib.bits(), dib.info(), DIB_RGB_COLORS, SRCCOPY);
        // The source rectangle's ySrc names its lowest row, while k runs down from the top. For
        // 4x3 onto 9x7 from (2, 1) at (3, 2) the top row is 3. Surface pixel (7, 5) has i = 4 and
        // k = 3, so it shows column 2 + 16 / 9 = 3 and row 3 - 9 / 7 = 2.
        const int srcTopRow = c.ySrc + c.srcH - 1; // from the bottom
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 20; ++x) {
                const int i = x - c.xDest;
                const int k = y - c.yDest;
                // The whole surface is scanned, so a pixel drawn outside the rectangle fails the
                // test as surely as a wrong one inside.
                const bool inside = i >= 0 && i < c.destW && k >= 0 && k < c.destH;
                const QRgb expected =
                    inside ? dib.colorAt(c.xSrc + int(nearest(i, c.srcW, c.destW)),
                                         srcTopRow - int(nearest(k, c.srcH, c.destH)))
                           : kBackground;
                ASSERT_EQ(s.at(x, y), expected) << x << "," << y;
            }
        }
    }
}

TEST(StretchDIBits, SourceOutsideTheBitmapLeavesTheDestination)
{
    TestDib dib(4, 4, 24);
    dib.fillDistinct();
    Surface s(8, 8);
    // Source columns -2 ... 5 and rows -2 ... 5: a ring of 2 around the bitmap.
    StretchDIBits(s.dc, 0, 0, 8, 8, -2, -2, 8, 8, dib.bits(), dib.info(), DIB_RGB_COLORS, SRCCOPY);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            const int sx = x - 2;
            // The source rectangle starts at row -2 and is 8 high, so its top row is 5. Surface
            // row 2 is the first to meet the bitmap, at row 3.
            const int sy = 5 - y;
            const bool inside = sx >= 0 && sx < 4 && sy >= 0 && sy < 4;
            ASSERT_EQ(s.at(x, y), inside ? dib.colorAt(sx, sy) : kBackground) << x << "," << y;
        }
    }
}

TEST(StretchDIBits, ExtremeArgumentsStayWithinTheSurface)
{
    TestDib dib(3, 3, 24);
    dib.fillDistinct();
    struct Case {
        int x, y, w, h, xs, ys, ws, hs;
        int result;
    };
    // An empty or negative size returns 0. The others return the 3 source rows even where nothing
    // reaches the surface. Sums such as INT_MAX + INT_MAX do not fit in an int, and the last
    // destination ends exactly before column 0.
    const Case cases[] = {
        {0, 0, -5, 5, 0, 0, 3, 3, 0},
        {0, 0, 5, 0, 0, 0, 3, 3, 0},
        {0, 0, 5, 5, 0, 0, 0, 3, 0},
        {0, 0, 5, 5, 0, 0, 3, -3, 0},
        {INT_MAX, INT_MAX, INT_MAX, INT_MAX, 0, 0, 3, 3, 3},
        {INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0, 0, 3, 3, 3},
        {5, 5, 4, 4, INT_MAX, INT_MIN, INT_MAX, 3, 3},
        {-INT_MAX, 0, INT_MAX, 4, 0, 0, 3, 3, 3},
    };
    for (const Case &c : cases) {
        Surface s(6, 6);
        EXPECT_EQ(StretchDIBits(s.dc, c.x, c.y, c.w, c.h, c.xs, c.ys, c.ws, c.hs, dib.bits(),
                                dib.info(), DIB_RGB_COLORS, SRCCOPY),
                  c.result);
    }
    // Only the last column of a destination that reaches just onto the surface shows,
    // with the last source column.
    Surface s(6, 6);
    // The right edge is -(INT_MAX - 1) + INT_MAX = 1, so column 0 alone is covered, with i =
    // INT_MAX - 1. The product i * 3 needs more than 32 bits; divided by INT_MAX it gives 2, the
    // last source column.
    StretchDIBits(s.dc, -(INT_MAX - 1), 0, INT_MAX, 3, 0, 0, 3, 3, dib.bits(), dib.info(),
                  DIB_RGB_COLORS, SRCCOPY);
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(s.at(0, y), dib.colorAt(2, 2 - y));
    EXPECT_EQ(s.at(1, 0), kBackground);
}

TEST(StretchDIBits, RefusalsAndUnusableBitmapsFailWithoutDrawing)
{
    TestDib dib(2, 2, 24);
    dib.fillDistinct();
    Surface s(4, 4);
    // Both objects are captured by reference, so header changes made between calls take effect. A
    // null bits argument here means the bitmap's own pixels, which is why missing pixels are
    // tested with a direct call further down.
    const auto draw = [&](DWORD rop = SRCCOPY, UINT usage = DIB_RGB_COLORS,
                          const void *bits = nullptr) {
        return StretchDIBits(s.dc, 0, 0, 4, 4, 0, 0, 2, 2, bits ? bits : dib.bits(), dib.info(),
                             usage, rop);
    };
    EXPECT_EQ(draw(PATCOPY), GDI_ERROR);
    EXPECT_EQ(draw(SRCCOPY, DIB_PAL_COLORS), GDI_ERROR);
    // One field is spoiled at a time and put back before the next, so each failure has a single
    // cause.
    dib.header().biCompression = 1;
    EXPECT_EQ(draw(), GDI_ERROR);
    dib.header().biCompression = BI_RGB;
    dib.header().biHeight = -2; // top-down
    EXPECT_EQ(draw(), GDI_ERROR);
    dib.header().biHeight = 2;
    dib.header().biBitCount = 2;
    EXPECT_EQ(draw(), GDI_ERROR);
    dib.header().biBitCount = 24;
    EXPECT_EQ(
        StretchDIBits(s.dc, 0, 0, 4, 4, 0, 0, 2, 2, nullptr, dib.info(), DIB_RGB_COLORS, SRCCOPY),
        GDI_ERROR);
    s.dc->refuse(GdiOperation::StretchDIBits);
    EXPECT_EQ(draw(), GDI_ERROR);
    EXPECT_TRUE(s.untouched());
    s.dc->refuse(GdiOperation::StretchDIBits, false);
    // The result counts source rows, 2, although 4 destination rows are drawn.
    EXPECT_EQ(draw(), 2);
    EXPECT_FALSE(s.untouched());
    // Refused and invalid calls count as well: six with bad arguments, one refused and one that
    // drew.
    EXPECT_EQ(s.dc->calls(GdiOperation::StretchDIBits), 8);
}

TEST(StretchDIBits, RasterOperationsCombineSourceAndDestination)
{
    TestDib dib(1, 1, 24);
    // Source bytes of 0x0F keep the low half of each destination byte apart from the high half.
    // For red, 0x12 ^ 0x0F = 0x1D, 0x12 & 0x0F = 0x02 and 0x12 | 0x0F = 0x1F; alpha stays 0xFF
    // throughout.
    dib.set(0, 0, 0x0F0F0F);
    const struct {
        DWORD rop;
        QRgb expected; // over kBackground 0x123456
    } cases[] = {
        {SRCCOPY, 0xFF0F0F0F},   {SRCINVERT, 0xFF1D3B59},  {SRCAND, 0xFF020406},
        {SRCPAINT, 0xFF1F3F5F},  {NOTSRCCOPY, 0xFFF0F0F0}, {DSTINVERT, 0xFFEDCBA9},
        {BLACKNESS, 0xFF000000}, {WHITENESS, 0xFFFFFFFF},
    };
    for (const auto &c : cases) {
        Surface s(1, 1);
        StretchDIBits(s.dc, 0, 0, 1, 1, 0, 0, 1, 1, dib.bits(), dib.info(), DIB_RGB_COLORS, c.rop);
        EXPECT_EQ(s.at(0, 0), c.expected) << std::hex << c.rop;
    }
}

// ---- SetDIBitsToDevice -------------------------------------------------------------------

TEST(SetDIBitsToDevice, CopiesOneToOneWithinTheHandedRows)
{
    TestDib dib(5, 6, 24);
    dib.fillDistinct();
    Surface s(8, 8);
    // Rectangle: columns 1 ... 3, rows 1 ... 4 from the bottom; the rows handed over are 2 ... 5,
    // so row 1 is not drawn. Bits point at row 2.
    const BYTE *band = dib.bits() + 2 * dibRowStride(5, 24);
    // The result counts the rows common to the rectangle and the band: 2, 3 and 4.
    EXPECT_EQ(SetDIBitsToDevice(s.dc, 2, 1, 3, 4, 1, 1, 2, 4, band, dib.info(), DIB_RGB_COLORS), 3);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            const int sx = x - 2 + 1;
            // Surface row 1 shows bitmap row 4. Surface row 4 would show row 1, which was not
            // handed over, so it keeps the background.
            const int sy = 4 - (y - 1); // row 4 at the top of the rectangle
            const bool drawn = x >= 2 && x < 5 && y >= 1 && y < 5 && sy >= 2;
            ASSERT_EQ(s.at(x, y), drawn ? dib.colorAt(sx, sy) : kBackground) << x << "," << y;
        }
    }
}

TEST(SetDIBitsToDevice, ClipsToTheSurfaceAndCountsTheRowsAnyway)
{
    TestDib dib(4, 4, 8);
    dib.fillDistinct();
    const struct {
        int x, y;
    } places[] = {{-2, -3}, {3, 2}, {-100, 0}, {INT_MAX, INT_MAX}, {INT_MIN, INT_MIN}};
    // At (-2, -3) just the pixels (0, 0) and (1, 0) are drawn, from columns 2 and 3 of the bottom
    // row. The last three places miss the surface altogether, yet the result is still 4.
    for (const auto &p : places) {
        Surface s(5, 5);
        EXPECT_EQ(SetDIBitsToDevice(s.dc, p.x, p.y, 4, 4, 0, 0, 0, 4, dib.bits(), dib.info(),
                                    DIB_RGB_COLORS),
                  4);
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 5; ++x) {
                // Widened first, since x - INT_MIN does not fit in an int.
                const std::int64_t i = std::int64_t(x) - p.x;
                const std::int64_t k = std::int64_t(y) - p.y;
                const bool drawn = i >= 0 && i < 4 && k >= 0 && k < 4;
                ASSERT_EQ(s.at(x, y), drawn ? dib.colorAt(int(i), 3 - int(k)) : kBackground);
            }
        }
    }
}

TEST(SetDIBitsToDevice, FailsWhenRefusedOrGivenNothing)
{
    // The pixels are left at index-free zero, which is black and so differs from the background:
    // any drawing would show in untouched().
    TestDib dib(2, 2, 24);
    Surface s(2, 2);
    s.dc->refuse(GdiOperation::SetDIBitsToDevice);
    EXPECT_EQ(
        SetDIBitsToDevice(s.dc, 0, 0, 2, 2, 0, 0, 0, 2, dib.bits(), dib.info(), DIB_RGB_COLORS), 0);
    // With the refusal lifted, the remaining failures come from the arguments: no pixels, no rows
    // handed over, and no width. Failure is 0 here, not GDI_ERROR as with StretchDIBits.
    s.dc->refuse(GdiOperation::SetDIBitsToDevice, false);
    EXPECT_EQ(SetDIBitsToDevice(s.dc, 0, 0, 2, 2, 0, 0, 0, 2, nullptr, dib.info(), DIB_RGB_COLORS),
              0);
    EXPECT_EQ(
        SetDIBitsToDevice(s.dc, 0, 0, 2, 2, 0, 0, 0, 0, dib.bits(), dib.info(), DIB_RGB_COLORS), 0);
    EXPECT_EQ(
        SetDIBitsToDevice(s.dc, 0, 0, 0, 2, 0, 0, 0, 2, dib.bits(), dib.info(), DIB_RGB_COLORS), 0);
    EXPECT_TRUE(s.untouched());
}

// ---- Device-dependent bitmaps ------------------------------------------------------------

TEST(CompatibleBitmaps, StretchBltFromAMemoryDeviceMatchesStretchDIBits)
{
    const int before = Gdi::liveObjects();
    TestDib dib(7, 5, 4);
    dib.fillDistinct();
    Surface direct(16, 12);
    Surface viaBitmap(16, 12);
    StretchDIBits(direct.dc, -1, 2, 15, 9, 1, 1, 5, 3, dib.bits(), dib.info(), DIB_RGB_COLORS,
                  SRCCOPY);

    const HBITMAP bitmap = CreateCompatibleBitmap(viaBitmap.dc, 7, 5);
    const HDC memory = CreateCompatibleDC(viaBitmap.dc);
    ASSERT_NE(bitmap, nullptr);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(SetDIBits(viaBitmap.dc, bitmap, 0, 5, dib.bits(), dib.info(), DIB_RGB_COLORS), 5);
    // The bitmap selected before is kept, because it has to go back before the new one can be
    // deleted.
    const HGDIOBJ previous = SelectObject(memory, bitmap);
    ASSERT_NE(previous, nullptr);
    // The same rectangle with rows counted from the top: 5 - 1 - 3 = 1.
    EXPECT_TRUE(StretchBlt(viaBitmap.dc, -1, 2, 15, 9, memory, 1, 1, 5, 3, SRCCOPY));
    // Compares whole images, so the clipping at the left edge and the untouched background must
    // agree as well.
    EXPECT_EQ(viaBitmap.image, direct.image);

    EXPECT_EQ(DeleteObject(bitmap), 0) << "selected bitmaps stay";
    EXPECT_EQ(SelectObject(memory, previous), bitmap);
    EXPECT_EQ(DeleteDC(memory), 1);
    EXPECT_EQ(DeleteObject(bitmap), 1);
    // The handle is dead after the first deletion, and a second one must be reported as a failure.
    EXPECT_EQ(DeleteObject(bitmap), 0);
    EXPECT_EQ(Gdi::liveObjects(), before + 2); // the surfaces' own devices
}

TEST(CompatibleBitmaps, SelectionIsExclusiveAndDeletingTheDeviceFreesTheBitmap)
{
    const int before = Gdi::liveObjects();
    Surface s(2, 2);
    const HBITMAP bitmap = CreateCompatibleBitmap(s.dc, 3, 3);
    const HDC first = CreateCompatibleDC(s.dc);
    const HDC second = CreateCompatibleDC(nullptr);
    EXPECT_NE(SelectObject(first, bitmap), nullptr);
    // The bitmap is still selected in the first device, and a bitmap can be in one device at a
    // time.
    EXPECT_EQ(SelectObject(second, bitmap), nullptr);
    EXPECT_EQ(SelectObject(s.dc, bitmap), nullptr) << "only memory devices select bitmaps";
    int local = 0;
    EXPECT_EQ(SelectObject(second, &local), nullptr) << "not a bitmap";
    // Deleting the device lets go of the bitmap without destroying it: the second device can then
    // select it, and it still needs its own DeleteObject at the end.
    EXPECT_EQ(DeleteDC(first), 1);
    EXPECT_EQ(DeleteDC(first), 0);
    EXPECT_NE(SelectObject(second, bitmap), nullptr);
    EXPECT_EQ(DeleteDC(second), 1);
    EXPECT_EQ(DeleteObject(bitmap), 1);
    EXPECT_EQ(Gdi::liveObjects(), before + 1); // the surface's own device
}

TEST(CompatibleBitmaps, StretchBltWithinOneSurfaceReadsTheOriginalPixels)
{
    Surface s(4, 1);
    for (int x = 0; x < 4; ++x)
        s.image.setPixel(x, 0, qRgb(x, x, x));
    // Columns 0 and 1 doubled onto 0 ... 3: each read before being overwritten.
    EXPECT_TRUE(StretchBlt(s.dc, 0, 0, 4, 1, s.dc, 0, 0, 2, 1, SRCCOPY));
    EXPECT_EQ(s.at(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(s.at(1, 0), qRgb(0, 0, 0));
    EXPECT_EQ(s.at(2, 0), qRgb(1, 1, 1));
    EXPECT_EQ(s.at(3, 0), qRgb(1, 1, 1));
}

TEST(CompatibleBitmaps, BitBltCopiesOneToOneAndReadsBeforeWriting)
{
    Surface s(5, 4);
    // Red holds the column and green the row, so a wrong pixel tells where it was read from.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            s.image.setPixel(x, y, qRgb(x, y, 9));
    // The device draws into s.image itself, so the expected values have to come from a copy taken
    // beforehand.
    const QImage before = s.image;
    // Down and right by one, overlapping itself.
    EXPECT_TRUE(BitBlt(s.dc, 1, 1, 4, 3, s.dc, 0, 0, SRCCOPY));
    for (int y = 1; y < 4; ++y)
        for (int x = 1; x < 5; ++x)
            ASSERT_EQ(s.at(x, y), before.pixel(x - 1, y - 1)) << x << "," << y;
    EXPECT_EQ(s.at(0, 3), before.pixel(0, 3));
    // Up and left, and partly from beyond the surface.
    const QImage moved = s.image;
    EXPECT_TRUE(BitBlt(s.dc, -1, -2, 9, 9, s.dc, 1, 1, SRCINVERT));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            // The destination starts at (-1, -2) and the source at (1, 1), so surface pixel (x, y)
            // reads (x + 2, y + 3). That lies on the surface only for columns 0 to 2 of row 0; the
            // rest must keep their colour.
            const bool read = x + 2 < 5 && y + 3 < 4;
            ASSERT_EQ(s.at(x, y),
                      read ? 0xFF000000u |
                                 ((moved.pixel(x + 2, y + 3) ^ moved.pixel(x, y)) & 0xFFFFFFu)
                           : moved.pixel(x, y))
                << x << "," << y;
        }
    // No source pixel lies on the surface, but the call still succeeds and must cope with
    // coordinates at the limits of int.
    EXPECT_TRUE(BitBlt(s.dc, 0, 0, INT_MAX, INT_MAX, s.dc, INT_MIN, INT_MIN, SRCCOPY));
    s.dc->refuse(GdiOperation::BitBlt);
    EXPECT_FALSE(BitBlt(s.dc, 0, 0, 1, 1, s.dc, 1, 1, SRCCOPY));
    EXPECT_FALSE(BitBlt(s.dc, 0, 0, 1, 1, nullptr, 1, 1, SRCCOPY));
}

TEST(CompatibleBitmaps, EachOperationCanBeRefused)
{
    const int before = Gdi::liveObjects();
    TestDib dib(2, 2, 24);
    Surface s(2, 2);
    // Made before the refusals are set, since the same calls on this device fail afterwards.
    const HBITMAP bitmap = CreateCompatibleBitmap(s.dc, 2, 2);
    const HDC memory = CreateCompatibleDC(s.dc);
    SelectObject(memory, bitmap);
    s.dc->refuse(GdiOperation::CreateCompatibleBitmap);
    s.dc->refuse(GdiOperation::CreateCompatibleDC);
    s.dc->refuse(GdiOperation::SetDIBits);
    s.dc->refuse(GdiOperation::StretchBlt);
    EXPECT_EQ(CreateCompatibleBitmap(s.dc, 2, 2), nullptr);
    EXPECT_EQ(CreateCompatibleDC(s.dc), nullptr);
    EXPECT_EQ(SetDIBits(s.dc, bitmap, 0, 2, dib.bits(), dib.info(), DIB_RGB_COLORS), 0);
    EXPECT_FALSE(StretchBlt(s.dc, 0, 0, 2, 2, memory, 0, 0, 2, 2, SRCCOPY));
    // A refused call is counted too.
    EXPECT_EQ(s.dc->calls(GdiOperation::StretchBlt), 1);
    EXPECT_TRUE(s.untouched());
    // Selecting the device's own default bitmap releases the other one, so that both can be
    // deleted and the count comes back to the surface's device.
    SelectObject(memory, memory->defaultBitmap());
    DeleteDC(memory);
    DeleteObject(bitmap);
    EXPECT_EQ(Gdi::liveObjects(), before + 1);
}

TEST(CompatibleBitmaps, ImpossibleBitmapsAreNotMade)
{
    const int before = Gdi::liveObjects();
    Surface s(1, 1);
    // Zero and negative sides, a product that overflows, and 65536 x 8192 = 2^29 pixels, which at
    // four bytes each come to 2^31 bytes, one more than an int holds.
    for (const auto &size : {std::pair{0, 5}, {5, -1}, {INT_MAX, INT_MAX}, {1 << 16, 1 << 13}})
        EXPECT_EQ(CreateCompatibleBitmap(s.dc, size.first, size.second), nullptr);
    EXPECT_EQ(CreateCompatibleBitmap(nullptr, 2, 2), nullptr);
    EXPECT_EQ(Gdi::liveObjects(), before + 1);
}

// ---- Message boxes -----------------------------------------------------------------------

struct Recorded {
    QString text;
    QString caption;
    UINT type;
};

TEST(MessageBoxW, GoesToTheInstalledHandler)
{
    std::vector<Recorded> seen;
    // The handler writes to a local vector by reference, so it must be taken out before this
    // function ends. That happens ahead of ASSERT_EQ, which returns at once on failure.
    const MessageBoxHandler previous =
        setMessageBoxHandler([&seen](const QString &text, const QString &caption, UINT type) {
            seen.push_back({text, caption, type});
        });
    EXPECT_EQ(MessageBoxW(0, u"Grüße", nullptr, MB_OK), IDOK);
    EXPECT_EQ(MessageBoxW(0, u"b", u"Titel", MB_ICONERROR), IDOK);
    setMessageBoxHandler(previous);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].text, QStringLiteral("Grüße"));
    // A null caption reaches the handler as an empty string.
    EXPECT_TRUE(seen[0].caption.isEmpty());
    EXPECT_EQ(seen[0].type, MB_OK);
    EXPECT_EQ(seen[1].caption, QStringLiteral("Titel"));
    EXPECT_EQ(seen[1].type, MB_ICONERROR);
}

TEST(MessageBoxW, WithoutAHandlerWritesToStandardError)
{
    // An empty handler selects the fallback. The previous one is put back before the check, so
    // later tests find it whatever the outcome.
    const MessageBoxHandler previous = setMessageBoxHandler({});
    testing::internal::CaptureStderr();
    MessageBoxW(0, u"Could not create bitmap.", nullptr, MB_OK);
    const std::string out = testing::internal::GetCapturedStderr();
    setMessageBoxHandler(previous);
    EXPECT_EQ(out, "Could not create bitmap.\n");
}

} // namespace
