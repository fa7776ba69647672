// The program's printer: chosen with "Drucker einrichten..." in any window and used by
// printing and the print layout preview. The setup chooses a printer of the machine or a
// PDF file (named when printing) and the page: paper, orientation and margins. It prints
// nothing and asks about no file.
#pragma once

#include <QList>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QString>
#include <QStringList>

class QPrinter;
class QWidget;

namespace PrinterSetup {

// The current printer, for the whole program.
QPrinter &printer();
// Shows the printer setup (printer, paper, orientation, margins); true when confirmed.
// Only a confirmed setup changes the printer.
bool show(QWidget *parent);

// The entry of the printer list that prints into a PDF file.
inline const QString kPdfEntry = QStringLiteral("PDF-Datei");

// One entry of the printer list: its text and the printer it names; no printer (an empty
// name) prints into a PDF file.
struct PrinterEntry {
    QString text;
    QString printerName;
    bool isPdf() const { return printerName.isEmpty(); }
    friend bool operator==(const PrinterEntry &, const PrinterEntry &) = default;
};

struct PrinterList {
    QList<PrinterEntry> entries;
    int selected = 0;
};

// The machine's printers in their order, then the PDF file. Selected is the printer
// chosen now (`current`, empty when the program prints into a PDF file) if the machine
// still has it, otherwise the machine's default printer, otherwise the PDF file.
PrinterList printerList(const QStringList &printers, const QString &defaultPrinter,
                        const QString &current);

struct PaperList {
    QList<QPageSize> sizes;
    int selected = 0;
};

// The paper sizes offered for a PDF file.
QList<QPageSize> pdfPaperSizes();

// The paper sizes `offered` (by a printer; a PDF file's when it offers none) with `current`
// selected; a current size that none of them matches is kept as an entry of its own at the
// end, so that the page stays as it is unless the user changes it.
PaperList paperList(const QList<QPageSize> &offered, const QPageSize &current);

// How a paper size reads in the list: its name and its size in millimetres, portrait.
QString paperText(const QPageSize &size);

// The page the user chose: `size` and `orientation`, with the margins `entered` in
// millimetres. Margins left as they were `shown` keep the original ones exactly, in
// their own unit, so that confirming an unchanged setup keeps the page to the point.
QPageLayout chosenLayout(const QPageLayout &original, const QPageSize &size,
                         QPageLayout::Orientation orientation, const QMarginsF &shown,
                         const QMarginsF &entered);

// Why `layout` cannot be printed on, or empty: margins that leave no room on the paper.
QString layoutProblem(const QPageLayout &layout);

// What the setup hands to the printer.
struct Settings {
    QString printerName; // empty: a PDF file, named when printing
    QPageLayout layout;
};

// Sets `printer` to `settings`. A real printer's margins are raised to the least that it
// can print; a PDF file keeps the file name last printed into, proposed again next time.
void apply(QPrinter &printer, const Settings &settings);

} // namespace PrinterSetup
