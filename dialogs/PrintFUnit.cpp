/*
 * Lets the user choose how a picture is placed on the printed page and shows the result in a small
 * preview. Width and height are percentages that drive each other while the ratio is kept: a
 * change of one computes the other and then redraws. Drawing in turn runs the width link, so the
 * two call each other, and the flags inedit and m_inPaintEvent keep that from going round
 * endlessly. The percentages are restored when the dialog is shown and saved when it closes, and
 * the page size is asked of the printer at each use.
 */
#include "PrintFUnit.h"

#include "DrawDib.h"
#include "FormStorage.h"
#include "Gdi.h"
#include "HandlerGuard.h"
#include "Numeric.h"
#include "PaintBox.h"
#include "PrinterSetup.h"
#include "SpinEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>

#include <algorithm>
#include <climits>
#include <cmath>

TPrintForm *PrintForm = nullptr;

namespace {

constexpr int kClientWidth = 427;
constexpr int kClientHeight = 328;

std::int32_t clamped32(std::int64_t v)
{
    return Numeric::saturate<std::int32_t>(v);
}

// Clears a flag when the scope ends, also when an error leaves it early, so that a
// failed link never blocks the links that follow.
struct ClearOnExit {
    // A reference to the caller's flag, so the guard must not outlive it; here it is a local that
    // guards a member of the form.
    bool &flag;
    ~ClearOnExit() { flag = false; }
};

} // namespace

TPrintForm::TPrintForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PrintForm"));
    setWindowTitle(QStringLiteral("Bild drucken..."));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(kClientWidth, kClientHeight);
    QFont face = QApplication::font();
    // setFamilies replaces the whole list, so the application's own families are kept behind the
    // preferred one. A font that names just one family may have an empty list, and its name is
    // then added by hand.
    QStringList families = face.families();
    if (families.isEmpty())
        families << face.family();
    families.prepend(QStringLiteral("MS Sans Serif"));
    face.setFamilies(families);
    face.setPixelSize(11);
    setFont(face);

    createControls();
    addToolTips();

    FormStorage1 = new FormStorage(this, QStringLiteral("TPrintForm"));
    FormStorage1->setObjectName(QStringLiteral("FormStorage1"));
    // Restored in this order through the edits' setters, so that the links run.
    FormStorage1->addStoredProperty(
        QStringLiteral("BreitEdit.Value"), [this] { return QVariant(double(BreitEdit->value())); },
        [this](const QVariant &v) { BreitEdit->setValue(v.toDouble()); });
    FormStorage1->addStoredProperty(
        QStringLiteral("HochEdit.Value"), [this] { return QVariant(double(HochEdit->value())); },
        [this](const QVariant &v) { HochEdit->setValue(v.toDouble()); });

    // Connected last, so that the initial setChecked and setValue calls in createControls neither
    // start the links nor draw a preview.
    connectHandlers();
}

