#include "MainUnit.h"

#include "AboutBoxUnit.h"
#include "BusyCursor.h"
#include "ControlBounds.h"
#include "FileFilter.h"
#include "FormStorage.h"
#include "HandlerGuard.h"
#include "ImageLibrary.h"
#include "Messages.h"
#include "OverlayRenderer.h"
#include "PaintBox.h"
#include "ParallelLoad.h"
#include "PictureFile.h"
#include "PictureLevels.h"
#include "PrinterSetup.h"
#include "Printing.h"
#include "RandFUnit.h"
#include "SpinEdit.h"
#include "ViewMath.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimer>

#include <tuple>

TMainForm *MainForm = nullptr;

namespace {

constexpr int kClientWidth = 661;
constexpr int kClientHeight = 487;
constexpr int kPanelHeight = 193;
constexpr int kScrollBarSize = 17;
constexpr int kFrameWidth = 2;
// The view keeps at least this much room each way when the window is made small.
constexpr int kMinViewSide = 100;

QString scrollTip(const QScrollBar *bar, const QString &direction)
{
    return QStringLiteral("Ansicht %1 verschieben, in Pixeln (%2 bis %3).")
        .arg(direction)
        .arg(bar->minimum())
        .arg(bar->maximum());
}

// A blank white picture of 320 x 320, standing in until a load succeeds.
Picture blankPicture()
{
    return Picture::blank(320, 320, 24, 255);
}

} // namespace

TMainForm::TMainForm(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Zelvano Motivo 1.0"));
    createControls();
    createWorkspace();
    addToolTips();
    setMinimumSize(smallestWhole());
    resize(kClientWidth, kClientHeight);
    // Centred on the screen; a stored placement, restored at the showing, replaces it.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    FormStorage1 = new FormStorage(this, QStringLiteral("TMainForm"));
    // The open dialog starts in the folder last used, also after a new start.
    FormStorage1->addStoredProperty(
        QStringLiteral("OpenFolder"),
        [this] { return QVariant(OpenDialog1->directory().absolutePath()); },
        [this](const QVariant &v) {
            if (QFileInfo(v.toString()).isDir())
                OpenDialog1->setDirectory(v.toString());
        });
    guarded([this] { FormCreate(this); });
    // The view follows the window's size; from now on both pictures exist.
    PaintBox1->onResize = [this] { guarded([this] { PaintBox1Paint(PaintBox1); }); };
}

