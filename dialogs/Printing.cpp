/*
 * Takes a picture through the print layout dialog and puts it on one page, either of the printer
 * or of a PDF file. PrintPicture runs the dialog, lets the caller swap in a picture suited to the
 * printed size, and then takes one of two ways: straight to PrintPage, or through PrintToPdf,
 * which calls PrintPage with a PDF writer as its device. Both ways thus share the same placement
 * and drawing code. The lower functions return a Status, true on success, and PrintPicture turns a
 * failed one into a message box. The layout dialog and the program's printer are shared objects
 * that outlive a single print.
 */
#include "Printing.h"

#include "BusyCursor.h"
#include "DrawDib.h"
#include "Gdi.h"
#include "Messages.h"
#include "Numeric.h"
#include "PrintFUnit.h"
#include "PrinterSetup.h"

#include <QDir>
#include <QFileDialog>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <climits>

namespace Printing {

namespace {

// Goes into a PDF file as creator and title, and to a printer as the name of the document.
const QString kProgram = QStringLiteral("Zelvano Motivo");

bool hasPicture(const Picture &picture)
{
    return !picture.isNull() && picture.width() > 0 && picture.height() > 0;
}

// The far edges are tested as well as the fields: x = 2,000,000,000 and w = 200,000,000 each fit,
// but their sum 2,200,000,000 is beyond the largest 32-bit int, 2,147,483,647.
bool fitsInt(const PrintLayout::Rect &r)
{
    for (std::int64_t v : {r.x, r.y, r.w, r.h, r.x + r.w, r.y + r.h}) {
        if (!Numeric::fits<int>(v))
            return false;
    }
    return true;
}

// `what` is the participle that completes the sentence, such as "angelegt". The three texts are
// put in by one arg call, so a file name that itself contains "%2" stays as it is.
Failure fileFailure(const QString &what, const QString &fileName, const QString &reason)
{
    return Failure{QStringLiteral("Die PDF-Datei \u201E%1\u201C konnte nicht %2 werden.\n%3")
                       .arg(QDir::toNativeSeparators(fileName), what, reason)};
}

// The PDF file to print into, chosen by the user; empty when cancelled.
QString choosePdfFile(QWidget *parent, const QString &proposal)
{
    QFileDialog dialog(parent, QStringLiteral("Als PDF-Datei drucken"));
    dialog.setObjectName(QStringLiteral("PdfSaveDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("PDF-Dateien (*.pdf)"));
    // Completes a name typed without an ending: "Bild" becomes "Bild.pdf".
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    dialog.selectFile(proposal);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

// PrintPicture stores the last PDF file printed successfully in the printer, so that name comes
// first; otherwise the proposal lies in the documents folder, or in the home folder if there is
// none.
QString proposedPdfFile(const QPrinter &printer)
{
    if (!printer.outputFileName().isEmpty())
        return printer.outputFileName();
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    return QDir(folder).filePath(QStringLiteral("Motivo.pdf"));
}

} // namespace

Status PrintPage(QPaintDevice &device, const Picture &picture, const PrintLayout::Options &options,
                 std::int64_t bandBytes)
{
    if (!hasPicture(picture))
        return Failure{QStringLiteral("Es ist kein Bild zum Drucken da.")};
    const std::int64_t pageW = device.width();
    const std::int64_t pageH = device.height();
    if (pageW <= 0 || pageH <= 0)
        return Failure{
            QStringLiteral("Der Drucker meldet keine Seite. Bitte richten Sie einen Drucker "
                           "ein.")};
    if (pageW > PrintLayout::kMaxPageSide || pageH > PrintLayout::kMaxPageSide)
        return Failure{
            QStringLiteral("Die Druckseite ist mit %1 \u00D7 %2 Druckerpunkten zu gro\u00DF. "
                           "Bitte w\u00E4hlen Sie eine kleinere Aufl\u00F6sung oder ein "
                           "kleineres Papier.")
                .arg(pageW)
                .arg(pageH)};

    // The whole page is the page rectangle: the placement is the preview's, in printer
    // pixels.
    const std::int32_t dw = picture.width();
    const std::int32_t dh = picture.height();
    const PrintLayout::Rect page = PrintLayout::pageRect(pageW, pageH, pageW, pageH);
    const PrintLayout::Rect placed = PrintLayout::picturePlacement(page, dw, dh, options);
    // The bands cover just this part, so a picture that hangs far over the page edge costs no
    // memory for what cannot be seen.
    const PrintLayout::Rect part = PrintLayout::visiblePart(placed, pageW, pageH);
    // In 32-bit colour a part 5000 pixels wide takes 20,000 bytes a row, so 32 MiB have room for
    // 1677 rows.
    const std::int64_t rows = PrintLayout::bandRows(part.w, bandBytes);
    // The casts in the loop rely on the first test. The second keeps the loop moving, since a step
    // of zero rows would never reach the end; an empty part passes and leaves the page blank.
    if (!fitsInt(placed) || (!part.empty() && rows < 1))
        return Failure{
            QStringLiteral("Das Bild w\u00E4re mit diesen Einstellungen zu gro\u00DF zum "
                           "Drucken.")};

    QPainter painter;
    if (!painter.begin(&device))
        return Failure{QStringLiteral("Der Drucker l\u00E4sst sich nicht ansprechen.")};
    // The printer receives the pixels as drawn, not a lossy copy of them.
    painter.setRenderHint(QPainter::LosslessImageRendering);
    // Each band is drawn on a printer device over an image of its own and goes onto the
    // page one to one, so every printer pixel is the one the drawing chose.
    for (std::int64_t top = part.y; top < part.y + part.h; top += rows) {
        // The last band takes what is left: with y = 100, h = 2500 and 1000 rows, the bands start
        // at 100, 1100 and 2100 and are 1000, 1000 and 500 high.
        const std::int64_t height = std::min(rows, part.y + part.h - top);
        QImage band(int(part.w), int(height), QImage::Format_RGB32);
        if (band.isNull()) {
            painter.end();
            return Failure{QStringLiteral("F\u00FCr den Druck ist nicht genug Speicher frei.")};
        }
        // A new QImage has undefined pixels; white stands for bare paper wherever the drawing
        // leaves a pixel alone.
        band.fill(Qt::white);
        const HDC dc = Gdi::createPrinterDC(&band);
        // Each pass draws the whole picture at its full placed size, moved so that the band's
        // corner is the origin, and the band cuts out its share. With placed.y = -50, part.y = 0
        // and 1000 rows, the offsets are -50, then -1050. Scaling slices of the picture separately
        // could show seams.
        DrawDib(dc, std::int32_t(placed.x - part.x), std::int32_t(placed.y - top),
                std::int32_t(placed.w), std::int32_t(placed.h), picture.record(), 0, 0, dw, dh,
                false, SRCCOPY);
        Gdi::releaseDC(dc);
        painter.drawImage(QPoint(int(part.x), int(top)), band);
    }
    // Ended by hand because the result is needed. A device that is not a QPrinter, such as the PDF
    // writer, has no printer state to ask, so there the result of end() decides alone.
    const bool ended = painter.end();
    const auto *printer = dynamic_cast<const QPrinter *>(&device);
    if (!ended || (printer && printer->printerState() == QPrinter::Error))
        return Failure{QStringLiteral("Der Druck ist fehlgeschlagen.")};
    return {};
}

Status PrintToPdf(const QPrinter &printer, const Picture &picture,
                  const PrintLayout::Options &options, const QString &fileName)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return fileFailure(QStringLiteral("angelegt"), fileName, file.errorString());
    Status printed;
    {
        // The writer lives only in this block, so it is gone before the file beneath it is
        // committed or cancelled.
        QPdfWriter writer(&file);
        writer.setCreator(kProgram);
        writer.setTitle(kProgram);
        // Resolution and layout fix the writer's size in pixels, from which PrintPage works out
        // the placement: 8 paintable inches at 600 dots per inch make 4800 pixels.
        writer.setResolution(printer.resolution());
        writer.setPageLayout(printer.pageLayout());
        printed = PrintPage(writer, picture, options);
    }
    if (!printed) {
        file.cancelWriting();
        return printed;
    }
    // QSaveFile remembers earlier write errors and fails here, so a full disk met while the page
    // was drawn is reported too.
    if (!file.commit())
        return fileFailure(QStringLiteral("geschrieben"), fileName, file.errorString());
    return {};
}

QSize pagePixels()
{
    // The page the layout dialog shows and the print fills.
    return TPrintForm::printerPage();
}

void PrintPicture(const Picture &laidOut, QWidget *parent, const ForPrintedSize &forPrintedSize)
{
    const Picture &picture = laidOut;
    if (!hasPicture(picture)) {
        showMessage(QStringLiteral("Es ist kein Bild zum Drucken da."), MessageKind::Information);
        return;
    }
    if (!PrintForm)
        return;
    int result = QDialog::Rejected;
    {
        const TPrintForm::Showing showing(*PrintForm, picture);
        result = PrintForm->exec();
    }
    const PrintLayout::Options options = PrintForm->layoutOptions();
    if (result != QDialog::Accepted)
        return;

    QPrinter &printer = PrinterSetup::printer();
    std::optional<Picture> replaced;
    if (forPrintedSize) {
        const QSize page = pagePixels();
        // Worked out from the picture laid out. PrintPage calculates the placement again from the
        // size of the picture it is given, which may be the replacement.
        const PrintLayout::Rect placed = PrintLayout::picturePlacement(
            PrintLayout::pageRect(page.width(), page.height(), page.width(), page.height()),
            laidOut.width(), laidOut.height(), options);
        replaced = forPrintedSize(placed.w, placed.h);
    }
    // No replacement, or an empty one, falls back to the picture laid out. The reference stays
    // valid because `replaced` lives to the end of the function.
    const Picture &printed = replaced && hasPicture(*replaced) ? *replaced : laidOut;
    // True means success here, despite the name; the default value counts as success.
    Status error;
    if (printer.outputFormat() == QPrinter::PdfFormat) {
        const QString file = choosePdfFile(parent, proposedPdfFile(printer));
        if (file.isEmpty())
            return;
        // Begins after the file dialog has closed, and ends with the block, before a message box
        // can appear.
        const BusyCursor busy;
        error = PrintToPdf(printer, printed, options, file);
        if (error)
            printer.setOutputFileName(file); // proposed again next time
    } else {
        const BusyCursor busy;
        // Set before PrintPage, because the print job starts when the painter begins.
        printer.setDocName(kProgram);
        error = PrintPage(printer, printed, options);
    }
    if (!error)
        showMessage(error.error(), MessageKind::Error);
}

} // namespace Printing
