// Scaled drawing of a picture onto a device: a window's paint surface, an off-screen
// bitmap or a printer page.
#pragma once

#include "Gdi.h"
#include "Pixlane.h"

#include <QString>

#include <cstdint>
#include <functional>

// Draws the source rectangle of `pic` (`srcY` is its lowest row, counted upward from the
// picture's bottom row) scaled into the destination rectangle of `dc`. The source is
// clipped against the picture first, the destination shrunk in proportion. 24- and 8-bit
// pictures on displays go through the row transfers below; 24-bit pictures on desktops of
// 256 colours or fewer are halftoned when `halftone` allows it; everything else goes
// through the device's stretching transfer, with fallbacks for devices that refuse it.
// Leaves the device's stretch mode at COLORONCOLOR. An empty picture or a source
// rectangle that misses the picture draws nothing.
void DrawDib(HDC dc, std::int32_t destX, std::int32_t destY, std::int32_t destW, std::int32_t destH,
             dib pic, std::int32_t srcX, std::int32_t srcY, std::int32_t srcW, std::int32_t srcH,
             bool halftone, DWORD rop);

// The part of the device that DrawDib with these arguments paints every pixel of, when
// the device takes its transfers: the visible part of the clipped destination where the
// row transfers draw, an empty rectangle on the other paths (which may leave pixels
// alone). Lets a caller skip painting what the picture covers anyway.
RECT DrawDibCoverage(HDC dc, std::int32_t destX, std::int32_t destY, std::int32_t destW,
                     std::int32_t destH, const dib &pic, std::int32_t srcX, std::int32_t srcY,
                     std::int32_t srcW, std::int32_t srcH, bool halftone);

// Row-by-row nearest-neighbour transfers of a 24-bit and an 8-bit picture: destination
// pixel (i, r) shows source column srcX + srcW * i / destW of source row
// srcTop + srcH * r / destH, rows counted downward from the picture's top row; pixels
// whose source lies outside the picture are black (8 bits: colour 0). Only the part of
// the destination on the device's surface is worked on.
void DrawDibRows24(HDC dc, std::int32_t destX, std::int32_t destY, std::int32_t destW,
                   std::int32_t destH, dib pic, std::int32_t srcX, std::int32_t srcTop,
                   std::int32_t srcW, std::int32_t srcH);
void DrawDibRows8(HDC dc, std::int32_t destX, std::int32_t destY, std::int32_t destW,
                  std::int32_t destH, dib pic, std::int32_t srcX, std::int32_t srcTop,
                  std::int32_t srcW, std::int32_t srcH);

// Where the fallbacks of DrawDib send their messages for the user (fixed English texts):
// the window layer installs a sink that shows them; without one they are dropped. Returns
// the sink it replaces.
using DrawMessageSink = std::function<void(const QString &text)>;
DrawMessageSink setDrawMessageSink(DrawMessageSink sink);

// A source rectangle of a picture and the destination rectangle it is drawn into.
// `srcY` is the lowest row of the source, counted upward from the picture's bottom row.
struct DibStretch {
    std::int64_t destX;
    std::int64_t destY;
    std::int64_t destW;
    std::int64_t destH;
    std::int64_t srcX;
    std::int64_t srcY;
    std::int64_t srcW;
    std::int64_t srcH;
    bool operator==(const DibStretch &) const = default;
};

// numerator / denominator rounded to the nearest integer, ties to the even one; exact for
// all products of two 32-bit values. 0 when the denominator is 0.
std::int64_t RoundedQuotient(std::int64_t numerator, std::int64_t denominator);

// Clips the source rectangle against a picture of width x height pixels at its right,
// bottom, top and left edges, in this order, shrinking the destination in proportion
// (the part cut off the bottom of the source is cut off the bottom of the destination).
// A rectangle with an empty source is returned as it is.
DibStretch ClipToPicture(DibStretch s, std::int64_t width, std::int64_t height);