void TMainForm::createControls()
{
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::NoFrame);

    QStyle *st = style();
    auto button = [&](QPushButton *&b, const char *name, const QString &caption, QRect r,
                      QStyle::StandardPixmap glyph) {
        b = new QPushButton(st->standardIcon(glyph), caption, Panel1);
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
    button(OverLapBtn2, "OverLapBtn2",
           QStringLiteral("Bilder deckungsgleich überlagern ohne Rotation/mit Stauchung Y..."),
           {264, 120, 385, 33}, QStyle::SP_ArrowRight);
    button(PasspunkteBtn, "PasspunkteBtn", QStringLiteral("Passpunkte..."), {384, 88, 161, 27},
           QStyle::SP_FileDialogListView);

    struct SpinSpec {
        SpinEdit *&edit;
        const char *name;
        QLabel *&label;
        const char *labelName;
        QString caption;
        int left, top;
        SpinValue::Type type;
        Extended min, max, step, start;
    };
    const auto I = SpinValue::Type::Integer;
    const auto D = SpinValue::Type::Decimal;
    const SpinSpec spins[] = {
        {zoomed, "zoomed", Label1, "Label1", QStringLiteral("Globaler Zoom:"), 109, 48, I, 1, 30000,
         10, 100},
        {Zoomed2, "Zoomed2", Label2, "Label2", QStringLiteral("Zoom Bild 2:"), 109, 72, D, 1, 30000,
         1, 100},
        {TransEd, "TransEd", Label3, "Label3", QStringLiteral("Transparenz in %:"), 109, 96, I, 0,
         100, 5, 50},
        {StauchYEd, "StauchYEd", Label7, "Label7", QStringLiteral("Stauchung Y:"), 109, 120, D, 1,
         30000, 1, 100},
        {MilliSekEd, "MilliSekEd", Label8, "Label8", QStringLiteral("Millisekunden:"), 109, 168, I,
         1, 30000, 10, 100},
        {XmoveEd, "XmoveEd", Label4, "Label4", QStringLiteral("X-Verschiebung:"), 293, 48, I, 0, 0,
         1, 0},
        {YMoveEd, "YMoveEd", Label5, "Label5", QStringLiteral("Y-Verschiebung:"), 293, 72, I, 0, 0,
         1, 0},
        {WinkelEd, "WinkelEd", Label6, "Label6", QStringLiteral("Winkel:"), 293, 96, D, 0, 0, 1, 0},
    };
    for (const SpinSpec &s : spins) {
        s.edit = new SpinEdit(Panel1);
        s.edit->setObjectName(QLatin1String(s.name));
        s.edit->setGeometry(s.left, s.top, 84, 21);
        s.edit->setValueType(s.type);
        s.edit->setRange(s.min, s.max);
        s.edit->setIncrement(s.step);
        s.edit->setValue(s.start);
        s.label = new QLabel(s.caption, Panel1);
        s.label->setObjectName(QLatin1String(s.labelName));
        s.label->setGeometry(s.left == 109 ? 15 : 199, s.top + 4, 92, 13);
        s.label->setBuddy(s.edit);
    }

    EinAusblendenCheck =
        new QCheckBox(QStringLiteral("Bild aller X Millisekunden ein- und ausblenden:"), Panel1);
    EinAusblendenCheck->setObjectName(QStringLiteral("EinAusblendenCheck"));
    EinAusblendenCheck->setGeometry(16, 144, 241, 17);

    ScrollBox1 = new QFrame(this);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    ScrollBox1->setLineWidth(kFrameWidth);
    ScrollBox1->setAutoFillBackground(true);
    QPalette workspace = ScrollBox1->palette();
    workspace.setColor(QPalette::Window, workspace.color(QPalette::Dark));
    ScrollBox1->setPalette(workspace);
    PaintBox1 = new PaintBox(ScrollBox1);
    PaintBox1->setObjectName(QStringLiteral("PaintBox1"));

    ScrollBar1 = new QScrollBar(Qt::Horizontal, this);
    ScrollBar1->setObjectName(QStringLiteral("ScrollBar1"));
    ScrollBar2 = new QScrollBar(Qt::Vertical, this);
    ScrollBar2->setObjectName(QStringLiteral("ScrollBar2"));
    for (QScrollBar *b : {ScrollBar1, ScrollBar2}) {
        b->setRange(-10000, 10000);
        b->setSingleStep(10);
        b->setPageStep(50);
        b->setValue(0);
    }

    OpenDialog1 = new QFileDialog(this);
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1->setFileMode(QFileDialog::ExistingFile);
    OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog1->setOption(QFileDialog::ReadOnly, false);

    SaveDialog1 = new QFileDialog(this);
    SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
    SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog1->setFileMode(QFileDialog::AnyFile);
    SaveDialog1->setDefaultSuffix(QStringLiteral("bmp"));
    SaveDialog1->setWindowTitle(QStringLiteral("Bild speichern"));

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);

    connectHandler(OpenPictureBtn, &QPushButton::clicked, this, &TMainForm::OpenPictureBtnClick);
    connectHandler(Bild2OffnenBtn, &QPushButton::clicked, this, &TMainForm::Bild2OffnenBtnClick);
    connectHandler(OverlapBtn, &QPushButton::clicked, this, &TMainForm::OverlapBtnClick);
    connectHandler(BildSpeichernBtn, &QPushButton::clicked, this,
                   &TMainForm::BildSpeichernBtnClick);
    connectHandler(PrinterSetupBtn, &QPushButton::clicked, this, &TMainForm::PrinterSetupBtnClick);
    connectHandler(PrintBtn, &QPushButton::clicked, this, &TMainForm::PrintBtnClick);
    connectHandler(AboutBtn, &QPushButton::clicked, this, &TMainForm::AboutBtnClick);
    connectHandler(OverLapBtn2, &QPushButton::clicked, this, &TMainForm::OverLapBtn2Click);
    connectHandler(PasspunkteBtn, &QPushButton::clicked, this, &TMainForm::PasspunkteBtnClick);
    for (SpinEdit *e : {zoomed, Zoomed2, TransEd, StauchYEd, XmoveEd, YMoveEd, WinkelEd})
        connectHandler(e, &SpinEdit::changed, this, &TMainForm::zoomedChange);
    connectHandler(MilliSekEd, &SpinEdit::changed, this, &TMainForm::MilliSekEdChange);
    connectHandler(EinAusblendenCheck, &QCheckBox::clicked, this,
                   &TMainForm::EinAusblendenCheckClick);
    connectHandler(ScrollBar1, &QScrollBar::valueChanged, this, &TMainForm::ScrollBar1Change);
    connectHandler(ScrollBar2, &QScrollBar::valueChanged, this, &TMainForm::ScrollBar2Change);
    connectHandler(Timer1, &QTimer::timeout, this, &TMainForm::Timer1Timer);
}

