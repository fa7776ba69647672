/*
 * Asks for the margins around picture 1 and the resolution of the output, and keeps the answers in
 * its own widgets. A caller sets the view's zoom, shows the dialog and then reads margins() and
 * outputZoom(), which look at the fields at that moment. The checked radio button is the one
 * record of the resolution chosen. That choice and the custom percentage are restored at the first
 * showing and saved whenever the dialog is done; the margins last only as long as the dialog
 * object.
 */
#include "RandFUnit.h"

#include "FormStorage.h"
#include "HandlerGuard.h"
#include "SpinEdit.h"

#include <QButtonGroup>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QStyle>

// Null until it is assigned; the constructor does not set it.
TRandForm *RandForm = nullptr;

// Builds the four margin rows from a table, then the resolution group and the button, linking the
// tab order from top to bottom on the way.
TRandForm::TRandForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("RandForm"));
    setWindowTitle(QStringLiteral("Rand um Bild 1 bei der Ausgabe"));
    // CustomizeWindowHint switches off the default title bar buttons, so that just the title and
    // the close button named here are asked for.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(428, 279);

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Bevel1->setGeometry(0, 229, 428, 50);

    // `label` and `edit` are references to the form's own pointers: by assigning through them the
    // loop sets members such as Label1 and RandLEd, which hold no valid pointer before.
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
    // Rows are 40 pixels apart, with the field 16 below its label: a top of 48 puts the label at
    // 48 and the field at 64.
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
        // `side` completes the sentence: "links von" gives "Rand links von Bild 1 ...".
        m.edit->setHelp(QStringLiteral("Rand %1 Bild 1 im gespeicherten oder gedruckten Bild, in "
                                       "Pixeln")
                            .arg(m.side));
        m.label->setBuddy(m.edit);
        // The first field has no predecessor to be linked to.
        if (previous)
            setTabOrder(previous, m.edit);
        previous = m.edit;
    }

    // Has to run before the tab order is continued, because it creates the widgets named in the
    // next lines.
    createResolutionGroup();
    setTabOrder(previous, viewResolutionRadio);
    setTabOrder(viewResolutionRadio, fullResolutionRadio);
    setTabOrder(fullResolutionRadio, percentResolutionRadio);
    setTabOrder(percentResolutionRadio, percentResolutionEdit);
    previous = percentResolutionEdit;

    BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton),
                              QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(176, 240, 75, 25);
    BitBtn1->setDefault(true);
    BitBtn1->setToolTip(QStringLiteral("Die Ränder übernehmen und weitermachen."));
    setTabOrder(previous, BitBtn1);
    // Closing the window by its title bar rejects instead. Both ways lead through done(), so both
    // save the resolution.
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
}

