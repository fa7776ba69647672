#include "MainUnit.h"

#include "AboutBoxUnit.h"
#include "AlignedOutput.h"
#include "BusyCursor.h"
#include "CompareView.h"
#include "ControlBounds.h"
#include "ControlPointDialog.h"
#include "ControlPointLink.h"
#include "FileFilter.h"
#include "FormStorage.h"
#include "HandlerGuard.h"
#include "ImageLibrary.h"
#include "MainPanel.h"
#include "Messages.h"
#include "MeterLink.h"
#include "OverlayRenderer.h"
#include "ParallelLoad.h"
#include "PictureFile.h"
#include "PictureSaver.h"
#include "PrinterSetup.h"
#include "Printing.h"
#include "RandFUnit.h"
#include "SessionLink.h"
#include "SpinEdit.h"
#include "TwoPointAlignment.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>

TMainForm *MainForm = nullptr;

namespace {

constexpr int kClientWidth = 661;
constexpr int kClientHeight = 487;
constexpr int kPanelHeight = 193;
constexpr int kScrollBarSize = 17;
constexpr int kFrameWidth = 2;
// The view keeps at least this much room each way when the window is made small.
constexpr int kMinViewSide = 100;

// A blank white picture of 320 x 320, standing in until a load succeeds.
Picture blankPicture()
{
    return Picture::blank(320, 320, 24, 255);
}

// A picture loaded under the busy pointer.
Result<Picture> loadBusy(const QString &fname)
{
    const BusyCursor busy;
    return loadPicture(fname);
}

bool isLocalFiles(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return false;
    for (const QUrl &url : data->urls())
        if (!url.isLocalFile())
            return false;
    return !data->urls().isEmpty();
}

} // namespace

TMainForm::TMainForm(QWidget *parent)
    : QWidget(parent), state(new OverlayState(this)), history(*state, this)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Zelvano Motivo 1.0"));
    state->setObjectName(QStringLiteral("overlayState"));
    createView();
    meterLink = new MeterLink(*state, history, *PaintBox1, di, di0, this);
    saver = new PictureSaver(this);
    Panel1 = new MainPanel(*state, PaintBox1->modeActions(), this);
    alignedOutput = new AlignedOutput(*state, history, *PaintBox1, di, source1, di0, source2, this);
    // Through the saver, as the composed view: off this thread, with progress and cancel.
    alignedOutput->writePicture = [this](AlignedOutput::Render render, const QString &fileName) {
        di0.prepareLevels();
        saver->save(std::move(render), fileName);
    };
    sessionLink = new SessionLink(
        *state, history, *PaintBox1,
        {di, di0, source1, source2, [this](bool make) { return controlPointDialog(make); },
         [this](const QStringList &files, std::vector<Result<Picture>> &loaded) {
             showSessionPictures(files, loaded);
         }},
        this);
    connect(sessionLink, &SessionLink::captionChanged, this, &TMainForm::showFileNames);
    QList<QKeySequence> windowKeys;
    const QList<QAction *> commands = PaintBox1->commands() << meterLink->fineAlignAction
                                                            << sessionLink->openSessionAction
                                                            << sessionLink->saveSessionAction;
    for (const QAction *a : commands)
        windowKeys += a->shortcuts();
    Panel1->setWindowKeys(windowKeys);
    connectHandlers();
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
    // The save dialog offers the format chosen last, the JPEG quality is the one given last.
    FormStorage1->addStoredProperty(
        QStringLiteral("SaveFilter"),
        [this] { return QVariant(SaveDialog1->selectedNameFilter()); },
        [this](const QVariant &v) { useSaveFormat(v.toString()); });
    FormStorage1->addStoredProperty(
        QStringLiteral("JpegQuality"), [this] { return QVariant(m_jpegQuality); },
        [this](const QVariant &v) { m_jpegQuality = qBound(1, v.toInt(), 100); });
    guarded([this] { FormCreate(this); });
    // From now on both pictures exist: the view draws them.
    PaintBox1->setPictures(&di, &di0, &bit);
    showReadout();
}