void TMainForm::addToolTips()
{
    const struct {
        SpinEdit *edit;
        QString what; // the range and the keys follow from the control
        QString note;
    } spins[] = {
        {zoomed, QStringLiteral("Globaler Zoom beider Bilder in Prozent"), {}},
        {Zoomed2, QStringLiteral("Zoom von Bild 2 in Prozent"),
         QStringLiteral("Wirkt zusätzlich zum globalen Zoom.")},
        {TransEd, QStringLiteral("Transparenz von Bild 2 in Prozent"),
         QStringLiteral("0 zeigt Bild 2 deckend, 100 blendet es ganz aus.")},
        {StauchYEd, QStringLiteral("Senkrechte Stauchung von Bild 2 in Prozent"),
         QStringLiteral("100 lässt die Höhe, kleinere Werte stauchen, größere strecken.")},
        {MilliSekEd,
         QStringLiteral("Takt des Ein- und Ausblendens von Bild 2 in Millisekunden"),
         {}},
        {XmoveEd,
         QStringLiteral("Verschiebung von Bild 2 nach rechts, in Pixeln von Bild 1 bei 100 %"),
         {}},
        {YMoveEd,
         QStringLiteral("Verschiebung von Bild 2 nach unten, in Pixeln von Bild 1 bei 100 %"),
         {}},
        {WinkelEd,
         QStringLiteral("Drehung von Bild 2 in Grad, positiv gegen den Uhrzeigersinn"),
         {}},
    };
    for (const auto &s : spins)
        s.edit->setHelp(s.what, s.note);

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
        {ScrollBar1, scrollTip(ScrollBar1, QStringLiteral("waagerecht"))},
        {ScrollBar2, scrollTip(ScrollBar2, QStringLiteral("senkrecht"))},
        {PaintBox1,
         QStringLiteral("Bild 2 über Bild 1. Ziehen verschiebt die Ansicht, mit Umschalt Bild 2, "
                        "mit Strg dreht es Bild 2; das Mausrad zoomt. Rechtsklick für mehr.")},
        {AnsichtCombo,
         QStringLiteral("Wie Bild 2 über Bild 1 gezeigt wird: überblendet, als Differenz, geteilt, "
                        "als Schachbrett oder unter einer Lupe. In der Ansicht: Tasten 1 bis 5.")},
    };
    for (const auto &t : tips)
        t.control->setToolTip(t.tip);
}

QSize TMainForm::smallestWhole() const
{
    // As much room right of the controls as left of them; below the panel the view with
    // its frame and scroll bars.
    const QRect controls = controlBounds(Panel1);
    const int margin = qMax(0, controls.left());
    const int viewSide = kMinViewSide + 2 * ScrollBox1->frameWidth() + kScrollBarSize;
    return {qMax(controls.right() + 1 + margin, viewSide), kPanelHeight + viewSide};
}

void TMainForm::layoutView()
{
    const int w = width(), h = height();
    const int viewHeight = qMax(0, h - kPanelHeight - kScrollBarSize);
    const int viewWidth = qMax(0, w - kScrollBarSize);
    Panel1->setGeometry(0, 0, w, kPanelHeight);
    ScrollBox1->setGeometry(0, kPanelHeight, viewWidth, viewHeight);
    ScrollBar2->setGeometry(viewWidth, kPanelHeight, kScrollBarSize, viewHeight);
    ScrollBar1->setGeometry(0, kPanelHeight + viewHeight, viewWidth, kScrollBarSize);
    PaintBox1->setGeometry(ScrollBox1->contentsRect());
}

