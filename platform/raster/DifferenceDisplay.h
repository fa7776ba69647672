// The difference view's displays: picture 1's composite and picture 2's drawn values,
// combined pixel by pixel into what the difference view shows, row by row over plain
// views of memory.
#pragma once

#include <array>
#include <cstdint>

namespace Raster {

// How a difference is shown (c1 picture 1's colour, c2 picture 2's matched colour, d the
// channels' |c1 - c2| times the gain, saturating at 255, m the largest of them, "shown"
// whether m reaches the threshold). L is a colour's luminance,
// (77 R + 150 G + 29 B + 128) >> 8.
enum class DifferenceLook {
    // Each channel d where shown, black elsewhere.
    Grey,
    // Picture 1 in magenta, picture 2 in green: with L1, L2 and t = gain (L1 - L2), red and
    // blue are (L1 + L2 + t + 1) / 2 and green (L1 + L2 - t + 1) / 2, each within 0 to
    // 255: at gain 1 exactly R = B = L1, G = L2, grey where both are equal. Where not
    // shown, the plain grey (L1 + L2 + 1) / 2.
    FalseColour,
    // Picture 1 faded to 30 % of its contrast toward white, in grey:
    // F = 255 - (3 (255 - L1) + 5) / 10; where shown, red mixed over it by m / 255
    // (R = F + (255 - F) m / 255, G = B = F (255 - m) / 255, rounded).
    RedOverFaded,
};

struct DifferenceLookParams {
    DifferenceLook look = DifferenceLook::Grey;
    int gain = 1;      // 1 to 16
    int threshold = 0; // 0 to 255
    // Picture 2's value at a pixel is the one, among its own and those of its eight
    // neighbours that picture 2 covers wholly, that lies nearest picture 1's (the smallest
    // largest channel of |c1 - c2|; the pixel's own first, then row by row).
    bool suppressSubpixelEdges = false;
};

// Picture 2's values per channel (blue, green, red) after the match: the level each of
// the 256 levels becomes.
using MatchTable = std::array<std::array<std::uint8_t, 256>, 3>;

// v -> round(gain v + offset) within 0 to 255, per channel (blue, green, red, offsets in
// levels). A gain or offset that is not a finite number leaves its channel as it is.
MatchTable matchTable(const double (&gain)[3], const double (&offset)[3]);

// Whether the table leaves every level as it is.
bool isIdentity(const MatchTable &table);

// Picture 2 drawn onto black at full opacity (`premultiplied`: each channel its colour
// times its coverage) and drawn in white onto black (`coverage`: the coverage in the blue
// channel, 0 to 255), made into `out` (which may be `premultiplied`): its colour divided
// by its coverage and taken through `match` (none: as drawn), the coverage in the alpha
// byte; 0 where picture 2 does not reach.
void drawnRow(const std::uint32_t *premultiplied, const std::uint32_t *coverage,
              const MatchTable *match, std::uint32_t *out, int width);

// Picture 2's rows as drawnRow makes them: the row itself and those above and below it
// (null past the composite's edges).
struct DrawnRows {
    const std::uint32_t *above = nullptr;
    const std::uint32_t *row = nullptr;
    const std::uint32_t *below = nullptr;
};

// One row of the difference view: picture 1's composite row `picture1` where picture 2
// does not reach; where it does, the look of picture 1's and picture 2's colour mixed over
// picture 1 by picture 2's coverage a: (p1 (255 - a) + look a) / 255, rounded. `out` may
// be `picture1`.
void differenceRow(const DifferenceLookParams &params, const std::uint32_t *picture1,
                   const DrawnRows &drawn, std::uint32_t *out, int width);

} // namespace Raster
