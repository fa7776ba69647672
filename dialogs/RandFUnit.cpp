#include "RandFUnit.h"

#include "SpinEdit.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

TRandForm *RandForm = nullptr;

TRandForm::TRandForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("RandForm"));
    setWindowTitle(QStringLiteral("Rand um Bild 1 bei der Ausgabe"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(428, 279);

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Bevel1->setGeometry(0, 229, 428, 50);

    struct Margin {
        QLabel *&label;
        const char *labelName;
        QString caption;
        int labelWidth;
        SpinEdit *&edit;
        const char *editName;
        int top;
        QString side; // for the tooltip
    };
    const Margin margins[] = {
        {Label1, "Label1", QStringLiteral("Linker Rand:"), 60, RandLEd, "RandLEd", 8,
         QStringLiteral("links von")},
        {Label2, "Label2", QStringLiteral("Oberer Rand:"), 66, RandOEd, "RandOEd", 48,
         QStringLiteral("über")},
        {Label3, "Label3", QStringLiteral("Rechter Rand:"), 70, RandREd, "RandREd", 88,
         QStringLiteral("rechts von")},
        {Label4, "Label4", QStringLiteral("Unterer Rand:"), 69, RandUEd, "RandUEd", 128,
         QStringLiteral("unter")},
    };
    QWidget *previous = nullptr;
    for (const Margin &m : margins) {
        m.label = new QLabel(m.caption, this);
        m.label->setObjectName(QLatin1String(m.labelName));
        // Room for fonts wider than the designed one.
        m.label->setGeometry(8, m.top, m.labelWidth + 40, 13);
        m.edit = new SpinEdit(this);
        m.edit->setObjectName(QLatin1String(m.editName));
        m.edit->setGeometry(8, m.top + 16, 73, 21);
        m.edit->setValueType(SpinValue::Type::Integer);
        m.edit->setRange(0, 100000);
        m.edit->setIncrement(1);
        m.edit->setValue(0);
        m.edit->setHelp(QStringLiteral("Rand %1 Bild 1 im gespeicherten oder gedruckten Bild, in "
                                       "Pixeln")
                            .arg(m.side));
        m.label->setBuddy(m.edit);
        if (previous)
            setTabOrder(previous, m.edit);
        previous = m.edit;
    }

    BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton),
                              QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(176, 240, 75, 25);
    BitBtn1->setDefault(true);
    BitBtn1->setToolTip(QStringLiteral("Die Ränder übernehmen und weitermachen."));
    setTabOrder(previous, BitBtn1);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
}

TRandForm::Margins TRandForm::margins() const
{
    return {RandLEd->value(), RandOEd->value(), RandREd->value(), RandUEd->value()};
}