void TMainForm::resizeEvent(QResizeEvent *)
{
    layoutView();
}

void TMainForm::showEvent(QShowEvent *event)
{
    if (!event->spontaneous()) {
        guarded([this] {
            FormStorage1->restore();
            FormShow(this);
        });
    }
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    guarded([this] { FormStorage1->save(); });
    event->accept();
}

void TMainForm::FormCreate(QObject *)
{
    OpenDialog1->setNameFilter(FileFilter::toQtFilter(QString::fromUtf8(PxOpenFilter())));
    meter->forgetPictures();
    di = blankPicture();
    di0 = blankPicture();
    bit = QImage();
}

void TMainForm::FormShow(QObject *)
{
    if (first)
        return;
    first = true;
    const QStringList files =
        startFiles.isEmpty() ? QStringList{QStringLiteral("bild1.jpg"), QStringLiteral("bild2.jpg")}
                             : startFiles.mid(0, 2);
    // Both decoded at the same time, then shown in order with the messages of one by one.
    std::vector<Result<Picture>> loaded;
    {
        const BusyCursor busy;
        loaded = loadPictures(files);
    }
    LadeBild(files.at(0), std::move(loaded[0]));
    if (files.size() > 1)
        LadeBild2(files.at(1), std::move(loaded[1]));
    // What the start set up is where undoing ends.
    history.reset(parameterState());
}

namespace {

// A picture loaded under the busy pointer.
Result<Picture> loadBusy(const QString &fname)
{
    const BusyCursor busy;
    return loadPicture(fname);
}

} // namespace

bool TMainForm::loadInto(Picture &target, QString &targetName, const QString &fname,
                         Result<Picture> loaded)
{
    if (!loaded) {
        // The fixed text, and in the box's details which file and why.
        showMessage(QStringLiteral("Konnte das Bild nicht laden."), MessageKind::Plain,
                    QStringLiteral("Datei: %1\n%2")
                        .arg(QDir::toNativeSeparators(QFileInfo(fname).absoluteFilePath()),
                             loaded.error()));
        return false;
    }
    // The meter reads the pictures on its thread: it lets go first.
    meter->forgetPictures();
    target = std::move(loaded.value());
    targetName = QFileInfo(fname).fileName();
    showFileNames();
    return true;
}

void TMainForm::showFileNames()
{
    const QString caption = QStringLiteral("Zelvano Motivo 1.0");
    if (fileName1.isEmpty() && fileName2.isEmpty()) {
        setWindowTitle(caption);
        return;
    }
    const QString none = QStringLiteral("\u2013");
    setWindowTitle(QStringLiteral("%1 \u2013 %2 / %3")
                       .arg(caption, fileName1.isEmpty() ? none : fileName1,
                            fileName2.isEmpty() ? none : fileName2));
}

void TMainForm::LadeBild(const QString &fname)
{
    LadeBild(fname, loadBusy(fname));
}

void TMainForm::LadeBild(const QString &fname, Result<Picture> loaded)
{
    if (!loadInto(di, fileName1, fname, std::move(loaded)))
        return;
    // A new picture 1 starts at its top-left corner, whatever the view showed before.
    for (QScrollBar *bar : {ScrollBar1, ScrollBar2}) {
        const QSignalBlocker quiet(bar);
        bar->setValue(0);
    }
    zoomed->setValue(
        ViewMath::fitZoom(PaintBox1->width(), PaintBox1->height(), di.width(), di.height()));
    PaintBox1Paint(this);
}

void TMainForm::LadeBild2(const QString &fname)
{
    LadeBild2(fname, loadBusy(fname));
}

void TMainForm::LadeBild2(const QString &fname, Result<Picture> loaded)
{
    if (!loadInto(di0, fileName2, fname, std::move(loaded)))
        return;
    PaintBox1Paint(this);
}