TMainForm::~TMainForm()
{
    // The meter reads the pictures on its thread: it goes before them. The parts that
    // read the state, the history and the pictures go before those; the session link
    // first, which reads the control-point dialog at every change of the state.
    delete sessionLink;
    sessionLink = nullptr;
    delete PasspunkteDialog;
    PasspunkteDialog = nullptr;
    delete saver;
    delete meterLink;
    delete Panel1;
    delete ScrollBox1;
}

int TMainForm::renderCount() const
{
    return PaintBox1->renderCount() + m_outputRenders;
}

bool TMainForm::saving() const
{
    return saver->busy();
}

void TMainForm::letGoOfPictures()
{
    meterLink->forgetPictures();
    saver->cancelAndWait();
}

void TMainForm::createView()
{
    ScrollBox1 = new QFrame(this);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    ScrollBox1->setLineWidth(kFrameWidth);
    ScrollBox1->setAutoFillBackground(true);
    QPalette workspace = ScrollBox1->palette();
    workspace.setColor(QPalette::Window, workspace.color(QPalette::Dark));
    ScrollBox1->setPalette(workspace);
    PaintBox1 = new CompareView(*state, history, ScrollBox1);
    PaintBox1->setObjectName(QStringLiteral("PaintBox1"));
    PaintBox1->setToolTip(
        QStringLiteral("Bild 2 über Bild 1. Ziehen verschiebt die Ansicht, mit Umschalt Bild 2, "
                       "mit Strg dreht es Bild 2; das Mausrad zoomt, in der Lupe mit Strg "
                       "vergrößert es die Lupe. Rechtsklick für mehr."));

    ScrollBar1 = new QScrollBar(Qt::Horizontal, this);
    ScrollBar1->setObjectName(QStringLiteral("ScrollBar1"));
    ScrollBar2 = new QScrollBar(Qt::Vertical, this);
    ScrollBar2->setObjectName(QStringLiteral("ScrollBar2"));
    for (QScrollBar *b : {ScrollBar1, ScrollBar2}) {
        b->setSingleStep(10);
        showScrollRange(b);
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
    SaveDialog1->setWindowTitle(QStringLiteral("Bild speichern"));
    // The formats by name; a name typed without an extension gets the chosen format's.
    QStringList filters;
    for (const PictureFile::Format &f : PictureFile::writableFormats())
        filters << f.filter;
    SaveDialog1->setNameFilters(filters);
    connect(SaveDialog1, &QFileDialog::filterSelected, this, &TMainForm::useSaveFormat);
    for (const PictureFile::Format &f : PictureFile::writableFormats())
        if (f.name == "bmp")
            useSaveFormat(f.filter);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    setAcceptDrops(true);
}

void TMainForm::connectHandlers()
{
    const std::pair<QPushButton *, void (TMainForm::*)(QObject *)> buttons[] = {
        {Panel1->OpenPictureBtn, &TMainForm::OpenPictureBtnClick},
        {Panel1->Bild2OffnenBtn, &TMainForm::Bild2OffnenBtnClick},
        {Panel1->OverlapBtn, &TMainForm::OverlapBtnClick},
        {Panel1->BildSpeichernBtn, &TMainForm::BildSpeichernBtnClick},
        {Panel1->PrinterSetupBtn, &TMainForm::PrinterSetupBtnClick},
        {Panel1->PrintBtn, &TMainForm::PrintBtnClick},
        {Panel1->AboutBtn, &TMainForm::AboutBtnClick},
        {Panel1->OverLapBtn2, &TMainForm::OverLapBtn2Click},
        {Panel1->PasspunkteBtn, &TMainForm::PasspunkteBtnClick},
    };
    for (const auto &[button, handler] : buttons)
        connectHandler(button, &QPushButton::clicked, this, handler);
    connectHandler(Panel1->EinAusblendenCheck, &QCheckBox::clicked, this,
                   &TMainForm::EinAusblendenCheckClick);
    connectHandler(ScrollBar1, &QScrollBar::valueChanged, this, &TMainForm::ScrollBar1Change);
    connectHandler(ScrollBar2, &QScrollBar::valueChanged, this, &TMainForm::ScrollBar2Change);
    connectHandler(Timer1, &QTimer::timeout, this, &TMainForm::Timer1Timer);
    // A typed edit is one undo step, ended where the field loses the focus.
    connect(Panel1, &MainPanel::editFinished, this,
            [this] { guarded([this] { history.checkpoint(); }); });
    connect(PaintBox1, &CompareView::readoutChanged, this, &TMainForm::showReadout);
    connect(state, &OverlayState::changed, this,
            [this](OverlayState::Changes what) { guarded([&] { stateChanged(what); }); });
}

void TMainForm::stateChanged(OverlayState::Changes what)
{
    if (what & (OverlayState::ScrollChanged | OverlayState::ViewSizeChanged)) {
        for (QScrollBar *bar : {ScrollBar1, ScrollBar2})
            showScrollRange(bar);
    }
    if (what & (OverlayState::BlinkIntervalChanged | OverlayState::BlinkingChanged))
        MilliSekEdChange(this);
}

void TMainForm::showScrollRange(QScrollBar *bar)
{
    const bool across = bar->orientation() == Qt::Horizontal;
    const ViewMath::Range r = state->scrollRange(bar->orientation());
    const QSignalBlocker quiet(bar);
    // The thumb is as long to the track as the view is to the range and the view together.
    const QSize view = state->viewSize();
    bar->setPageStep(qMax(1, across ? view.width() : view.height()));
    if (bar->minimum() != r.minimum || bar->maximum() != r.maximum) {
        bar->setRange(r.minimum, r.maximum);
        bar->setToolTip(
            QStringLiteral("Ansicht %1 verschieben, in Pixeln (%2 bis %3).")
                .arg(across ? QStringLiteral("waagerecht") : QStringLiteral("senkrecht"))
                .arg(r.minimum)
                .arg(r.maximum));
    }
    bar->setValue(across ? state->scroll().x() : state->scroll().y());
}

void TMainForm::showReadout()
{
    Panel1->InfoLabel->setText(PaintBox1->pointerText() + QLatin1Char('\n') +
                               PaintBox1->measureText());
    Panel1->InfoLabel->setToolTip(PaintBox1->measureDetails());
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
    bool leave = true;
    guarded([&] { leave = sessionLink->mayClose(); });
    if (!leave) {
        event->ignore();
        return;
    }
    guarded([this] { FormStorage1->save(); });
    event->accept();
}

void TMainForm::FormCreate(QObject *)
{
    OpenDialog1->setNameFilter(FileFilter::toQtFilter(QString::fromUtf8(PxOpenFilter())));
    letGoOfPictures();
    di = blankPicture();
    di0 = blankPicture();
    bit = QImage();
    state->picturesReplaced(QSize(di.width(), di.height()), QSize(di0.width(), di0.height()));
}

void TMainForm::FormShow(QObject *)
{
    if (first)
        return;
    first = true;
    if (!startSession.isEmpty()) {
        sessionLink->open(startSession);
        history.reset();
        return;
    }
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
    history.reset();
}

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
    // The meter and a save read the pictures on their threads: they let go first.
    letGoOfPictures();
    target = std::move(loaded.value());
    targetName = QFileInfo(fname).fileName();
    showFileNames();
    return true;
}

