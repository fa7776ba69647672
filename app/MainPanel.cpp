/*
 * Builds the panel's child widgets at fixed pixel positions and binds them to the OverlayState in
 * both directions. An edit in a number field or the mode box goes to the state through
 * setTypedValue or setMode; the state's changed signal comes back to show, which updates the
 * widgets its change bits name. m_showing is set for the length of show, so that what it writes
 * into a widget is not sent to the state again as an edit. The buttons and the blinking box get no
 * handler here: the window connects them through the public pointers.
 */
#include "MainPanel.h"

#include "SpinEdit.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyle>

#include <cmath>

// The order matters: addToolTips reads the widget pointers that the three create methods set, and
// show uses the fields, the check box and the mode box, so the state is connected last.
MainPanel::MainPanel(OverlayState &state, QActionGroup *modes, QWidget *parent)
    : QFrame(parent), m_state(state)
{
    setObjectName(QStringLiteral("Panel1"));
    setFrameShape(QFrame::NoFrame);
    createButtons();
    createFields();
    createModeBox(modes);
    addToolTips();
    connect(&m_state, &OverlayState::changed, this,
            [this](OverlayState::Changes what) { show(what); });
}

void MainPanel::createButtons()
{
    QStyle *st = style();
    // Takes the member pointer by reference, so that one call both creates the button and sets the
    // member. The panel is the parent and deletes the button.
    auto button = [&](QPushButton *&b, const char *name, const QString &caption, QRect r,
                      QStyle::StandardPixmap glyph) {
        b = new QPushButton(st->standardIcon(glyph), caption, this);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(r);
    };
    button(OpenPictureBtn, "OpenPictureBtn", QStringLiteral("Bild 1 öffnen..."), {8, 8, 121, 33},
           QStyle::SP_DialogOpenButton);
    button(Bild2OffnenBtn, "Bild2OffnenBtn", QStringLiteral("Bild 2 öffnen..."), {136, 8, 121, 33},
           QStyle::SP_DialogOpenButton);
    button(OverlapBtn, "OverlapBtn", QStringLiteral("Bilder deckungsgleich überlagern..."),
           {264, 8, 233, 33}, QStyle::SP_ArrowRight);
    button(BildSpeichernBtn, "BildSpeichernBtn", QStringLiteral("Bild speichern..."),
           {504, 8, 121, 33}, QStyle::SP_DialogSaveButton);
    button(PrinterSetupBtn, "PrinterSetupBtn", QStringLiteral("Drucker einrichten..."),
           {384, 48, 161, 33}, QStyle::SP_FileDialogDetailedView);
    button(PrintBtn, "PrintBtn", QStringLiteral("Drucken..."), {552, 48, 97, 33},
           QStyle::SP_FileDialogContentsView);
    button(AboutBtn, "AboutBtn", QStringLiteral("Über..."), {552, 88, 97, 33},
           QStyle::SP_MessageBoxInformation);
    // Ends at 264 + 385 = 649, the same right edge as PrintBtn and AboutBtn with 552 + 97.
    button(OverLapBtn2, "OverLapBtn2",
           QStringLiteral("Bilder deckungsgleich überlagern ohne Rotation/mit Stauchung Y..."),
           {264, 120, 385, 33}, QStyle::SP_ArrowRight);
    button(PasspunkteBtn, "PasspunkteBtn", QStringLiteral("Passpunkte..."), {384, 88, 161, 27},
           QStyle::SP_FileDialogListView);
}