QString TMainForm::chooseFile(const QString &title)
{
    OpenDialog1->setWindowTitle(title);
    if (OpenDialog1->exec() != QDialog::Accepted || OpenDialog1->selectedFiles().isEmpty())
        return {};
    return OpenDialog1->selectedFiles().constFirst();
}

void TMainForm::OpenPictureBtnClick(QObject *)
{
    const QString file = chooseFile(QStringLiteral("Bild 1 öffnen"));
    if (!file.isEmpty())
        LadeBild(file);
}

void TMainForm::Bild2OffnenBtnClick(QObject *)
{
    const QString file = chooseFile(QStringLiteral("Bild 2 öffnen"));
    if (!file.isEmpty())
        LadeBild2(file);
}

void TMainForm::zoomedChange(QObject *)
{
    PaintBox1Paint(this);
}

void TMainForm::ScrollBar1Change(QObject *)
{
    PaintBox1Paint(this);
}

void TMainForm::ScrollBar2Change(QObject *)
{
    PaintBox1Paint(this);
}

void TMainForm::MilliSekEdChange(QObject *)
{
    const int interval = ViewMath::blinkInterval(MilliSekEd->value());
    Timer1->setInterval(qMax(interval, 1));
    if (EinAusblendenCheck->isChecked() && interval > 0)
        Timer1->start();
    else
        Timer1->stop();
}

void TMainForm::EinAusblendenCheckClick(QObject *)
{
    // The same rule as a change of the interval: the timer runs exactly while the box is
    // ticked and the interval is at least 1 ms.
    MilliSekEdChange(this);
    // Blinking off shows picture 2 again, whichever phase the last tick left.
    if (!EinAusblendenCheck->isChecked() && notshowbild2) {
        notshowbild2 = false;
        PaintBox1Paint(this);
    }
}

void TMainForm::Timer1Timer(QObject *)
{
    Timer1->stop();
    notshowbild2 = !notshowbild2;
    PaintBox1Paint(this);
    // Ticks never queue: the next one comes a full interval after this render. A render
    // that raised an error ends here, and the blinking with it.
    if (EinAusblendenCheck->isChecked() && ViewMath::blinkInterval(MilliSekEd->value()) > 0)
        Timer1->start();
}

void TMainForm::PrinterSetupBtnClick(QObject *)
{
    PrinterSetup::show(this);
}

bool TMainForm::renderForExport()
{
    struct ExportMode {
        bool &flag;
        ExportMode(bool &f) : flag(f) { flag = true; }
        ~ExportMode() { flag = false; }
    } mode{paintforexport};
    BusyCursor busy;
    const Status rendered = render();
    busy.release();
    if (!rendered)
        showMessage(rendered.error() + QStringLiteral(" Bitte einen kleineren globalen Zoom oder "
                                                      "kleinere Ränder wählen."));
    return rendered.ok();
}

void TMainForm::BildSpeichernBtnClick(QObject *)
{
    RandForm->exec();
    if (!renderForExport()) {
        PaintBox1Paint(this);
        return;
    }
    const QImage composed = bit;
    PaintBox1Paint(this); // back to the view
    if (SaveDialog1->exec() != QDialog::Accepted || SaveDialog1->selectedFiles().isEmpty())
        return;
    const QString fileName = SaveDialog1->selectedFiles().constFirst();
    BusyCursor busy;
    const Status saved = PictureFile::save(composed, fileName);
    busy.release();
    if (!saved)
        showMessage(
            QStringLiteral("Das Bild konnte nicht gespeichert werden:\n%1").arg(saved.error()));
}

void TMainForm::PrintBtnClick(QObject *)
{
    RandForm->exec();
    const bool rendered = renderForExport();
    const Picture composed = rendered ? Picture::fromImage(bit) : Picture();
    PaintBox1Paint(this); // back to the view
    if (!rendered)
        return;
    if (composed.isNull()) {
        showMessage(QStringLiteral("Das Bild ist zu groß zum Drucken. Bitte einen kleineren "
                                   "globalen Zoom oder kleinere Ränder wählen."));
        return;
    }
    Printing::PrintPicture(composed, this);
}

void TMainForm::AboutBtnClick(QObject *)
{
    AboutBox->exec();
}

