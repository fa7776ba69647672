#include "PrinterSetup.h"

#include <QPrintDialog>
#include <QPrinter>

namespace PrinterSetup {

QPrinter &printer()
{
    static QPrinter p(QPrinter::HighResolution);
    return p;
}

bool show(QWidget *parent)
{
    QPrintDialog dialog(&printer(), parent);
    dialog.setObjectName(QStringLiteral("PrinterSetupDialog1"));
    dialog.setWindowTitle(QStringLiteral("Drucker einrichten"));
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace PrinterSetup
