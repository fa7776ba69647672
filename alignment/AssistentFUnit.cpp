#include "AssistentFUnit.h"

#include "ClippedPaintBox.h"
#include "ControlBounds.h"
#include "DrawDib.h"
#include "FormStorage.h"
#include "HandlerGuard.h"
#include "SpinEdit.h"
#include "ViewMath.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyle>

TAssistentForm *AssistentForm = nullptr;

namespace {

constexpr int kClientWidth = 698;
constexpr int kClientHeight = 518;
constexpr int kPanelHeight = 41;
// Room right of the hint, which wraps within the panel.
constexpr int kHintRightMargin = 8;
// The scroll box keeps at least this much room each way when the window is made small.
constexpr int kMinViewSide = 100;
constexpr QRgb kCrossColour = 0xFFFF0000; // pure red

} // namespace

TAssistentForm::TAssistentForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AssistentForm"));
    setWindowTitle(QStringLiteral("Bilder deckungsgleich überlagern"));
    createControls();
    addToolTips();
    setMinimumSize(smallestWhole());
    FormStorage1 = new FormStorage(this, QStringLiteral("TAssistentForm"));
    FormStorage1->setObjectName(QStringLiteral("FormStorage1"));

    resize(kClientWidth, kClientHeight);
    // Resize events of a hidden window wait for its showing; callers need the scroll
    // box's size before that.
    layoutControls();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TAssistentForm::~TAssistentForm()
{
    // Hiding the window on its way out moves the focus, and a spin edit that loses it
    // rewrites its text; its change handler must not reach the half-destroyed dialog.
    QObject::disconnect(zoomed, nullptr, this, nullptr);
    PaintBox1->onPaint = nullptr;
    PaintBox1->onMouseDown = nullptr;
}

void TAssistentForm::createControls()
{
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::NoFrame);

    Label1 = new QLabel(QStringLiteral("Zoom:"), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(7, 4);
    Label1->adjustSize();

    zoomed = new SpinEdit(Panel1);
    zoomed->setObjectName(QStringLiteral("zoomed"));
    zoomed->setGeometry(53, 4, 84, 21);
    zoomed->setValueType(SpinValue::Type::Integer);
    zoomed->setRange(1, 30000);
    zoomed->setIncrement(10);
    zoomed->setValue(100);
    Label1->setBuddy(zoomed);

    Label2 = new QLabel(QStringLiteral("Bitte klicken Sie nun in beiden Bildern zwei markante "
                                       "Punkte an, die überlagert werden sollen."),
                        Panel1);
    Label2->setObjectName(QStringLiteral("Label2"));
    // Wrapped within the panel, for fonts wider than the designed one.
    Label2->setWordWrap(true);
    Label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label2->setGeometry(144, 8, kClientWidth - 144 - kHintRightMargin, kPanelHeight - 8);

    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setWidgetResizable(false);
    QPalette workspace = ScrollBox1->viewport()->palette();
    workspace.setColor(QPalette::Window, workspace.color(QPalette::Dark));
    ScrollBox1->viewport()->setPalette(workspace);
    ScrollBox1->viewport()->setAutoFillBackground(true);

    PaintBox1 = new ClippedPaintBox;
    PaintBox1->setObjectName(QStringLiteral("PaintBox1"));
    ScrollBox1->setWidget(PaintBox1);
    PaintBox1->resize(0, 0);
    PaintBox1->onPaint = [this] { guarded([this] { PaintBox1Paint(PaintBox1); }); };
    PaintBox1->onMouseDown = [this](Qt::MouseButton button, Qt::KeyboardModifiers shift, int x,
                                    int y) {
        guarded([&] { PaintBox1MouseDown(PaintBox1, button, shift, x, y); });
    };

    connectHandler(zoomed, &SpinEdit::changed, this, &TAssistentForm::zoomedChange);
}

void TAssistentForm::addToolTips()
{
    zoomed->setHelp(QStringLiteral("Zoom des Bildes in Prozent"));
    const struct {
        QWidget *control;
        QString tip;
    } tips[] = {
        {PaintBox1,
         QStringLiteral("Zwei markante Punkte nacheinander anklicken; ein rotes Kreuz "
                        "zeigt den ersten. Nach dem zweiten schließt sich das Fenster.")},
        {ScrollBox1, QStringLiteral("Das Bild. Pfeiltasten und Bild auf/ab verschieben es, wenn es "
                                    "größer ist als das Fenster.")},
        {ScrollBox1->horizontalScrollBar(), QStringLiteral("Bild waagerecht verschieben.")},
        {ScrollBox1->verticalScrollBar(), QStringLiteral("Bild senkrecht verschieben.")},
    };
    for (const auto &t : tips)
        t.control->setToolTip(t.tip);
}

int TAssistentForm::narrowestHint() const
{
    // The narrowest width at which the wrapped hint still fits its height.
    int narrow = 1, wide = qMax(1, Label2->sizeHint().width());
    while (narrow < wide) {
        const int middle = (narrow + wide) / 2;
        if (Label2->heightForWidth(middle) <= Label2->height())
            wide = middle;
        else
            narrow = middle + 1;
    }
    return wide;
}

