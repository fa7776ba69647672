/*
 * Works backwards from the surface: the transform is inverted, and each surface pixel that the
 * mapped rectangle can cover looks up its colour in the source. draw first narrows the rows by the
 * mapped corners, then each row's span by the four edges, so pixels outside are not visited. A
 * pixel's edge coverage times the opacity gives its blend weight. Reader hides the source's depth
 * and bottom-up row order, handing out packed colours that draw interpolates, adjusts and blends
 * in integer arithmetic.
 */
#include "AffineImageDraw.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace AffineImageDraw {

namespace {

using Bgr = std::array<int, 3>;

// Blue, green, red of every colour-table entry, for the indexed depths.
struct Table {
    std::array<std::uint32_t, 256> bgr{};
};

// Reads pixel (x, y), y counted downward from the top row, as 0x00RRGGBB.
class Reader {
public:
    Reader(const Source &s) : m_s(s)
    {
        for (int i = 0; i < 256; ++i) {
            // Entries past colorCount become black, so any 8-bit index finds an entry.
            const RGBQUAD c = s.colors && i < s.colorCount ? s.colors[i] : RGBQUAD{0, 0, 0, 0};
            m_table[std::size_t(i)] =
                std::uint32_t(c.rgbRed) << 16 | std::uint32_t(c.rgbGreen) << 8 | c.rgbBlue;
        }
    }

    // Row 0, the top one, is stored last: with height 10 it starts 9 strides in.
    const std::uint8_t *row(int y) const { return m_s.pixels + m_s.stride * (m_s.height - 1 - y); }

    // Has no bounds check: x must lie within the width, which draw ensures by clamping.
    std::uint32_t at(const std::uint8_t *row, int x) const
    {
        switch (m_s.bits) {
        case 24: {
            const std::uint8_t *p = row + 3 * std::int64_t(x);
            return std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
        }
        case 32: {
            const std::uint8_t *p = row + 4 * std::int64_t(x);
            return std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
        }
        case 8:
            return m_table[row[x]];
        case 4:
            // The left pixel of a pair is the high half: x = 5 reads the low half of byte 2.
            return m_table[(x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2]) & 0x0F];
        case 1:
            // The leftmost pixel is the highest bit: x = 10 is bit 5 of byte 1.
            return m_table[(row[x / 8] >> (7 - x % 8)) & 1];
        default:
            return 0;
        }
    }

private:
    const Source &m_s;
    std::array<std::uint32_t, 256> m_table{};
};

bool supported(const Source &s)
{
    return s.pixels && s.width > 0 && s.height > 0 && s.stride > 0 &&
           (s.bits == 1 || s.bits == 4 || s.bits == 8 || s.bits == 24 || s.bits == 32);
}

double clamp01(double v)
{
    return v <= 0 ? 0 : v >= 1 ? 1 : v;
}

// The range of x for which a*x + b >= t, intersected into [lo, hi].
void limitSpan(double a, double b, double t, double &lo, double &hi)
{
    // Dividing by a negative a turns the inequality round, so it bounds x from above. With a = 2,
    // b = -3, t = -0.5, x starts at 1.25.
    if (a > 0)
        lo = std::max(lo, (t - b) / a);
    else if (a < 0)
        hi = std::min(hi, (t - b) / a);
    else if (b < t)
        hi = lo - 1; // never
}

} // namespace