void TPrintForm::createControls()
{
    QStyle *st = style();

    RxLabel1 = new QLabel(QStringLiteral("Vorschau:"), this);
    RxLabel1->setObjectName(QStringLiteral("RxLabel1"));
    RxLabel1->setGeometry(16, 0, 120, 13); // room for faces wider than the designed one

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setGeometry(16, 24, 200, 225);

    PrintPaintBox = new PaintBox(Panel1);
    PrintPaintBox->setObjectName(QStringLiteral("PrintPaintBox"));
    PrintPaintBox->setGeometry(4, 17, 190, 190);

    GroupBox1 = new QGroupBox(QStringLiteral("Druckgröße"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(232, 24, 185, 129);

    UseFullCheck = new QRadioButton(QStringLiteral("Seite voll nutzen"), GroupBox1);
    UseFullCheck->setObjectName(QStringLiteral("UseFullCheck"));
    UseFullCheck->setGeometry(16, 24, 113, 17);
    // Both radio buttons have the same parent, which makes them exclusive: selecting one clears
    // the other.
    UseFullCheck->setChecked(true);

    UserdefCheck = new QRadioButton(QStringLiteral("Benutzerdefiniert"), GroupBox1);
    UserdefCheck->setObjectName(QStringLiteral("UserdefCheck"));
    UserdefCheck->setGeometry(16, 48, 113, 17);

    RxLabel2 = new QLabel(QStringLiteral("Breite in %:"), GroupBox1);
    RxLabel2->setObjectName(QStringLiteral("RxLabel2"));
    RxLabel2->setGeometry(16, 72, 62, 13);

    BreitEdit = new SpinEdit(GroupBox1);
    BreitEdit->setObjectName(QStringLiteral("BreitEdit"));
    BreitEdit->setGeometry(80, 72, 89, 22);

    RxLabel3 = new QLabel(QStringLiteral("Höhe in %:"), GroupBox1);
    RxLabel3->setObjectName(QStringLiteral("RxLabel3"));
    RxLabel3->setGeometry(16, 96, 62, 13);

    GroupBox2 = new QGroupBox(QStringLiteral("Druckoptionen"), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    GroupBox2->setGeometry(232, 160, 185, 89);

    SverhCheck = new QCheckBox(QStringLiteral("Seitenverhältnis beibehalten"), GroupBox2);
    SverhCheck->setObjectName(QStringLiteral("SverhCheck"));
    SverhCheck->setGeometry(8, 24, 169, 17);
    SverhCheck->setChecked(true);

    ZentrCheck = new QCheckBox(QStringLiteral("Zentrierte Ausgabe"), GroupBox2);
    ZentrCheck->setObjectName(QStringLiteral("ZentrCheck"));
    ZentrCheck->setGeometry(8, 48, 161, 17);
    ZentrCheck->setChecked(true);

    // Lies over the first group box, just below the width; made after it, so on top.
    HochEdit = new SpinEdit(this);
    HochEdit->setObjectName(QStringLiteral("HochEdit"));
    // In dialog coordinates the width edit sits at 232 + 80 = 312 and ends at 24 + 72 + 22 = 118,
    // so this one follows 2 pixels below it. Moving GroupBox1 means moving this edit by hand,
    // since it is not a child of the box.
    HochEdit->setGeometry(312, 120, 89, 22);

    // The range is set before the start value, and both edits get the same limits, because each
    // link writes its result into the other edit.
    for (SpinEdit *e : {BreitEdit, HochEdit}) {
        e->setValueType(SpinValue::Type::Integer);
        e->setRange(1, 100);
        e->setIncrement(1);
        e->setValue(50);
    }
    RxLabel2->setBuddy(BreitEdit);
    RxLabel3->setBuddy(HochEdit);

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setGeometry(0, 264, kClientWidth, 16);
    // The selector matches the object name set above; renaming the frame would lose the line.
    Bevel1->setStyleSheet(
        QStringLiteral("QFrame#Bevel1 { border: none; border-bottom: 2px groove palette(mid); }"));

    OkBitBtn1 =
        new QPushButton(st->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("&OK"), this);
    OkBitBtn1->setObjectName(QStringLiteral("OkBitBtn1"));
    OkBitBtn1->setGeometry(29, 296, 89, 25);
    OkBitBtn1->setDefault(true);

    PrintSetupBtn = new QPushButton(st->standardIcon(QStyle::SP_FileDialogDetailedView),
                                    QStringLiteral("Drucker &einrichten..."), this);
    PrintSetupBtn->setObjectName(QStringLiteral("PrintSetupBtn"));
    PrintSetupBtn->setGeometry(125, 296, 177, 25);

    CancelBitBtn2 = new QPushButton(st->standardIcon(QStyle::SP_DialogCancelButton),
                                    QStringLiteral("A&bbrechen"), this);
    CancelBitBtn2->setObjectName(QStringLiteral("CancelBitBtn2"));
    CancelBitBtn2->setGeometry(309, 296, 89, 25);

    // The buttons come first in the tab order and the height edit last, apart from the width,
    // although it appears right below it.
    setTabOrder(OkBitBtn1, CancelBitBtn2);
    setTabOrder(CancelBitBtn2, PrintSetupBtn);
    setTabOrder(PrintSetupBtn, UseFullCheck);
    setTabOrder(UseFullCheck, UserdefCheck);
    setTabOrder(UserdefCheck, BreitEdit);
    setTabOrder(BreitEdit, SverhCheck);
    setTabOrder(SverhCheck, ZentrCheck);
    setTabOrder(ZentrCheck, HochEdit);
}

void TPrintForm::addToolTips()
{
    const QString userDefined = QStringLiteral("Gilt bei „Benutzerdefiniert“.");
    BreitEdit->setHelp(QStringLiteral("Breite des Bildes in Prozent der Seitenbreite"),
                       userDefined);
    HochEdit->setHelp(QStringLiteral("Höhe des Bildes in Prozent der Seitenhöhe"), userDefined);
    const struct {
        QWidget *control;
        QString tip;
    } tips[] = {
        {PrintPaintBox, QStringLiteral("Vorschau: das Bild auf der Seite, wie es gedruckt wird.")},
        {UseFullCheck, QStringLiteral("Das Bild so groß drucken, wie die Seite es zulässt.")},
        {UserdefCheck, QStringLiteral("Breite und Höhe des Bildes selbst wählen, in Prozent der "
                                      "Seite.")},
        {SverhCheck, QStringLiteral("Das Bild nicht verzerren: die Höhe folgt der Breite und "
                                    "umgekehrt.")},
        {ZentrCheck, QStringLiteral("Das Bild in die Mitte der Seite setzen statt in die linke "
                                    "obere Ecke.")},
        {OkBitBtn1, QStringLiteral("Mit diesen Einstellungen drucken.")},
        {PrintSetupBtn, QStringLiteral("Drucker und Papier wählen; die Vorschau folgt der Seite.")},
        {CancelBitBtn2, QStringLiteral("Nicht drucken.")},
    };
    for (const auto &t : tips)
        t.control->setToolTip(t.tip);
}

void TPrintForm::connectHandlers()
{
    // The flag tells repaintPreview that a paint event is running, where it must draw directly,
    // because calling repaint() from inside painting would recurse.
    PrintPaintBox->onPaint = [this] {
        m_inPaintEvent = true;
        guarded([this] { PrintPaintBoxPaint(PrintPaintBox); });
        m_inPaintEvent = false;
    };
    // A radio button reports only becoming selected; the check boxes every change.
    connect(UseFullCheck, &QRadioButton::toggled, this, [this](bool on) {
        // Switching toggles both radio buttons, one off and one on. Acting only on the one
        // switched on handles each switch once.
        if (on)
            guarded([this] { PrintPaintBoxPaint(UseFullCheck); });
    });
    connect(UserdefCheck, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            guarded([this] { UserdefCheckClick(UserdefCheck); });
    });
    // The slot draws the canvas at once, outside a paint event; the width link at its end then
    // adjusts the height if the ratio is kept and asks for a repaint of the box.
    connectHandler(SverhCheck, &QCheckBox::toggled, this, &TPrintForm::PrintPaintBoxPaint);
    connectHandler(ZentrCheck, &QCheckBox::toggled, this, &TPrintForm::PrintPaintBoxPaint);
    connectHandler(BreitEdit, &SpinEdit::changed, this, &TPrintForm::BreitEditChange);
    connectHandler(HochEdit, &SpinEdit::changed, this, &TPrintForm::HochEditChange);
    connectHandler(PrintSetupBtn, &QPushButton::clicked, this, &TPrintForm::PrintSetupBtnClick);
    connect(OkBitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

QSize TPrintForm::printerPage()
{
    // Not cached, so that another printer or paper chosen in the setup counts from the next use
    // on.
    QPrinter &printer = PrinterSetup::printer();
    return {printer.width(), printer.height()};
}

PrintLayout::Options TPrintForm::layoutOptions() const
{
    PrintLayout::Options o;
    o.useFullPage = UseFullCheck->isChecked();
    o.keepRatio = SverhCheck->isChecked();
    o.centred = ZentrCheck->isChecked();
    o.widthPercent = BreitEdit->value();
    o.heightPercent = HochEdit->value();
    return o;
}

void TPrintForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for instance after minimising.
    // Restoring then would overwrite what the user has entered since opening the dialog.
    if (event->spontaneous())
        return;
    // The stored percentages have to be in the edits before FormShow links and draws them. For the
    // position, a screen area of 1920 x 1080 at the origin has its centre at (959, 539) and the
    // dialog its own at (213, 163), so the window moves to (746, 376).
    guarded([this] {
        FormStorage1->restore();
        // Only the window state is kept: the dialog always opens centred.
        if (const QScreen *s = screen())
            move(s->availableGeometry().center() - rect().center());
        FormShow(this);
    });
}

void TPrintForm::done(int result)
{
    // QDialog's accept and reject both end here, so the percentages are saved after cancelling as
    // well. They are limited first, so that the limited values are the ones stored.
    guarded([this] {
        // Closing ends any typing: the percentages are limited as on leaving their field.
        for (SpinEdit *e : {BreitEdit, HochEdit})
            e->setValue(e->value());
        FormStorage1->save();
    });
    // Stands outside the guarded steps and comes last, since it hides the dialog and sets its
    // result.
    QDialog::done(result);
}

void TPrintForm::repaintPreview()
{
    // Inside a paint event the preview is drawn straight onto the canvas; outside one, repaint()
    // asks the box to paint immediately rather than later, as update() would.
    if (m_inPaintEvent)
        PrintPaintBoxPaint(PrintPaintBox);
    else
        PrintPaintBox->repaint();
}

void TPrintForm::PrintPaintBoxPaint(QObject *)
{
    // Counts each drawing, including the nested one that a paint event causes through the width
    // link.
    ++previewCount;
    // A reference to the box's own image, so assigning a new one replaces it there. This has to
    // happen before a painter is opened on it.
    QImage &canvas = PrintPaintBox->canvas();
    if (canvas.size() != PrintPaintBox->size() || canvas.format() != QImage::Format_RGB32)
        canvas = QImage(PrintPaintBox->size(), QImage::Format_RGB32);

    const QSize paper = printerPage();
    const PrintLayout::Rect page = PrintLayout::pageRect(
        PrintPaintBox->width(), PrintPaintBox->height(), paper.width(), paper.height());
    {
        // The block ends the painter before a device context is opened on the same canvas below.
        QPainter p(&canvas);
        // Around the page the box shows the panel's face.
        p.fillRect(canvas.rect(), palette().color(QPalette::Button));
        if (!page.empty())
            p.fillRect(QRect(int(page.x), int(page.y), int(page.w), int(page.h)), Qt::white);
    }
    const std::int32_t dw = pictureWidth();
    const std::int32_t dh = pictureHeight();
    const PrintLayout::Rect pic = PrintLayout::picturePlacement(page, dw, dh, layoutOptions());
    // With an empty page or placement only the background is left. di is dereferenced only past
    // this check, so it must be set whenever there is a picture to place.
    if (!page.empty() && !pic.empty()) {
        // Scales the whole picture, from 0, 0 with its full width and height, into the placement
        // rectangle. The context is released before the link below can draw on this canvas again.
        const HDC dc = Gdi::createWindowDC(&canvas);
        DrawDib(dc, clamped32(pic.x), clamped32(pic.y), clamped32(pic.w), clamped32(pic.h),
                di->record(), 0, 0, dw, dh, true, SRCCOPY);
        Gdi::releaseDC(dc);
    }
    // Brings the height in line with the width, which is how ticking the ratio box takes effect.
    // If a link started this drawing, inedit is set and the call returns at once; otherwise it
    // leads to one further drawing, with the adjusted height.
    BreitEditChange(this);
}

void TPrintForm::BreitEditChange(QObject *)
{
    // Setting the other edit reports a change too; without this check the two handlers would keep
    // correcting each other.
    if (inedit)
        return;
    inedit = true;
    // Stays in force until the function returns, so it also covers repaintPreview, whose drawing
    // calls this method again.
    const ClearOnExit clear{inedit};
    if (SverhCheck->isChecked()) {
        // The result may be absent, and the height then stays as it is. Otherwise its fraction is
        // cut, not rounded, to suit the whole-number edit: 33.9 becomes 33.
        const QSize paper = printerPage();
        const auto x = PrintLayout::heightForWidth(pictureWidth(), pictureHeight(), paper.width(),
                                                   paper.height(), BreitEdit->value());
        // The edit clamps into 1 to 100. The width is not corrected from a clamped
        // height: for pictures whose ratio on the page exceeds 100 to 1 no pair of values
        // keeps it, and the user's own value stays as entered.
        if (x)
            HochEdit->setValue(std::trunc(*x));
    }
    // Also needed when the ratio is not kept, since the changed width alone alters the placement.
    repaintPreview();
}

void TPrintForm::HochEditChange(QObject *)
{
    if (inedit)
        return;
    // Besides stopping the width edit from answering, this keeps the redraw below from running the
    // width link. That link would recompute the height from a width already cut to a whole number
    // and could replace the value just typed.
    inedit = true;
    const ClearOnExit clear{inedit};
    if (SverhCheck->isChecked()) {
        const QSize paper = printerPage();
        const auto x = PrintLayout::widthForHeight(pictureWidth(), pictureHeight(), paper.width(),
                                                   paper.height(), HochEdit->value());
        if (x)
            BreitEdit->setValue(std::trunc(*x));
    }
    repaintPreview();
}

void TPrintForm::UserdefCheckClick(QObject *)
{
    // The connection calls this only on selection; the check covers direct calls.
    if (!UserdefCheck->isChecked())
        return;
    BreitEditChange(this);
    repaintPreview();
}

void TPrintForm::FormShow(QObject *)
{
    // Links the restored values once more, starting from the width, and draws the first preview
    // with them.
    BreitEditChange(this);
}

void TPrintForm::PrintSetupBtnClick(QObject *)
{
    // Whatever the setup returns, the preview reads the page afresh.
    PrinterSetup::show(this);
    // A full redraw is enough here, because PrintPaintBoxPaint fetches the paper size itself and
    // the width link then refits the height to the new page.
    repaintPreview();
}