// Creates the three choices with the percentage field, joins them into one exclusive group and
// registers what is stored. The stored values are not read here but in showEvent.
void TRandForm::createResolutionGroup()
{
    resolutionGroup = new QGroupBox(QStringLiteral("Auflösung der Ausgabe"), this);
    resolutionGroup->setObjectName(QStringLiteral("resolutionGroup"));
    resolutionGroup->setGeometry(136, 8, 284, 132);
    viewResolutionRadio = new QRadioButton(resolutionGroup);
    viewResolutionRadio->setObjectName(QStringLiteral("viewResolutionRadio"));
    viewResolutionRadio->setGeometry(10, 22, 268, 20);
    viewResolutionRadio->setToolTip(
        QStringLiteral("Bild 1 so groß ausgeben, wie die Ansicht es gerade zeigt."));
    // Gives the first radio button its text, which the other two get in their constructors; the
    // button must already exist.
    setViewZoom(100);
    fullResolutionRadio =
        new QRadioButton(QStringLiteral("volle Auflösung von Bild 1 (100 %)"), resolutionGroup);
    fullResolutionRadio->setObjectName(QStringLiteral("fullResolutionRadio"));
    fullResolutionRadio->setGeometry(10, 48, 268, 20);
    fullResolutionRadio->setToolTip(
        QStringLiteral("Jedes Pixel von Bild 1 wird ein Pixel der Ausgabe, gleich wie weit "
                       "die Ansicht gezoomt ist."));
    percentResolutionRadio = new QRadioButton(QStringLiteral("eigener Zoom:"), resolutionGroup);
    percentResolutionRadio->setObjectName(QStringLiteral("percentResolutionRadio"));
    percentResolutionRadio->setGeometry(10, 76, 110, 20);
    percentResolutionRadio->setToolTip(
        QStringLiteral("Bild 1 mit dem Zoom rechts daneben ausgeben, in Prozent seiner Pixel."));
    percentResolutionEdit = new SpinEdit(resolutionGroup);
    percentResolutionEdit->setObjectName(QStringLiteral("percentResolutionEdit"));
    percentResolutionEdit->setGeometry(124, 75, 73, 21);
    percentResolutionEdit->setValueType(SpinValue::Type::Integer);
    // Starting at 1 keeps a zoom of zero out of the output.
    percentResolutionEdit->setRange(1, 1000);
    percentResolutionEdit->setIncrement(10);
    percentResolutionEdit->setValue(50);
    percentResolutionEdit->setHelp(
        QStringLiteral("Zoom der Ausgabe in Prozent der Pixel von Bild 1 (1 bis 1000)"));
    auto *percentUnit = new QLabel(QStringLiteral("%"), resolutionGroup);
    percentUnit->setObjectName(QStringLiteral("percentResolutionUnit"));
    percentUnit->setGeometry(202, 78, 20, 16);
    // The group is exclusive, so checking one button unchecks the others; setResolution depends on
    // this.
    auto *choice = new QButtonGroup(this);
    choice->setObjectName(QStringLiteral("resolutionChoice"));
    choice->addButton(viewResolutionRadio);
    choice->addButton(fullResolutionRadio);
    choice->addButton(percentResolutionRadio);
    // The choice that stands when nothing has been stored yet.
    viewResolutionRadio->setChecked(true);
    // Typing a zoom means that zoom.
    connect(percentResolutionEdit, &SpinEdit::changed, this, [this] {
        // Without the focus test, a change made by code, such as restoring the percentage, could
        // switch the choice to the custom zoom.
        if (percentResolutionEdit->hasFocus())
            percentResolutionRadio->setChecked(true);
    });

    formStorage = new FormStorage(this, QStringLiteral("TRandForm"));
    formStorage->setObjectName(QStringLiteral("formStorage"));
    // The choice is stored as its number, 0 for View, 1 for Full and 2 for Percent, so reordering
    // the enum would change the meaning of values already stored.
    formStorage->addStoredProperty(
        QStringLiteral("Resolution"), [this] { return QVariant(int(resolution())); },
        [this](const QVariant &v) {
            // Text that is no number becomes 0 and so View, while a number out of range, such as
            // 7, is ignored and leaves the choice alone.
            const int r = v.toInt();
            if (r >= int(Resolution::View) && r <= int(Resolution::Percent))
                setResolution(Resolution(r));
        });
    // Stored whichever button is checked, so a custom zoom survives a switch to another choice.
    formStorage->addStoredProperty(
        QStringLiteral("ResolutionPercent"),
        [this] { return QVariant(double(percentResolutionEdit->value())); },
        [this](const QVariant &v) { percentResolutionEdit->setValue(v.toDouble()); });
}

// A resolution set by code before the first showing gives way to a stored one. Spontaneous events
// come from the window system, for example when a minimised window returns, and restore nothing.
void TRandForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The stored choice once, at the first showing; later ones find it as it was left.
    if (!event->spontaneous() && !m_restored) {
        // Set before restoring, so that a restore that fails is not tried again at the next
        // showing.
        m_restored = true;
        guarded([this] { formStorage->restore(); });
    }
}

// QDialog calls this for accepting and rejecting alike. The save comes before the base class
// closes the dialog, and thus before exec() returns to the caller.
void TRandForm::done(int result)
{
    guarded([this] {
        percentResolutionEdit->setValue(percentResolutionEdit->value());
        formStorage->save();
    });
    QDialog::done(result);
}

// View is also the answer if no button is checked.
TRandForm::Resolution TRandForm::resolution() const
{
    if (fullResolutionRadio->isChecked())
        return Resolution::Full;
    if (percentResolutionRadio->isChecked())
        return Resolution::Percent;
    return Resolution::View;
}

// The array must keep the order of the enum, whose value is the index. There is no range check
// here, which is why the restoring code tests the stored number first.
void TRandForm::setResolution(Resolution resolution)
{
    QRadioButton *const radios[] = {viewResolutionRadio, fullResolutionRadio,
                                    percentResolutionRadio};
    radios[int(resolution)]->setChecked(true);
}

// Changes the caption and nothing else; outputZoom is given the view's zoom separately. Six
// significant digits are shown, so 66.6666667 reads 66.6667, with the decimal sign of the locale.
void TRandForm::setViewZoom(Extended zoom)
{
    viewResolutionRadio->setText(
        QStringLiteral("wie die Ansicht (%1 %)").arg(QLocale().toString(double(zoom), 'g', 6)));
}

// Zooms are in percent. With a view zoom of 37.5 and 50 in the field, View gives 37.5, Full 100
// and Percent 50.
Extended TRandForm::outputZoom(Extended viewZoom) const
{
    switch (resolution()) {
    case Resolution::Full:
        return 100;
    case Resolution::Percent:
        return percentResolutionEdit->value();
    case Resolution::View:
        break;
    }
    return viewZoom;
}

// The values are matched by position, so their order must stay that of the struct: left, top,
// right, bottom.
TRandForm::Margins TRandForm::margins() const
{
    return {RandLEd->value(), RandOEd->value(), RandREd->value(), RandUEd->value()};
}