void TMainForm::showFileNames()
{
    QString caption = QStringLiteral("Zelvano Motivo 1.0");
    if (const QString session = sessionLink ? sessionLink->captionName() : QString();
        !session.isEmpty())
        caption = session + QStringLiteral(" \u2013 ") + caption;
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
    {
        // A new picture 1 is fitted into the view from its top-left corner: one change.
        const OverlayState::Batch batch(*state);
        state->picturesReplaced(QSize(di.width(), di.height()), QSize(di0.width(), di0.height()));
        state->fit();
    }
    pictureLoaded(1, fname);
}

void TMainForm::LadeBild2(const QString &fname)
{
    LadeBild2(fname, loadBusy(fname));
}

void TMainForm::LadeBild2(const QString &fname, Result<Picture> loaded)
{
    if (!loadInto(di0, fileName2, fname, std::move(loaded)))
        return;
    state->picturesReplaced(QSize(di.width(), di.height()), QSize(di0.width(), di0.height()));
    pictureLoaded(2, fname);
}

void TMainForm::pictureLoaded(int picture, const QString &fname)
{
    PictureSource &source = picture == 1 ? source1 : source2;
    PictureSource loaded = PictureSource::of(fname);
    if (loaded == source)
        return;
    source = std::move(loaded);
    // After the window's state has the new picture, so that the dialog starts from it.
    if (PasspunkteDialog)
        PasspunkteDialog->pictureReplaced(picture);
    if (sessionLink)
        sessionLink->workChanged();
}