bool draw(QImage &surface, QRect clip, const Source &source, QRectF sourceRect, const Transform &t,
          double opacity, const ColorAdjust &adjust)
{
    const double det = t.m11 * t.m22 - t.m12 * t.m21;
    // dx and dy are tested separately because the determinant does not contain them.
    if (!std::isfinite(det) || std::abs(det) < 1e-12 || !std::isfinite(t.dx) ||
        !std::isfinite(t.dy))
        return false;
    // Nothing to draw still counts as success; false is kept for the transform.
    if (!supported(source) || surface.isNull() || surface.depth() != 32)
        return true;
    sourceRect = sourceRect.intersected(QRectF(0, 0, source.width, source.height));
    // Written as a negation so that a NaN opacity ends here too.
    if (sourceRect.isEmpty() || !(opacity > 0))
        return true;
    opacity = std::min(opacity, 1.0);
    clip = clip.intersected(surface.rect());
    if (clip.isEmpty())
        return true;

    // Surface to source: u = ua X + ub Y + uc, v = va X + vb Y + vc.
    const double ua = t.m22 / det, ub = -t.m21 / det;
    const double va = -t.m12 / det, vb = t.m11 / det;
    const double uc = -(ua * t.dx + ub * t.dy), vc = -(va * t.dx + vb * t.dy);
    // Source units per surface pixel across each pair of edges, to measure the distance of
    // a surface point from an edge in surface pixels.
    const double su = 1 / std::hypot(ua, ub), sv = 1 / std::hypot(va, vb);
    const double x0 = sourceRect.left(), x1 = sourceRect.right();
    const double y0 = sourceRect.top(), y1 = sourceRect.bottom();

    // Rows the parallelogram can touch.
    double top = std::numeric_limits<double>::infinity(), bottom = -top;
    // A turn or mirroring can make any corner the topmost, so all four are mapped.
    for (const auto &[x, y] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}) {
        const double Y = t.m12 * x + t.m22 * y + t.dy;
        top = std::min(top, Y);
        bottom = std::max(bottom, Y);
    }
    // Clamped while still double, since a huge coordinate would not fit an int. A shape wholly
    // outside the clip leaves rowFirst above rowLast, and the loop does not run.
    const int rowFirst =
        int(std::clamp(std::floor(top - 1), double(clip.top()), clip.bottom() + 1.0));
    const int rowLast =
        int(std::clamp(std::ceil(bottom + 1), clip.top() - 1.0, double(clip.bottom())));

    const Reader reader(source);
    const int maxX = int(std::ceil(x1)) - 1, minX = int(std::floor(x0));
    const int maxY = int(std::ceil(y1)) - 1, minY = int(std::floor(y0));
    const bool plain = adjust.identity();

    for (int Y = rowFirst; Y <= rowLast; ++Y) {
        const double yc = Y + 0.5;
        // Along this row u = ua X + ub0 and v = va X + vb0, X at pixel centres.
        const double ub0 = ub * yc + uc, vb0 = vb * yc + vc;
        // Distances from the four edges, in surface pixels, as linear functions of X.
        const double ea[4] = {ua * su, -ua * su, va * sv, -va * sv};
        // Scaled up by 2, ua is 0.5 and su is 2: one source pixel from an edge counts as two
        // surface pixels.
        const double eb[4] = {(ub0 - x0) * su, (x1 - ub0) * su, (vb0 - y0) * sv, (y1 - vb0) * sv};
        double lo = clip.left() + 0.5, hi = clip.right() + 0.5;
        for (int e = 0; e < 4; ++e)
            limitSpan(ea[e], eb[e], -0.5, lo, hi);
        if (lo > hi)
            continue;
        // Only pixels whose centres lie in the span: lo = 3.2 starts at pixel 3, centred at 3.5.
        const int first = int(std::ceil(lo - 0.5)), last = int(std::floor(hi - 0.5));
        auto *line = reinterpret_cast<std::uint32_t *>(surface.scanLine(Y));
        for (int X = first; X <= last; ++X) {
            const double xc = X + 0.5;
            double cover = 1;
            // A centre on one edge gives 0.5, on a corner of two edges 0.25, and half a pixel or
            // more inside all edges 1.
            for (int e = 0; e < 4; ++e)
                cover *= clamp01(0.5 + ea[e] * xc + eb[e]);
            const int weight = int(opacity * cover * 256 + 0.5);
            if (weight <= 0)
                continue;
            // Bilinear between the four nearest pixel centres, edges clamped.
            const double fu = std::clamp(ua * xc + ub0 - 0.5, double(minX), double(maxX));
            const double fv = std::clamp(va * xc + vb0 - 0.5, double(minY), double(maxY));
            // Truncation equals floor here, as the clamped positions are not negative.
            const int ix = int(fu), iy = int(fv);
            const int wx = int((fu - ix) * 256), wy = int((fv - iy) * 256);
            // The neighbour stays inside the source rectangle, so colours beyond it do not bleed
            // in.
            const int ix1 = std::min(ix + 1, maxX), iy1 = std::min(iy + 1, maxY);
            const std::uint8_t *r0 = reader.row(iy), *r1 = reader.row(iy1);
            const std::uint32_t p00 = reader.at(r0, ix), p01 = reader.at(r0, ix1);
            const std::uint32_t p10 = reader.at(r1, ix), p11 = reader.at(r1, ix1);
            std::uint32_t out = 0;
            const std::uint32_t below = line[X];
            for (int shift = 0; shift <= 16; shift += 8) {
                const int c00 = p00 >> shift & 0xFF, c01 = p01 >> shift & 0xFF;
                const int c10 = p10 >> shift & 0xFF, c11 = p11 >> shift & 0xFF;
                const int top2 = c00 * (256 - wx) + c01 * wx;
                const int bot2 = c10 * (256 - wx) + c11 * wx;
                // The weights add up to 65536; 32768 rounds to nearest.
                int c = (top2 * (256 - wy) + bot2 * wy + 32768) >> 16;
                if (!plain) {
                    // Index 0 of gain and offset is blue, 2 is red; offsets are fractions of full
                    // range.
                    const int ch = shift / 8;
                    c = int(std::lround(std::clamp(c * adjust.gain[ch] + adjust.offset[ch] * 255.0f,
                                                   0.0f, 255.0f)));
                }
                const int d = below >> shift & 0xFF;
                // Weight 256 returns c exactly. With c = 200, d = 100 and weight 64 the result is
                // 125.
                const int blended = (c * weight + d * (256 - weight) + 128) >> 8;
                out |= std::uint32_t(blended) << shift;
            }
            // Alpha is set to opaque whatever the surface held before.
            line[X] = 0xFF000000u | out;
        }
    }
    return true;
}

} // namespace AffineImageDraw
