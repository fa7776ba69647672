// Printing a picture: laid out in the print layout dialog, then drawn on the program's
// printer at the placement the dialog showed, in printer pixels. A printer without a
// device of its own (no printer installed, or printing to a file) prints into a PDF file
// that the user names.
#pragma once

#include "Picture.h"
#include "PrintLayout.h"
#include "Result.h"

#include <QString>

#include <QSize>

#include <cstdint>
#include <functional>
#include <optional>

class QPaintDevice;
class QPrinter;
class QWidget;

namespace Printing {

// Memory that one band of the printed picture may take while it is drawn: a page at
// printer resolution is far larger, so it is drawn band by band.
constexpr std::int64_t kBandBytes = 32 << 20;

// The paintable area of the program printer's page, in printer pixels: the most a printed
// picture needs.
QSize pagePixels();

// A picture for a printed rectangle of w x h printer pixels, when it should be another
// one than the picture laid out (one with fewer pixels, say); nothing keeps that one.
using ForPrintedSize = std::function<std::optional<Picture>(std::int64_t w, std::int64_t h)>;

// The print command: copies `picture` into the print layout dialog, shows it and, when
// the user confirms, prints it, or what `forPrintedSize` makes for the rectangle the
// layout gives it. Every refusal and failure ends in a message box; a cancelled dialog
// prints nothing and says nothing.
void PrintPicture(const Picture &picture, QWidget *parent,
                  const ForPrintedSize &forPrintedSize = {});

// Draws `picture` on one page of `device` where `options` place it on the device's page
// (its paintable area, in device pixels), drawn into bands of at most `bandBytes` that
// go onto the page one to one. Refuses an empty picture and pages or placements too
// large to draw before it starts the page.
Status PrintPage(QPaintDevice &device, const Picture &picture, const PrintLayout::Options &options,
                 std::int64_t bandBytes = kBandBytes);

// Prints one page into the PDF file `fileName`, with the page layout and resolution of
// `printer`. The file is written beside the target and renamed into place once complete,
// so a failure leaves an existing file as it was.
Status PrintToPdf(const QPrinter &printer, const Picture &picture,
                  const PrintLayout::Options &options, const QString &fileName);

} // namespace Printing