void TMainForm::showSessionPictures(const QStringList &files, std::vector<Result<Picture>> &loaded)
{
    const OverlayState::Batch batch(*state);
    for (int i : {0, 1}) {
        const QString &file = files.at(i);
        if (!file.isEmpty()) {
            if (i == 0)
                LadeBild(file, std::move(loaded[0]));
            else
                LadeBild2(file, std::move(loaded[1]));
            continue;
        }
        PictureSource &source = i == 0 ? source1 : source2;
        if (!source.loaded())
            continue;
        letGoOfPictures();
        (i == 0 ? di : di0) = blankPicture();
        (i == 0 ? fileName1 : fileName2).clear();
        source = {};
        state->picturesReplaced(QSize(di.width(), di.height()), QSize(di0.width(), di0.height()));
        if (PasspunkteDialog)
            PasspunkteDialog->pictureReplaced(i + 1);
    }
    showFileNames();
}

void TMainForm::loadFiles(const QStringList &files, bool asPicture2)
{
    if (files.size() > 2) {
        showMessage(QStringLiteral("Bitte höchstens zwei Bilder auf einmal ablegen: das erste "
                                   "wird Bild 1, das zweite Bild 2."));
        return;
    }
    if (files.isEmpty())
        return;
    if (files.size() == 1 &&
        files.constFirst().endsWith(QStringLiteral(".motivo"), Qt::CaseInsensitive)) {
        sessionLink->open(files.constFirst());
        return;
    }
    history.step([&] {
        if (files.size() == 2) {
            std::vector<Result<Picture>> loaded;
            {
                const BusyCursor busy;
                loaded = loadPictures(files);
            }
            LadeBild(files.at(0), std::move(loaded[0]));
            LadeBild2(files.at(1), std::move(loaded[1]));
        } else if (asPicture2) {
            LadeBild2(files.at(0));
        } else {
            LadeBild(files.at(0));
        }
    });
}