void MainPanel::createFields()
{
    // The one list of the number fields: each shows one value of the state, under its
    // rules.
    using V = OverlayState::Value;
    // The references make the loop below set the panel's own members, such as zoomed and Label1,
    // through the table.
    struct FieldSpec {
        SpinEdit *&edit;
        const char *name;
        QLabel *&label;
        const char *labelName;
        QString caption;
        int left, top;
        V value;
        Extended step;
        QString what, note; // the tooltip; its range and keys follow from the field
    };
    // Two columns, at 109 and 293, in rows 24 pixels apart. The left column leaves out the row at
    // 144, where the blinking box stands.
    const FieldSpec specs[] = {
        {zoomed,
         "zoomed",
         Label1,
         "Label1",
         QStringLiteral("Globaler Zoom:"),
         109,
         48,
         V::Zoom,
         10,
         QStringLiteral("Globaler Zoom beider Bilder in Prozent"),
         {}},
        {Zoomed2, "Zoomed2", Label2, "Label2", QStringLiteral("Zoom Bild 2:"), 109, 72, V::Zoom2, 1,
         QStringLiteral("Zoom von Bild 2 in Prozent"),
         QStringLiteral("Wirkt zusätzlich zum globalen Zoom.")},
        {TransEd, "TransEd", Label3, "Label3", QStringLiteral("Transparenz in %:"), 109, 96,
         V::Transparency, 5, QStringLiteral("Transparenz von Bild 2 in Prozent"),
         QStringLiteral("0 zeigt Bild 2 deckend, 100 blendet es ganz aus.")},
        {StauchYEd, "StauchYEd", Label7, "Label7", QStringLiteral("Stauchung Y:"), 109, 120,
         V::Compression, 1, QStringLiteral("Senkrechte Stauchung von Bild 2 in Prozent"),
         QStringLiteral("100 lässt die Höhe, kleinere Werte stauchen, größere strecken.")},
        {MilliSekEd,
         "MilliSekEd",
         Label8,
         "Label8",
         QStringLiteral("Millisekunden:"),
         109,
         168,
         V::BlinkInterval,
         10,
         QStringLiteral("Takt des Ein- und Ausblendens von Bild 2 in Millisekunden"),
         {}},
        {XmoveEd,
         "XmoveEd",
         Label4,
         "Label4",
         QStringLiteral("X-Verschiebung:"),
         293,
         48,
         V::XMove,
         1,
         QStringLiteral("Verschiebung von Bild 2 nach rechts, in Pixeln von Bild 1 bei 100 %"),
         {}},
        {YMoveEd,
         "YMoveEd",
         Label5,
         "Label5",
         QStringLiteral("Y-Verschiebung:"),
         293,
         72,
         V::YMove,
         1,
         QStringLiteral("Verschiebung von Bild 2 nach unten, in Pixeln von Bild 1 bei 100 %"),
         {}},
        {WinkelEd,
         "WinkelEd",
         Label6,
         "Label6",
         QStringLiteral("Winkel:"),
         293,
         96,
         V::Angle,
         1,
         QStringLiteral("Drehung von Bild 2 in Grad, positiv gegen den Uhrzeigersinn"),
         {}},
    };
    for (const FieldSpec &s : specs) {
        s.edit = new SpinEdit(this);
        s.edit->setObjectName(QLatin1String(s.name));
        s.edit->setGeometry(s.left, s.top, 84, 21);
        const SpinValue &rules = OverlayState::rules(s.value);
        s.edit->setValueType(rules.type);
        s.edit->setDecimals(rules.decimals, rules.leastDecimals);
        s.edit->setRange(rules.minValue, rules.maxValue);
        s.edit->setIncrement(s.step);
        // Set before changed is connected below, so that the first value is not written back to
        // the state as a typed one.
        s.edit->setValue(m_state.value(s.value));
        s.edit->setHelp(s.what, s.note);
        s.label = new QLabel(s.caption, this);
        s.label->setObjectName(QLatin1String(s.labelName));
        // A label starts 94 pixels left of its field and is 92 wide: 15 to 107 for a field at 109,
        // 199 to 291 for one at 293. Any left other than 109 counts as the right column. The 4
        // centres a height of 13 in the field's 21.
        s.label->setGeometry(s.left == 109 ? 15 : 199, s.top + 4, 92, 13);
        s.label->setBuddy(s.edit);
        m_fields.append({s.edit, s.value});
        // Every change of the text, typed or stepped, is the state's value at once.
        SpinEdit *edit = s.edit;
        // Copied because the lambda outlives specs, which ends with this method.
        const V value = s.value;
        connect(edit, &SpinEdit::changed, this, [this, edit, value] {
            // Without this test, a value that show puts into the field would return to the state
            // as if the user had typed it.
            if (!m_showing)
                m_state.setTypedValue(value, edit->value());
        });
        // The window makes an undo checkpoint at editFinished, so leaving the blinking interval's
        // field makes none.
        if (value != V::BlinkInterval)
            connect(edit, &SpinEdit::editingFinished, this, &MainPanel::editFinished);
    }

    // Lies between the rows at 120 and 168: the upper field ends at 141, the box takes 144 to 161.
    EinAusblendenCheck =
        new QCheckBox(QStringLiteral("Bild aller X Millisekunden ein- und ausblenden:"), this);
    EinAusblendenCheck->setObjectName(QStringLiteral("EinAusblendenCheck"));
    EinAusblendenCheck->setGeometry(16, 144, 241, 17);
}

void MainPanel::createModeBox(QActionGroup *modes)
{
    ansichtLabel = new QLabel(QStringLiteral("Ansicht:"), this);
    ansichtLabel->setObjectName(QStringLiteral("ansichtLabel"));
    ansichtLabel->setGeometry(199, 170, 62, 13);
    AnsichtCombo = new QComboBox(this);
    AnsichtCombo->setObjectName(QStringLiteral("AnsichtCombo"));
    AnsichtCombo->setGeometry(264, 166, 121, 21);
    // The data of each action must be its CompareMode as an integer: the handler below casts it
    // back, and show looks the entry up by it.
    for (const QAction *a : modes->actions())
        AnsichtCombo->addItem(a->text(), a->data());
    ansichtLabel->setBuddy(AnsichtCombo);
    // Connected after the filling, because the first item added to an empty box becomes the
    // current one and would otherwise set the state's mode.
    connect(AnsichtCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        // The index is -1 when the box has no current entry, and then there is no mode to set.
        if (!m_showing && index >= 0)
            m_state.setMode(Overlay::CompareMode(AnsichtCombo->itemData(index).toInt()));
    });

    InfoLabel = new QLabel(this);
    InfoLabel->setObjectName(QStringLiteral("InfoLabel"));
    InfoLabel->setGeometry(392, 160, 257, 31);
    InfoLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Plain text keeps Qt from reading characters such as < in the readout as markup.
    InfoLabel->setTextFormat(Qt::PlainText);
}