void TMainForm::PaintBox1Paint(QObject *)
{
    if (renderHold > 0) {
        renderPending = true;
        return;
    }
    const Status rendered = render();
    if (!rendered)
        showMessage(rendered.error(), MessageKind::Error);
}

void TMainForm::prepareLevels(const Overlay::Geometry &g, bool hidePicture2)
{
    // Picture 2's levels are made once, off this thread; until then it is drawn from its
    // own pixels. A view that would take a level is drawn again once they are made.
    if (hidePicture2 || levelFor(g.W2, g.H2, di0.width(), di0.height()) == 0) {
        di0.prepareLevels();
        return;
    }
    di0.prepareLevels([this] {
        QMetaObject::invokeMethod(
            this, [this] { guarded([this] { PaintBox1Paint(this); }); }, Qt::QueuedConnection);
    });
}

Overlay::Params TMainForm::overlayParams() const
{
    Overlay::Params p;
    p.Z = zoomed->value();
    p.Z2 = Zoomed2->value();
    p.S = StauchYEd->value();
    p.T = TransEd->value();
    p.phi = WinkelEd->value();
    p.XM = XmoveEd->value();
    p.YM = YMoveEd->value();
    p.pw1 = di.width();
    p.ph1 = di.height();
    p.pw2 = di0.width();
    p.ph2 = di0.height();
    p.exportMode = paintforexport;
    if (paintforexport) {
        p.L = RandForm->RandLEd->value();
        p.O = RandForm->RandOEd->value();
        p.R = RandForm->RandREd->value();
        p.U = RandForm->RandUEd->value();
    } else {
        p.scrollX = ScrollBar1->value();
        p.scrollY = ScrollBar2->value();
        p.viewW = PaintBox1->width();
        p.viewH = PaintBox1->height();
    }
    return p;
}

void TMainForm::updateScrollRanges()
{
    Overlay::Params p = overlayParams();
    p.exportMode = false;
    p.scrollX = p.scrollY = 0;
    const Overlay::Extent e = Overlay::drawnExtent(Overlay::compute(p), p);
    const ViewMath::Range h = ViewMath::scrollRange(e.left, e.right, p.viewW);
    const ViewMath::Range v = ViewMath::scrollRange(e.top, e.bottom, p.viewH);
    // A range that shrinks past the thumb moves it; the render under way uses the new
    // position, so no second render is asked for.
    for (auto [bar, range, direction] : {std::tuple{ScrollBar1, h, QStringLiteral("waagerecht")},
                                         std::tuple{ScrollBar2, v, QStringLiteral("senkrecht")}}) {
        if (bar->minimum() == range.minimum && bar->maximum() == range.maximum)
            continue;
        const QSignalBlocker quiet(bar);
        bar->setRange(range.minimum, range.maximum);
        bar->setToolTip(scrollTip(bar, direction));
    }
}

Status TMainForm::render()
{
    ++renderCount;
    // A global zoom of exactly 0 becomes 1; setting it renders once more before this
    // render goes on.
    if (zoomed->value() == 0)
        zoomed->setValue(1);
    if (!paintforexport)
        updateScrollRanges();

    const Overlay::Params p = overlayParams();
    Overlay::CompareView view;
    view.mode = compareMode();
    view.splitFraction = splitFraction;
    // The output always holds picture 2; the lens follows a pointer, which the output has not.
    bool hide = false;
    if (paintforexport) {
        if (view.mode == Overlay::CompareMode::Lens)
            view.mode = Overlay::CompareMode::Blend;
    } else {
        hide = notshowbild2 || spaceHeld;
        view.marks = true;
        view.lensInside = lensInside;
        view.lensX = lensAt.x();
        view.lensY = lensAt.y();
    }
    const Overlay::Geometry g = Overlay::compute(p);
    prepareLevels(g, hide);
    // A new view stops the measurement under way before the drawing, not after it.
    if (!paintforexport)
        viewDrawnForMeter(p, g);
    if (Status composed = Overlay::render(bit, g, di, di0, hide, view); !composed)
        return composed;

    // The composite onto the paint surface, unscaled; what does not fit is cut off.
    if (!PaintBox1->canvas().isNull() && !bit.isNull()) {
        QPainter painter(&PaintBox1->canvas());
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, 0, bit);
    }
    PaintBox1->update();
    return {};
}
