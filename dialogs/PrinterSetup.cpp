/*
 * Holds the one printer object the program shares and carries a confirmed setup into it. What the
 * dialog lists, which paper it selects, the page that results and the check of its margins are
 * worked out here from arguments alone, so they need neither a window nor a printer. show() opens
 * the dialog on the shared printer and hands its result to apply(), the single place here that
 * changes a printer.
 */
#include "PrinterSetup.h"

#include "PrinterSetupDialog.h"

#include <QLocale>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>
#include <cmath>

namespace PrinterSetup {

QPrinter &printer()
{
    // Built on the first call rather than at program start: QPrinter needs the application object,
    // so the first call must come after that exists.
    static QPrinter p(QPrinter::HighResolution);
    return p;
}

bool show(QWidget *parent)
{
    QPrinter &p = printer();
    TPrinterSetupDialog dialog(p, QPrinterInfo::availablePrinterNames(),
                               QPrinterInfo::defaultPrinterName(), parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The dialog is closed by now but still alive, and settings() reads its controls.
    apply(p, dialog.settings());
    return true;
}

PrinterList printerList(const QStringList &printers, const QString &defaultPrinter,
                        const QString &current)
{
    PrinterList list;
    // Nameless printers are left out, since an empty printerName marks the PDF entry.
    for (const QString &name : printers) {
        if (!name.isEmpty())
            list.entries.append({name, name});
    }
    list.entries.append({kPdfEntry, QString()});
    // An empty name means no printer and counts as not found, rather than matching the PDF entry.
    const auto indexOf = [&](const QString &name) -> int {
        if (name.isEmpty())
            return -1;
        const auto it = std::find_if(list.entries.cbegin(), list.entries.cend(),
                                     [&](const PrinterEntry &e) { return e.printerName == name; });
        return it == list.entries.cend() ? -1 : int(it - list.entries.cbegin());
    };
    // With printers A and B, default B and a current printer C that is gone, the entries are A, B,
    // PDF and index 1 is selected; without a default it is index 2, the PDF entry.
    if (current.isEmpty())
        list.selected = int(list.entries.size()) - 1;
    else if (const int i = indexOf(current); i >= 0)
        list.selected = i;
    else if (const int d = indexOf(defaultPrinter); d >= 0)
        list.selected = d;
    else
        list.selected = int(list.entries.size()) - 1;
    return list;
}

QList<QPageSize> pdfPaperSizes()
{
    QList<QPageSize> sizes;
    for (QPageSize::PageSizeId id :
         {QPageSize::A3, QPageSize::A4, QPageSize::A5, QPageSize::A6, QPageSize::B4, QPageSize::B5,
          QPageSize::Letter, QPageSize::Legal, QPageSize::Tabloid})
        sizes.append(QPageSize(id));
    return sizes;
}

PaperList paperList(const QList<QPageSize> &offered, const QPageSize &current)
{
    PaperList list;
    list.sizes = offered.isEmpty() ? pdfPaperSizes() : offered;
    // isEquivalentTo() compares the dimensions and not the name, so the same paper under another
    // name still matches. An invalid current size matches nothing, is not appended and leaves the
    // first entry selected.
    const auto it = std::find_if(list.sizes.cbegin(), list.sizes.cend(), [&](const QPageSize &s) {
        return current.isValid() && s.isEquivalentTo(current);
    });
    if (it != list.sizes.cend()) {
        list.selected = int(it - list.sizes.cbegin());
    } else if (current.isValid()) {
        list.sizes.append(current);
        list.selected = int(list.sizes.size()) - 1;
    }
    return list;
}

QString paperText(const QPageSize &size)
{
    const QSizeF mm = size.size(QPageSize::Millimeter);
    const QLocale locale;
    // Rounds to a tenth and drops a trailing zero: A4 reads 210 and 297, Letter 215.9 and 279.4,
    // with the locale's decimal separator.
    const auto number = [&](qreal v) {
        return locale.toString(std::round(v * 10) / 10, 'f', QLocale::FloatingPointShortest);
    };
    const QString name =
        size.id() == QPageSize::Custom ? QStringLiteral("Eigenes Format") : size.name();
    return QStringLiteral("%1 (%2 \u00D7 %3 mm)")
        .arg(name, number(mm.width()), number(mm.height()));
}

QPageLayout chosenLayout(const QPageLayout &original, const QPageSize &size,
                         QPageLayout::Orientation orientation, const QMarginsF &shown,
                         const QMarginsF &entered)
{
    // A margin of 10 points is 3.53 mm and shows as 3.5. Left alone, it goes back as 10 points,
    // not as 3.5 mm, which is 9.92 points. The four sides are compared together, so changing one
    // takes all of them from the entered millimetres.
    if (entered == shown)
        return QPageLayout(size, orientation, original.margins(), original.units());
    return QPageLayout(size, orientation, entered, QPageLayout::Millimeter);
}

QString layoutProblem(const QPageLayout &layout)
{
    // The layout keeps each margin within the paper; together they may still cover it.
    const QRectF full = layout.fullRect(QPageLayout::Point);
    // The full rectangle follows the orientation: 110 mm at left and at right cover a portrait A4
    // sheet, 210 mm wide, yet fit the landscape one, 297 mm wide. Margins that exactly use up the
    // paper are refused too.
    const QMarginsF m = layout.margins(QPageLayout::Point);
    if (!layout.isValid() || m.left() + m.right() >= full.width() ||
        m.top() + m.bottom() >= full.height())
        return QStringLiteral("Die R\u00E4nder sind zu breit: Auf dem Papier bleibt kein Platz "
                              "zum Drucken.");
    return {};
}

void apply(QPrinter &printer, const Settings &settings)
{
    if (settings.printerName.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
    } else {
        // A file name left from printing into a PDF file would send the print there.
        if (!printer.outputFileName().isEmpty())
            printer.setOutputFileName(QString());
        printer.setOutputFormat(QPrinter::NativeFormat);
        printer.setPrinterName(settings.printerName);
    }
    QPageLayout layout = settings.layout;
    // Paper and orientation go to the printer first, because the least margins read back below
    // depend on them.
    printer.setPageSize(layout.pageSize());
    printer.setPageOrientation(layout.orientation());
    // The printer's least margins for this paper, in the layout's unit.
    QPageLayout device = printer.pageLayout();
    // Both sets of margins must be in one unit before they are compared side by side.
    device.setUnits(layout.units());
    const QMarginsF least = device.minimumMargins();
    const QMarginsF wanted = layout.margins();
    // The least margins are set before the margins, which are then raised to fit: wanted 2 with
    // least 4 gives 4, wanted 10 stays 10.
    layout.setMinimumMargins(least);
    layout.setMargins(QMarginsF(
        std::max(wanted.left(), least.left()), std::max(wanted.top(), least.top()),
        std::max(wanted.right(), least.right()), std::max(wanted.bottom(), least.bottom())));
    printer.setPageLayout(layout);
}

} // namespace PrinterSetup