void MainPanel::setWindowKeys(const QList<QKeySequence> &keys)
{
    // createFields has filled m_fields by the end of the constructor, so a call at any later time
    // reaches every number field.
    for (const Field &f : std::as_const(m_fields))
        f.edit->setWindowKeys(keys);
}

// Runs at each change of the state, also at one that a keystroke in a field of this panel has just
// caused, while the user is still typing there.
void MainPanel::show(OverlayState::Changes what)
{
    m_showing = true;
    // Clears the flag on every way out, an exception included. Left set, it would make the panel
    // ignore all later edits.
    const auto done = qScopeGuard([this] { m_showing = false; });
    // A field shows a new value unless its text already reads as it: a value typed and
    // still in the field stays as typed.
    for (const Field &f : std::as_const(m_fields)) {
        // Each value has its own bits in what, so a change of the angle, say, need not touch a
        // zoom that is being typed.
        if (!(what & OverlayState::changeOf(f.value)))
            continue;
        const Extended v = m_state.value(f.value);
        const Extended shown = f.edit->value();
        // If the text reads as 7 and the state holds 7, the text stays untouched; if the state
        // holds 8, it is replaced. NaN is unequal even to itself, so without the isnan pair a
        // field would be rewritten although both sides are NaN.
        if (!(shown == v || (std::isnan(shown) && std::isnan(v))))
            f.edit->setValue(v);
    }
    if (what & OverlayState::BlinkingChanged)
        EinAusblendenCheck->setChecked(m_state.blinking());
    if (what & OverlayState::ModeChanged) {
        const int index = AnsichtCombo->findData(int(m_state.mode()));
        // findData gives -1 for a mode the box does not offer. The box then keeps its entry, where
        // setCurrentIndex(-1) would empty it.
        if (index >= 0)
            AnsichtCombo->setCurrentIndex(index);
    }
}

void MainPanel::addToolTips()
{
    // The table copies the pointers as they are now, so the widgets must exist already. The number
    // fields are missing here because createFields gives them their help through setHelp.
    const struct {
        QWidget *control;
        QString tip;
    } tips[] = {
        {OpenPictureBtn,
         QStringLiteral(
             "Bild 1 öffnen, das Grundbild. Der globale Zoom passt es in die Ansicht ein.")},
        {Bild2OffnenBtn, QStringLiteral("Bild 2 öffnen, das über Bild 1 gelegt wird.")},
        {OverlapBtn,
         QStringLiteral("Bild 2 auf Bild 1 ausrichten: in Bild 1, dann in Bild 2 dieselben zwei "
                        "markanten Punkte anklicken. Setzt Zoom, Winkel und Verschiebung von Bild "
                        "2; die Stauchung Y wird 100.")},
        {OverLapBtn2,
         QStringLiteral(
             "Bild 2 auf Bild 1 ausrichten, ohne es zu drehen: in Bild 1, dann in Bild 2 "
             "dieselben zwei markanten Punkte anklicken. Setzt Zoom, Stauchung Y und "
             "Verschiebung von Bild 2; der Winkel wird 0.")},
        {PasspunkteBtn,
         QStringLiteral("Bild 2 an vielen Passpunkten ausrichten: Paare setzen oder suchen "
                        "lassen, mit dem Fehler jedes Paares. Die Ansicht folgt sofort.")},
        {BildSpeichernBtn,
         QStringLiteral("Die Überlagerung als Bilddatei speichern: ganz Bild 1 beim globalen Zoom, "
                        "mit einem Rand nach Wahl.")},
        {PrinterSetupBtn, QStringLiteral("Drucker und Papier wählen.")},
        {PrintBtn,
         QStringLiteral("Die Überlagerung drucken: ganz Bild 1 beim globalen Zoom, mit einem Rand "
                        "nach Wahl. Größe und Lage auf der Seite folgen im nächsten Fenster.")},
        {AboutBtn, QStringLiteral("Programmversion und Kontakt zu Zelvano zeigen.")},
        {EinAusblendenCheck,
         QStringLiteral("Bild 2 abwechselnd ein- und ausblenden, im Takt der Millisekunden "
                        "darunter.")},
        {AnsichtCombo,
         QStringLiteral("Wie Bild 2 über Bild 1 gezeigt wird: überblendet, als Differenz, geteilt, "
                        "als Schachbrett oder unter einer Lupe. In der Ansicht: Tasten 1 bis 5.")},
    };
    for (const auto &t : tips)
        t.control->setToolTip(t.tip);
}