void TMainForm::dragEnterEvent(QDragEnterEvent *event)
{
    if (isLocalFiles(event->mimeData()))
        event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent *event)
{
    if (!isLocalFiles(event->mimeData()))
        return;
    QStringList files;
    for (const QUrl &url : event->mimeData()->urls())
        files << url.toLocalFile();
    const QPointF inView = PaintBox1->mapFrom(this, event->position());
    event->acceptProposedAction();
    guarded([&] { loadFiles(files, inView.x() >= PaintBox1->width() / 2.0); });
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

void TMainForm::ScrollBar1Change(QObject *)
{
    state->setScroll({ScrollBar1->value(), state->scroll().y()});
}

void TMainForm::ScrollBar2Change(QObject *)
{
    state->setScroll({state->scroll().x(), ScrollBar2->value()});
}

void TMainForm::MilliSekEdChange(QObject *)
{
    // The timer runs exactly while blinking is on and the interval is at least 1 ms.
    const int interval = ViewMath::blinkInterval(state->value(OverlayState::Value::BlinkInterval));
    Timer1->setInterval(qMax(interval, 1));
    if (state->blinking() && interval > 0)
        Timer1->start();
    else
        Timer1->stop();
}

void TMainForm::EinAusblendenCheckClick(QObject *)
{
    const OverlayState::Batch batch(*state);
    state->setBlinking(Panel1->EinAusblendenCheck->isChecked());
    // Blinking off shows picture 2 again, whichever phase the last tick left.
    if (!state->blinking())
        state->setPicture2Hidden(false);
}

void TMainForm::useSaveFormat(const QString &filter)
{
    for (const PictureFile::Format &f : PictureFile::writableFormats()) {
        if (f.filter == filter) {
            SaveDialog1->selectNameFilter(filter);
            SaveDialog1->setDefaultSuffix(f.suffixes.constFirst());
        }
    }
}

void TMainForm::Timer1Timer(QObject *)
{
    Timer1->stop();
    state->setPicture2Hidden(!state->picture2Hidden());
    // Ticks never queue: the next one comes a full interval after this render. A render
    // that raised an error ends here, and the blinking with it.
    MilliSekEdChange(this);
}

void TMainForm::PaintBox1Paint(QObject *)
{
    PaintBox1->render();
}

void TMainForm::PrinterSetupBtnClick(QObject *)
{
    PrinterSetup::show(this);
}

Overlay::Params TMainForm::outputParams(std::optional<Extended> zoom) const
{
    const TRandForm::Margins m = RandForm->margins();
    return state->outputParams(m.left, m.top, m.right, m.bottom,
                               zoom ? *zoom : RandForm->outputZoom(state->params().Z));
}

Overlay::CompareView TMainForm::outputView() const
{
    Overlay::CompareView view;
    view.mode = state->mode();
    // The output always holds picture 2; the lens follows a pointer, which the output has not.
    if (view.mode == Overlay::CompareMode::Lens)
        view.mode = Overlay::CompareMode::Blend;
    view.splitFraction = state->splitFraction();
    // Two panes of picture 1's frame side by side (Params::sideBySide), divided in the middle.
    if (view.mode == Overlay::CompareMode::SideBySide)
        view.splitFraction = 0.5;
    return view;
}

std::optional<QImage> TMainForm::renderForExport(const Overlay::Params &p)
{
    Status rendered;
    QImage composed;
    {
        // Back to the view afterwards, also when the graphics layer raises an error.
        paintforexport = true;
        const auto backToView = qScopeGuard([this] {
            paintforexport = false;
            guarded([this] { PaintBox1->render(); });
        });
        ++m_outputRenders;
        const BusyCursor busy;
        rendered = Overlay::render(bit, Overlay::compute(p), di, di0, false, outputView());
        if (rendered)
            composed = bit; // shared until the view is drawn into `bit` again
    }
    if (!rendered) {
        showMessage(rendered.error() + QStringLiteral(" Bitte einen kleineren Zoom der Ausgabe "
                                                      "oder kleinere Ränder wählen."));
        return std::nullopt;
    }
    return composed;
}

QString TMainForm::chooseSaveFile(PictureFile::SaveOptions &options)
{
    if (SaveDialog1->exec() != QDialog::Accepted || SaveDialog1->selectedFiles().isEmpty())
        return {};
    const QString fileName = SaveDialog1->selectedFiles().constFirst();
    if (const Status known = PictureFile::checkFormat(fileName); !known) {
        showMessage(
            QStringLiteral("Das Bild konnte nicht gespeichert werden:\n%1").arg(known.error()));
        return {};
    }
    if (PictureFile::formatFor(fileName) == "jpeg") {
        QInputDialog ask(this);
        ask.setObjectName(QStringLiteral("jpegQualityDialog"));
        ask.setWindowTitle(QStringLiteral("JPEG-Qualität"));
        ask.setLabelText(QStringLiteral("Qualität des JPEG-Bildes, 1 bis 100 (höher ist "
                                        "schärfer, die Datei größer):"));
        ask.setInputMode(QInputDialog::IntInput);
        ask.setIntRange(1, 100);
        ask.setIntValue(m_jpegQuality);
        ask.setOkButtonText(QStringLiteral("Speichern"));
        ask.setCancelButtonText(QStringLiteral("Abbrechen"));
        if (ask.exec() != QDialog::Accepted)
            return {};
        m_jpegQuality = ask.intValue();
    }
    options.jpegQuality = m_jpegQuality;
    return fileName;
}

void TMainForm::BildSpeichernBtnClick(QObject *)
{
    RandForm->setViewZoom(state->params().Z);
    RandForm->exec();
    const Overlay::Params p = outputParams();
    const Overlay::Geometry g = Overlay::compute(p);
    // A composite too large is refused before a file is asked for.
    if (const Status fits = Overlay::checkCompositeSize(g.compositeW, g.compositeH); !fits) {
        showMessage(fits.error() + QStringLiteral(" Bitte einen kleineren Zoom der Ausgabe oder "
                                                  "kleinere Ränder wählen."));
        return;
    }
    PictureFile::SaveOptions options;
    const QString fileName = chooseSaveFile(options);
    if (fileName.isEmpty())
        return;
    // Rendered and written on the saver's thread from the pictures as they are now: they
    // are not replaced before the saver has let go of them (letGoOfPictures). Picture 2's
    // level maker is made here, not by a later view while the saver looks for its levels.
    di0.prepareLevels();
    ++m_outputRenders;
    saver->save(
        [g, view = outputView(), picture1 = &di,
         picture2 = &di0](const Background::CancelToken &) -> Result<QImage> {
            QImage composed;
            if (const Status rendered =
                    Overlay::render(composed, g, *picture1, *picture2, false, view);
                !rendered)
                return Failure{rendered.error()};
            return composed;
        },
        fileName, options);
}

void TMainForm::PrintBtnClick(QObject *)
{
    RandForm->setViewZoom(state->params().Z);
    RandForm->exec();
    // As many pixels as the printer puts on the picture's part of the page, and no more
    // than the output's zoom gives: first for the whole page, once laid out for its part.
    const Overlay::Params chosen = outputParams();
    const QSize page = Printing::pagePixels();
    const Extended pageZoom = Overlay::fittingZoom(chosen, page.width(), page.height(), chosen.Z);
    const std::optional<QImage> composed = renderForExport(outputParams(pageZoom));
    if (!composed)
        return;
    const Picture picture = Picture::fromImage(*composed);
    if (picture.isNull()) {
        showMessage(QStringLiteral("Das Bild ist zu groß zum Drucken. Bitte einen kleineren "
                                   "Zoom der Ausgabe oder kleinere Ränder wählen."));
        return;
    }
    Printing::PrintPicture(
        picture, this, [&](std::int64_t w, std::int64_t h) -> std::optional<Picture> {
            const Extended zoom = Overlay::fittingZoom(chosen, w, h, pageZoom);
            if (zoom >= pageZoom)
                return std::nullopt;
            const std::optional<QImage> smaller = renderForExport(outputParams(zoom));
            if (!smaller)
                return std::nullopt;
            return Picture::fromImage(*smaller);
        });
}

ControlPointDialog *TMainForm::controlPointDialog(bool make)
{
    if (!PasspunkteDialog && make) {
        PasspunkteDialog = new ControlPointDialog(this);
        PasspunkteDialog->takeControls(
            std::make_unique<ControlPointLink>(*state, di, source1, di0, source2));
        // What the dialog writes into the state, from its opening to its closing, is one
        // undo step.
        const auto checkpoint = [this] { guarded([this] { history.checkpoint(); }); };
        connect(PasspunkteDialog, &ControlPointDialog::started, this, checkpoint);
        connect(PasspunkteDialog, &ControlPointDialog::finished, this, checkpoint);
    }
    return PasspunkteDialog;
}

void TMainForm::PasspunkteBtnClick(QObject *)
{
    controlPointDialog(true)->start();
}

void TMainForm::OverlapBtnClick(QObject *)
{
    TwoPointAlignment::align(*state, di, di0, AlignmentMath::Command::WithRotation);
}

void TMainForm::OverLapBtn2Click(QObject *)
{
    TwoPointAlignment::align(*state, di, di0, AlignmentMath::Command::WithoutRotation);
}

void TMainForm::AboutBtnClick(QObject *)
{
    AboutBox->exec();
}