QSize TAssistentForm::smallestWhole()
{
    // The controls of the panel, the hint at its narrowest; below the panel the scroll box
    // with its scroll bars.
    const QRect hint = Label2->geometry();
    Label2->resize(narrowestHint(), hint.height());
    const QRect controls = controlBounds(Panel1);
    Label2->setGeometry(hint);
    const int viewSide = kMinViewSide + style()->pixelMetric(QStyle::PM_ScrollBarExtent) +
                         2 * ScrollBox1->frameWidth();
    return {qMax(controls.right() + 1 + kHintRightMargin, viewSide), kPanelHeight + viewSide};
}

void TAssistentForm::layoutControls()
{
    Panel1->setGeometry(0, 0, width(), kPanelHeight);
    // The hint wraps within the panel, never narrower than its lines allow.
    Label2->resize(qMax(narrowestHint(), width() - Label2->x() - kHintRightMargin),
                   Label2->height());
    ScrollBox1->setGeometry(0, kPanelHeight, width(), qMax(0, height() - kPanelHeight));
}

void TAssistentForm::resizeEvent(QResizeEvent *)
{
    layoutControls();
}

void TAssistentForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    guarded([this] {
        FormStorage1->restore();
        FormShow(this);
    });
}

void TAssistentForm::done(int result)
{
    guarded([this] { FormStorage1->save(); });
    QDialog::done(result);
}

std::int32_t TAssistentForm::fitZoom() const
{
    return di ? ViewMath::fitZoom(ScrollBox1->width(), ScrollBox1->height(), di->width(),
                                  di->height())
              : 100;
}

std::optional<LandmarkPicker::Points> TAssistentForm::pickTwoPoints(const Picture &picture)
{
    struct Lending {
        TAssistentForm &form;
        ~Lending() { form.di = nullptr; }
    } lending{*this};
    di = &picture;
    mode = 0;
    zoomed->setValue(fitZoom());
    exec();
    if (mode != 2)
        return std::nullopt;
    return Points{poi1, poi2};
}

void TAssistentForm::FormShow(QObject *)
{
    if (first)
        return;
    first = true;
    zoomed->setValue(fitZoom());
}

void TAssistentForm::PaintBox1MouseDown(QObject *, Qt::MouseButton, Qt::KeyboardModifiers, int X,
                                        int Y)
{
    if (mode != 0 && mode != 1)
        return;
    const std::optional<AlignmentMath::Point> spot =
        AlignmentMath::pictureSpot({X, Y}, zoomed->value());
    if (!spot)
        return;
    if (mode == 0) {
        poi1 = *spot;
        mode = 1;
        PaintBox1Paint(this); // the cross at once, not at the next repaint
        return;
    }
    if (*spot == poi1)
        return; // the same pixel again: wait for another
    poi2 = *spot;
    mode = 2;
    close();
}

void TAssistentForm::PaintBox1Paint(QObject *)
{
    const Extended zoom = zoomed->value();
    const std::int32_t pictureWidth = di ? di->width() : 0;
    const std::int32_t pictureHeight = di ? di->height() : 0;
    const std::int32_t w = AlignmentMath::zoomedExtent(pictureWidth, zoom);
    const std::int32_t h = AlignmentMath::zoomedExtent(pictureHeight, zoom);
    if (PaintBox1->width() != w || PaintBox1->height() != h) {
        // The new size repaints the box, and that paint finds the size right and draws.
        PaintBox1->resize(w, h);
        return;
    }
    // Nothing shows while hidden or without a picture.
    if (!isVisible() || !di)
        return;
    PaintBox1->fitCanvas();
    if (PaintBox1->canvas().isNull())
        return;
    const QPoint origin = PaintBox1->canvasOrigin();
    HDC dc = Gdi::createWindowDC(&PaintBox1->canvas());
    DrawDib(dc, -origin.x(), -origin.y(), w, h, di->record(), 0, 0, pictureWidth, pictureHeight,
            false, SRCCOPY);
    Gdi::releaseDC(dc);
    if (mode == 1)
        drawCross();
    PaintBox1->update();
}

void TAssistentForm::drawCross()
{
    const Extended zoom = zoomed->value();
    const QPoint origin = PaintBox1->canvasOrigin();
    QImage &canvas = PaintBox1->canvas();
    const auto pixels = AlignmentMath::crossPixels(AlignmentMath::zoomedCoordinate(poi1.X, zoom),
                                                   AlignmentMath::zoomedCoordinate(poi1.Y, zoom));
    for (const AlignmentMath::Pixel &p : pixels) {
        const std::int64_t x = p.x - origin.x(), y = p.y - origin.y();
        if (x >= 0 && y >= 0 && x < canvas.width() && y < canvas.height())
            canvas.setPixel(int(x), int(y), kCrossColour);
    }
}

void TAssistentForm::zoomedChange(QObject *)
{
    PaintBox1Paint(this);
}
