/*
 * Shows a printer's page setup and turns the controls back into settings, leaving the printer
 * itself unchanged. The layout found on opening is kept together with the margins as first
 * displayed, so that settings() can tell edited margins from untouched ones. Picking a printer
 * refills the paper list, and OK closes the dialog only when the resulting page leaves room to
 * print. Printer names and paper sizes travel as item data of the combo boxes, so the displayed
 * texts are never parsed.
 */
#include "PrinterSetupDialog.h"

#include "HandlerGuard.h"
#include "Messages.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// The box rounds the value to one decimal and clamps it to 0 to 1000, so it may hold something
// other than what was passed in. The parent owns it.
QDoubleSpinBox *marginEdit(QWidget *parent, const char *name, qreal value)
{
    auto *e = new QDoubleSpinBox(parent);
    e->setObjectName(QLatin1String(name));
    e->setDecimals(1);
    e->setRange(0, 1000);
    e->setSingleStep(1);
    e->setSuffix(QStringLiteral(" mm"));
    e->setValue(value);
    return e;
}

} // namespace

TPrinterSetupDialog::TPrinterSetupDialog(const QPrinter &printer, const QStringList &printers,
                                         const QString &defaultPrinter, QWidget *parent)
    : QDialog(parent), m_original(printer.pageLayout())
{
    setObjectName(QStringLiteral("PrinterSetupDialog1"));
    setWindowTitle(QStringLiteral("Drucker einrichten"));
    // CustomizeWindowHint switches off the default title bar hints, leaving just the title and the
    // close button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    PrinterCombo = new QComboBox(this);
    PrinterCombo->setObjectName(QStringLiteral("PrinterCombo"));
    // While the printer writes PDF its printer name is ignored: the empty name makes printerList()
    // select the PDF entry.
    const QString current =
        printer.outputFormat() == QPrinter::PdfFormat ? QString() : printer.printerName();
    const PrinterSetup::PrinterList list =
        PrinterSetup::printerList(printers, defaultPrinter, current);
    // The printer name is the item data, empty for the PDF entry; PrinterComboChange() and
    // settings() read it from there.
    for (const PrinterSetup::PrinterEntry &e : list.entries)
        PrinterCombo->addItem(e.text, e.printerName);
    PrinterCombo->setCurrentIndex(list.selected);

    PaperCombo = new QComboBox(this);
    PaperCombo->setObjectName(QStringLiteral("PaperCombo"));

    auto *orientation = new QGroupBox(QStringLiteral("Ausrichtung"), this);
    orientation->setObjectName(QStringLiteral("OrientationGroup"));
    // Sharing the group box as parent makes the two buttons exclude each other, so settings() need
    // look at LandscapeRadio alone.
    PortraitRadio = new QRadioButton(QStringLiteral("&Hochformat"), orientation);
    PortraitRadio->setObjectName(QStringLiteral("PortraitRadio"));
    LandscapeRadio = new QRadioButton(QStringLiteral("&Querformat"), orientation);
    LandscapeRadio->setObjectName(QStringLiteral("LandscapeRadio"));
    (m_original.orientation() == QPageLayout::Landscape ? LandscapeRadio : PortraitRadio)
        ->setChecked(true);
    auto *orientationRow = new QHBoxLayout(orientation);
    orientationRow->addWidget(PortraitRadio);
    orientationRow->addWidget(LandscapeRadio);

    auto *margins = new QGroupBox(QStringLiteral("R\u00E4nder"), this);
    margins->setObjectName(QStringLiteral("MarginsGroup"));
    const QMarginsF mm = m_original.margins(QPageLayout::Millimeter);
    LeftEdit = marginEdit(margins, "LeftEdit", mm.left());
    TopEdit = marginEdit(margins, "TopEdit", mm.top());
    RightEdit = marginEdit(margins, "RightEdit", mm.right());
    BottomEdit = marginEdit(margins, "BottomEdit", mm.bottom());
    // Read back from the boxes, not taken from mm: a margin of 3.53 mm is displayed as 3.5, and
    // comparing with 3.53 would make an untouched margin look edited. This has to follow the
    // filling of all four boxes.
    m_shown = enteredMargins();
    auto *marginGrid = new QGridLayout(margins);
    const struct {
        const char *caption;
        QDoubleSpinBox *edit;
        int row, column;
    } sides[] = {{"&Links:", LeftEdit, 0, 0},
                 {"&Rechts:", RightEdit, 0, 2},
                 {"&Oben:", TopEdit, 1, 0},
                 {"&Unten:", BottomEdit, 1, 2}};
    // Each label sits in the given column and its box in the next, which makes a grid of four
    // columns. The buddy link lets the letter marked with & in the caption move the focus to the
    // box.
    for (const auto &s : sides) {
        auto *label = new QLabel(QString::fromUtf8(s.caption), margins);
        label->setBuddy(s.edit);
        marginGrid->addWidget(label, s.row, s.column);
        marginGrid->addWidget(s.edit, s.row, s.column + 1);
    }

    OkBtn = new QPushButton(QStringLiteral("OK"), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Abbrechen"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("&Drucker:"), PrinterCombo);
    form->addRow(QStringLiteral("&Papier:"), PaperCombo);
    auto *column = new QVBoxLayout(this);
    column->addLayout(form);
    column->addWidget(orientation);
    column->addWidget(margins);
    column->addLayout(buttons);
    // Keeps the dialog at its size hint, so the user cannot resize it and it follows its contents.
    column->setSizeConstraint(QLayout::SetFixedSize);

    // Called by hand because the handler is not connected yet when the printer is selected above.
    // The paper list is still empty here, which makes this first run select the original page's
    // paper.
    PrinterComboChange(PrinterCombo);
    connectHandler(PrinterCombo, &QComboBox::currentIndexChanged, this,
                   &TPrinterSetupDialog::PrinterComboChange);
    connectHandler(OkBtn, &QPushButton::clicked, this, &TPrinterSetupDialog::OkBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

// In the order QMarginsF expects, left, top, right, bottom, which is not the order of the boxes on
// screen.
QMarginsF TPrinterSetupDialog::enteredMargins() const
{
    return {LeftEdit->value(), TopEdit->value(), RightEdit->value(), BottomEdit->value()};
}

// Computed afresh from the controls on each call. OkBtnClick() checks this same result, so the
// page that show() applies after the dialog closes is the one that passed.
PrinterSetup::Settings TPrinterSetupDialog::settings() const
{
    const QPageSize size = PaperCombo->currentData().value<QPageSize>();
    const auto orientation =
        LandscapeRadio->isChecked() ? QPageLayout::Landscape : QPageLayout::Portrait;
    return {PrinterCombo->currentData().toString(),
            PrinterSetup::chosenLayout(m_original, size, orientation, m_shown, enteredMargins())};
}

void TPrinterSetupDialog::PrinterComboChange(QObject *)
{
    // The papers the chosen printer offers; the paper chosen so far stays chosen.
    const QString name = PrinterCombo->currentData().toString();
    const QList<QPageSize> offered = name.isEmpty()
                                         ? PrinterSetup::pdfPaperSizes()
                                         : QPrinterInfo::printerInfo(name).supportedPageSizes();
    // Must be read before clear() empties the list. If A4 is chosen and the new printer offers
    // only Letter, paperList() appends A4 and selects it at index 1, so changing printers does not
    // silently change the paper.
    const QPageSize keep = PaperCombo->count() > 0 ? PaperCombo->currentData().value<QPageSize>()
                                                   : m_original.pageSize();
    const PrinterSetup::PaperList papers = PrinterSetup::paperList(offered, keep);
    PaperCombo->clear();
    for (const QPageSize &size : papers.sizes)
        PaperCombo->addItem(PrinterSetup::paperText(size), QVariant::fromValue(size));
    PaperCombo->setCurrentIndex(papers.selected);
}

// Stands between the OK button and accept(): on a problem the message is shown and the dialog
// stays open with the entries intact. Cancelling goes straight to reject() without this check.
void TPrinterSetupDialog::OkBtnClick(QObject *)
{
    const QString problem = PrinterSetup::layoutProblem(settings().layout);
    if (!problem.isEmpty()) {
        showMessage(problem, MessageKind::Information);
        return;
    }
    accept();
}
