// Row-by-row work over many pixels shared with a second thread.
#pragma once

#include <algorithm>
#include <cstdint>
#include <system_error>
#include <thread>

namespace Raster {

// Work of 2^18 pixels or more shares its rows with a second thread, in alternate bands of
// 16 rows (both sides get a like share, each band reads rows near each other); smaller
// work, and any whose thread cannot be had, runs on the calling thread alone. Either way
// `row(y)` is called once for each row from `first` to `last`, before this returns, and
// rows must not depend on each other's results.
template <class Row> void forEachRowShared(int first, int last, std::int64_t width, const Row &row)
{
    constexpr std::int64_t kSharedPixels = std::int64_t(1) << 18;
    constexpr int kBandRows = 16;
    const auto bands = [&](int parity) {
        for (int band = first + parity * kBandRows; band <= last; band += 2 * kBandRows)
            for (int y = band; y <= std::min(last, band + kBandRows - 1); ++y)
                row(y);
    };
    static const bool twoCores = std::thread::hardware_concurrency() > 1;
    if (std::int64_t(last - first + 1) * width >= kSharedPixels && twoCores) {
        std::thread helper;
        try {
            helper = std::thread(bands, 1);
        } catch (const std::system_error &) {
            for (int y = first; y <= last; ++y)
                row(y);
            return;
        }
        bands(0);
        helper.join();
        return;
    }
    for (int y = first; y <= last; ++y)
        row(y);
}

} // namespace Raster
