/*
 * Runs one loaded record through checking, drawing and rendering and collects each deviation as
 * text. exercise() first installs handlers that turn message boxes and drawing messages into
 * faults, and notes how many blocks, devices and graphics objects are live. Drawing and rendering
 * follow only if the record has pixels and no fault has been found; drawing borrows the record,
 * while rendering is handed it for good. The counts are compared once the record is released, and
 * the earlier handlers go back last.
 */
#include "LoadDrawRender.h"

#include "DrawDib.h"
#include "GdiPlus.h"
#include "GlobalMemory.h"
#include "ImageLibrary.h"
#include "MessageBox.h"
#include "OverlayGeometry.h"
#include "OverlayRenderer.h"

#include <QImage>

#include <cstring>
#include <exception>
#include <utility>
#include <vector>

namespace LoadDrawRender {

namespace {

// Compares raw bytes, so padding inside the object counts as well; a length of zero gives true.
bool allZero(const void *p, std::size_t n)
{
    const auto *b = static_cast<const unsigned char *>(p);
    for (std::size_t i = 0; i < n; ++i) {
        if (b[i])
            return false;
    }
    return true;
}

// What callers rely on in a loaded record, or in a failed one.
void checkRecord(const dib &d, QStringList &faults)
{
    // Null pixels mark a failed load. A leftover pointer then gives two faults, since it also
    // makes the record non-zero; a leftover plain value gives only the second.
    if (!d.poi) {
        if (d.pmi || d.poih || d.pmih)
            faults << QStringLiteral("a failed load left memory in the record");
        if (!allZero(&d, sizeof d))
            faults << QStringLiteral("a failed load left the record filled");
        return;
    }
    // Everything below reads the header, so the check has to stop here without one.
    if (!d.pmi) {
        faults << QStringLiteral("pixels without a header");
        return;
    }
    const BITMAPINFOHEADER &h = d.pmi->bmiHeader;
    if (h.biWidth <= 0 || h.biHeight <= 0)
        faults << QStringLiteral("size %1 x %2").arg(h.biWidth).arg(h.biHeight);
    if (h.biBitCount != 8 && h.biBitCount != 24)
        faults << QStringLiteral("bit count %1").arg(h.biBitCount);
    if (h.biCompression != BI_RGB)
        faults << QStringLiteral("compressed rows");
    // DIB rows are padded to a multiple of four bytes: 3 pixels at 24 bits fill 9 bytes but take
    // 12.
    if (d.bytew != dibRowStride(h.biWidth, h.biBitCount))
        faults << QStringLiteral("row stride %1").arg(d.bytew);
    // The header's block is required to be live, while a null poih is accepted.
    if (!GlobalMemory::isLive(d.pmih) || (d.poih && !GlobalMemory::isLive(d.poih)))
        faults << QStringLiteral("memory blocks that are not live");
    // The BMP format lets 0 stand for a full table, but here the count must be written out as 256.
    if (h.biBitCount == 8 && h.biClrUsed != 256)
        faults << QStringLiteral("%1 colours in an 8-bit table").arg(h.biClrUsed);
}

// The whole picture onto a device, fitted, and enlarged beyond its top-left corner.
void drawOnto(QImage &surface, HDC dc, const dib &d)
{
    const int w = DibWidth(d), h = DibHeight(d);
    DrawDib(dc, 0, 0, surface.width(), surface.height(), d, 0, 0, w, h, false, SRCCOPY);
    // On the 64 x 48 view this is a 192 x 96 target from (-7, -5) to (185, 91), so it runs over
    // all four edges and has to be clipped.
    DrawDib(dc, -7, -5, surface.width() * 3, surface.height() * 2, d, 0, 0, w, h, false, SRCCOPY);
}

void draw(const dib &d)
{
    QImage view(64, 48, QImage::Format_RGB32);
    view.fill(Qt::white);
    HDC dc = Gdi::createBitmapDC(&view);
    drawOnto(view, dc, d);
    Gdi::releaseDC(dc);

    // A desktop of 256 colours halftones 24-bit pictures; scaling for it reads the whole
    // picture, so once is enough.
    const int desktopBits = desktopBitsPerPixel();
    // Set before the context is created and put back after its release, so that the page below and
    // later runs meet the earlier depth.
    setDesktopBitsPerPixel(8);
    dc = Gdi::createBitmapDC(&view);
    DrawDib(dc, -3, 2, 50, 40, d, 0, 0, DibWidth(d), DibHeight(d), true, SRCCOPY);
    Gdi::releaseDC(dc);
    setDesktopBitsPerPixel(desktopBits);

    // A printer page takes the device's stretching transfer.
    QImage page(50, 70, QImage::Format_RGB32);
    page.fill(Qt::white);
    dc = Gdi::createPrinterDC(&page);
    drawOnto(page, dc, d);
    Gdi::releaseDC(dc);
}

// viewW and viewH are also the size that render() expects of the finished composite.
Overlay::Params screenParams()
{
    Overlay::Params p;
    p.Z2 = 110;
    p.T = 50;
    p.phi = 7;
    p.XM = 3;
    p.YM = -2;
    p.viewW = 64;
    p.viewH = 48;
    return p;
}

// Sets no view size; render() skips its size check in export mode.
Overlay::Params exportParams()
{
    Overlay::Params p;
    p.Z = 37;
    p.Z2 = 250;
    p.S = 60;
    p.T = 0;
    p.phi = -90;
    p.XM = -40;
    p.YM = 15;
    p.exportMode = true;
    p.L = 3;
    p.O = 4;
    p.R = 5;
    p.U = 6;
    return p;
}

// Every compare mode, with its marks and the lens on the view's edge.
std::vector<Overlay::CompareView> compareViews()
{
    std::vector<Overlay::CompareView> views;
    for (const auto mode :
         {Overlay::CompareMode::Blend, Overlay::CompareMode::Difference,
          Overlay::CompareMode::Split, Overlay::CompareMode::Checker, Overlay::CompareMode::Lens}) {
        Overlay::CompareView view;
        view.mode = mode;
        view.splitFraction = 0.3;
        view.lensInside = true;
        // Column 63 is the last one of the 64-pixel view, so part of the lens falls outside.
        view.lensX = 63;
        view.lensY = 10;
        view.marks = true;
        views.push_back(view);
    }
    return views;
}

// Renders ten times: two parameter sets, each with five compare modes.
void render(const Picture &picture2, QStringList &faults)
{
    const Picture picture1 = Picture::blank(320, 320, 24, 255);
    // Shared by all the renders, so each one starts with the composite that the one before left,
    // whatever its size.
    QImage bit;
    for (Overlay::Params p : {screenParams(), exportParams()})
        for (const Overlay::CompareView &view : compareViews()) {
            p.pw1 = picture1.width();
            p.ph1 = picture1.height();
            p.pw2 = picture2.width();
            p.ph2 = picture2.height();
            try {
                const Status rendered =
                    Overlay::render(bit, Overlay::compute(p), picture1, picture2, false, view);
                if (!rendered)
                    faults << QStringLiteral("render refused: %1").arg(rendered.error());
            } catch (const GdiplusError &) {
                // A degenerate transform may be refused; that is reported, not a fault.
            } catch (const std::exception &e) {
                faults << QStringLiteral("render raised: %1").arg(QString::fromUtf8(e.what()));
            }
            // Reached after a caught exception too, so even a refused transform must leave a
            // composite of the view's size.
            if (!p.exportMode && bit.size() != QSize(p.viewW, p.viewH))
                faults << QStringLiteral("the view's composite is %1 x %2")
                              .arg(bit.width())
                              .arg(bit.height());
        }
}

} // namespace

QStringList exercise(dib &loaded)
{
    QStringList faults;
    // Both handlers hold a reference to the local list of faults, so they must be replaced before
    // this function returns.
    const MessageBoxHandler previous =
        setMessageBoxHandler([&faults](const QString &text, const QString &, UINT) {
            faults << QStringLiteral("message box: %1").arg(text);
        });
    const DrawMessageSink previousSink = setDrawMessageSink([&faults](const QString &text) {
        faults << QStringLiteral("drawing message: %1").arg(text);
    });
    // After the record is released, nothing of this run may be left.
    const std::size_t ownBlocks =
        (loaded.pmih ? 1 : 0) + (loaded.poih && loaded.poih != loaded.pmih ? 1 : 0);
    // The record's own blocks are taken off because they are gone by the time of the comparison.
    // With 5 live blocks, two separate handles give a baseline of 3; one handle shared by header
    // and pixels counts once and gives 4.
    const std::size_t liveBlocks = GlobalMemory::stats().liveBlocks - ownBlocks;
    const int liveDevices = Gdi::liveObjects();
    const int liveGraphics = GdiPlus::liveObjects();

    checkRecord(loaded, faults);
    if (faults.isEmpty() && loaded.poi) {
        draw(loaded);
        // The exchange empties the caller's record, so FreeDib below cannot release blocks that
        // now belong to the Picture. That Picture is a temporary and ends with this statement,
        // before the counts are compared.
        render(Picture::adopt(std::exchange(loaded, dib{})), faults);
    }
    FreeDib(loaded);

    // Fewer blocks than before are a fault as well; the signed difference then reads -1 instead of
    // a huge unsigned number.
    if (GlobalMemory::stats().liveBlocks != liveBlocks)
        faults << QStringLiteral("%1 memory blocks left behind")
                      .arg(qint64(GlobalMemory::stats().liveBlocks) - qint64(liveBlocks));
    if (Gdi::liveObjects() != liveDevices)
        faults << QStringLiteral("device contexts or bitmaps left behind");
    if (GdiPlus::liveObjects() != liveGraphics)
        faults << QStringLiteral("graphics objects left behind");
    setMessageBoxHandler(previous);
    setDrawMessageSink(previousSink);
    return faults;
}

} // namespace LoadDrawRender
