// The printer setup dialog: the printer (one of the machine's or a PDF file), the paper,
// its orientation and the margins in millimetres. It chooses only: the caller applies the
// settings to the program's printer when the user confirms.
#pragma once

#include "PrinterSetup.h"

#include <QDialog>
#include <QMarginsF>
#include <QPageLayout>
#include <QStringList>

class QComboBox;
class QDoubleSpinBox;
class QPrinter;
class QPushButton;
class QRadioButton;

class TPrinterSetupDialog : public QDialog {
    Q_OBJECT
public:
    // Shows the setup of `printer`, offering the machine's `printers`.
    TPrinterSetupDialog(const QPrinter &printer, const QStringList &printers,
                        const QString &defaultPrinter, QWidget *parent = nullptr);

    QComboBox *PrinterCombo;
    QComboBox *PaperCombo;
    QRadioButton *PortraitRadio;
    QRadioButton *LandscapeRadio;
    QDoubleSpinBox *LeftEdit;
    QDoubleSpinBox *TopEdit;
    QDoubleSpinBox *RightEdit;
    QDoubleSpinBox *BottomEdit;
    QPushButton *OkBtn;
    QPushButton *CancelBtn;

    // What the user has chosen so far.
    PrinterSetup::Settings settings() const;

private:
    void PrinterComboChange(QObject *sender);
    void OkBtnClick(QObject *sender);
    QMarginsF enteredMargins() const;

    QPageLayout m_original;
    QMarginsF m_shown; // the margins as first shown, in millimetres
};
