// The comparing workspace of the main window: the compare modes, the mouse and the keys
// in the view, undo and redo over the seven parameter controls, the pointer readout and
// dropped files. Every change goes through the spin edits and scroll bars, so each
// control shows its new value, and each event renders the view once.
#include "BusyCursor.h"
#include "ControlPointLink.h"
#include "HandlerGuard.h"
#include "MainUnit.h"
#include "Messages.h"
#include "OverlayGeometry.h"
#include "PaintBox.h"
#include "ParallelLoad.h"
#include "SpinEdit.h"
#include "ViewMath.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>
#include <numbers>

namespace {

// One row ties together a mode, the object name of its menu action and the caption shown in both
// the combo box and the context menu.
struct ModeEntry {
    Overlay::CompareMode mode;
    const char *name; // object name of its action
    QString caption;
};

// The order of the rows is shared: row i is item i of AnsichtCombo, action i of modeActions and
// the digit key i + 1, and row 0 is the mode at start. A new row also needs the bounds 4 and 5 in
// AnsichtComboChange, compareMode and setCompareMode raised.
const ModeEntry kModes[] = {
    {Overlay::CompareMode::Blend, "blendModeAction", QStringLiteral("Überblenden")},
    {Overlay::CompareMode::Difference, "differenceModeAction", QStringLiteral("Differenz")},
    {Overlay::CompareMode::Split, "splitModeAction", QStringLiteral("Teilung")},
    {Overlay::CompareMode::Checker, "checkerModeAction", QStringLiteral("Schachbrett")},
    {Overlay::CompareMode::Lens, "lensModeAction", QStringLiteral("Lupe")},
};

// Grabbing the divider of the split view: this close to it, in pixels.
constexpr int kDividerReach = 6;
// Wheel notches this close together make one undo step.
constexpr int kWheelBurstMs = 500;
// Turning starts once the pointer is this far from the pivot: nearer, its direction jumps.
constexpr double kTurnStartDistance = 8;

// A drop counts as a whole: one web address among local files refuses all of them, and so do
// missing data and an empty list.
bool isLocalFiles(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return false;
    for (const QUrl &url : data->urls())
        if (!url.isLocalFile())
            return false;
    return !data->urls().isEmpty();
}

// The pixel of a picture under a point, or a dash outside it.
QString pixelText(const std::optional<Overlay::Point> &at, int width, int height)
{
    if (!at)
        return QStringLiteral("\u2013");
    // Floor instead of a cast: -0.3 becomes -1 and gives the dash, where a cast would name pixel
    // 0. The test below is written as a negation so that a NaN coordinate also ends in the dash.
    const double x = std::floor(at->x), y = std::floor(at->y);
    if (!(x >= 0 && y >= 0 && x < width && y < height))
        return QStringLiteral("\u2013");
    return QStringLiteral("%1, %2").arg(qint64(x)).arg(qint64(y));
}

// The result lies between -180 and 180. As y grows downward on the screen, it rises clockwise: a
// point straight below gives 90.
double directionDegrees(QPointF from, QPointF to)
{
    return std::atan2(to.y() - from.y(), to.x() - from.x()) * 180 / std::numbers::pi;
}

} // namespace

// Runs a change of several controls with painting held back, then paints once. renderHold is a
// count and not a flag, so calls may nest: an inner call takes it from 2 to 1 and leaves the
// painting to the outer one, which reaches 0. If the change throws, the count is put back and the
// exception passes on without a paint.
template <class Change> void TMainForm::renderOnce(Change change)
{
    ++renderHold;
    try {
        change();
    } catch (...) {
        --renderHold;
        renderPending = false;
        throw;
    }
    --renderHold;
    if (renderHold == 0) {
        renderPending = false;
        PaintBox1Paint(this);
    }
}

void TMainForm::createWorkspace()
{
    createMeter();
    ansichtLabel = new QLabel(QStringLiteral("Ansicht:"), Panel1);
    ansichtLabel->setObjectName(QStringLiteral("ansichtLabel"));
    ansichtLabel->setGeometry(199, 170, 62, 13);
    AnsichtCombo = new QComboBox(Panel1);
    AnsichtCombo->setObjectName(QStringLiteral("AnsichtCombo"));
    AnsichtCombo->setGeometry(264, 166, 121, 21);
    // The combo box is filled before its signal is connected further down. Adding the first item
    // moves the current index from -1 to 0, and the handler would then reach for modeActions
    // before it exists.
    for (const ModeEntry &m : kModes)
        AnsichtCombo->addItem(m.caption);
    ansichtLabel->setBuddy(AnsichtCombo);

    InfoLabel = new QLabel(Panel1);
    InfoLabel->setObjectName(QStringLiteral("InfoLabel"));
    InfoLabel->setGeometry(392, 160, 257, 31);
    InfoLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    InfoLabel->setTextFormat(Qt::PlainText);
    showPointer({-1, -1});

    // Creates a window-wide action, stores it in the given member and runs its slot through
    // guarded. addAction on the window is what makes the shortcut work while no menu shows the
    // action.
    auto action = [this](QAction *&a, const char *name, const QString &text,
                         QList<QKeySequence> keys, void (TMainForm::*slot)()) {
        a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        a->setShortcuts(keys);
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
        connect(a, &QAction::triggered, this,
                [this, slot] { guarded([this, slot] { (this->*slot)(); }); });
    };
    action(fitAction, "fitAction", QStringLiteral("Einpassen"),
           {QKeySequence(Qt::CTRL | Qt::Key_0)}, &TMainForm::fitView);
    action(actualSizeAction, "actualSizeAction", QStringLiteral("Zoom 100 %"),
           {QKeySequence(Qt::CTRL | Qt::Key_1)}, &TMainForm::zoomActualSize);
    action(resetAction, "resetAction", QStringLiteral("Bild 2 zurücksetzen"),
           {QKeySequence(Qt::CTRL | Qt::Key_R)}, &TMainForm::resetPicture2);
    action(undoAction, "undoAction", QStringLiteral("Rückgängig"),
           {QKeySequence(Qt::CTRL | Qt::Key_Z)}, &TMainForm::undo);
    action(redoAction, "redoAction", QStringLiteral("Wiederholen"),
           {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)},
           &TMainForm::redo);
    // Qt's line edit takes Ctrl+E for the end of the line: the number fields pass it on.
    action(fineAlignAction, "fineAlignAction", QStringLiteral("Feinabgleich"),
           {QKeySequence(Qt::CTRL | Qt::Key_E)}, &TMainForm::fineAlign);

    modeActions = new QActionGroup(this);
    modeActions->setObjectName(QStringLiteral("modeActions"));
    // Qt numbers the digit keys consecutively, so counting up from Key_1 gives the five rows the
    // keys 1 to 5.
    int key = Qt::Key_1;
    for (const ModeEntry &m : kModes) {
        QAction *a = modeActions->addAction(m.caption);
        a->setObjectName(QLatin1String(m.name));
        a->setCheckable(true);
        a->setShortcut(QKeySequence(key++));
        // The digits are for the view only: in a number field they are typed.
        a->setShortcutContext(Qt::WidgetShortcut);
        a->setData(int(m.mode));
        // A widget shortcut fires when a widget holding the action has the focus, so the action
        // must be added to the view itself and not just to the group.
        PaintBox1->addAction(a);
    }
    modeActions->actions().constFirst()->setChecked(true);
    // The group's triggered signal comes from a key or a menu choice, not from setChecked.
    // setCompareMode can therefore tick an action without being called again.
    connect(modeActions, &QActionGroup::triggered, this, [this](QAction *a) {
        guarded([&] { setCompareMode(Overlay::CompareMode(a->data().toInt())); });
    });
    connectHandler(AnsichtCombo, &QComboBox::currentIndexChanged, this,
                   &TMainForm::AnsichtComboChange);

    // Shortcuts of the window that a focused number field would otherwise take; a typed
    // edit is one undo step, ended where the field loses the focus.
    QList<QKeySequence> windowKeys;
    for (QAction *a :
         {fitAction, actualSizeAction, resetAction, undoAction, redoAction, fineAlignAction})
        windowKeys += a->shortcuts();
    for (SpinEdit *e : {zoomed, Zoomed2, TransEd, StauchYEd, XmoveEd, YMoveEd, WinkelEd}) {
        e->setWindowKeys(windowKeys);
        connectHandler(e, &SpinEdit::editingFinished, this, &TMainForm::parameterEditFinished);
    }

    wheelBurst = new QTimer(this);
    wheelBurst->setObjectName(QStringLiteral("wheelBurst"));
    // Single shot, and started anew by viewWheel at every whole notch: it runs out once the wheel
    // has rested for the interval, and its checkpoint then closes the burst.
    wheelBurst->setSingleShot(true);
    wheelBurst->setInterval(kWheelBurstMs);
    connectHandler(wheelBurst, &QTimer::timeout, this, &TMainForm::parameterEditFinished);

    PaintBox1->setFocusPolicy(Qt::ClickFocus);
    // Without tracking, moves arrive only while a button is down; the pointer readout, the lens
    // and the cursor over the divider need them without one.
    PaintBox1->setMouseTracking(true);
    PaintBox1->setContextMenuPolicy(Qt::DefaultContextMenu);
    // The filter goes in after the labels, actions and timer are made, because viewEvent and the
    // methods it calls use them without checking for null.
    PaintBox1->installEventFilter(this);
    setAcceptDrops(true);
}

void TMainForm::AnsichtComboChange(QObject *)
{
    // A combo box without a selection reports -1, which the bound turns into row 0.
    setCompareMode(kModes[qBound(0, AnsichtCombo->currentIndex(), 4)].mode);
}

void TMainForm::parameterEditFinished(QObject *)
{
    checkpoint();
}

Overlay::CompareMode TMainForm::compareMode() const
{
    return kModes[qBound(0, AnsichtCombo->currentIndex(), 4)].mode;
}

// The single way to change the mode, whether by key, menu or combo box: it brings the ticked
// action and the combo box to the same row and paints once.
void TMainForm::setCompareMode(Overlay::CompareMode mode)
{
    for (int i = 0; i < 5; ++i) {
        if (kModes[i].mode != mode)
            continue;
        modeActions->actions().at(i)->setChecked(true);
        if (AnsichtCombo->currentIndex() != i) {
            // Setting the index would otherwise signal AnsichtComboChange, which calls this method
            // again and paints a second time.
            const QSignalBlocker quiet(AnsichtCombo);
            AnsichtCombo->setCurrentIndex(i);
        }
    }
    // Leaving the split view with the pointer on the divider would otherwise keep the split
    // cursor.
    PaintBox1->setCursor(Qt::ArrowCursor);
    PaintBox1Paint(this);
}

// --- Undo ---

ParameterHistory::State TMainForm::parameterState() const
{
    // The history knows these values by position alone, so this order must match the edits array
    // in applyParameterState. The compare mode, the divider and the scroll positions are not in it
    // and are not undone.
    return {zoomed->value(),  Zoomed2->value(), TransEd->value(), StauchYEd->value(),
            XmoveEd->value(), YMoveEd->value(), WinkelEd->value()};
}

void TMainForm::applyParameterState(const ParameterHistory::State &state)
{
    renderOnce([&] {
        SpinEdit *const edits[] = {zoomed, Zoomed2, TransEd, StauchYEd, XmoveEd, YMoveEd, WinkelEd};
        for (std::size_t i = 0; i < state.size(); ++i)
            edits[i]->setValue(state[i]);
    });
}

// Commands call this before and after their change. The first call records what was typed or
// scrolled through until then, so that it does not melt into the command's own step; the second
// records the result.
void TMainForm::checkpoint()
{
    history.checkpoint(parameterState());
}

namespace {
// A number field with the focus finishes its edit first, as if it lost the focus.
void finishFocusedEdit(QWidget *window)
{
    // The focus may sit on a child widget inside the number field, so the search climbs through
    // the parents until it meets a SpinEdit or the window.
    for (QWidget *w = window->focusWidget(); w && w != window; w = w->parentWidget()) {
        if (auto *edit = qobject_cast<SpinEdit *>(w)) {
            edit->finishEditing();
            return;
        }
    }
}
} // namespace

void TMainForm::undo()
{
    finishFocusedEdit(this);
    // The history gets the current values along with the request and may answer with nothing; the
    // controls then stay as they are.
    if (const auto state = history.undo(parameterState()))
        applyParameterState(*state);
}

void TMainForm::redo()
{
    finishFocusedEdit(this);
    if (const auto state = history.redo(parameterState()))
        applyParameterState(*state);
}

void TMainForm::fitView()
{
    finishFocusedEdit(this);
    checkpoint();
    renderOnce([&] {
        zoomed->setValue(
            ViewMath::fitZoom(PaintBox1->width(), PaintBox1->height(), di.width(), di.height()));
        // The scroll positions are not part of the undo state: undoing a fit brings back the zoom
        // but does not ask for the former scroll position.
        ScrollBar1->setValue(0);
        ScrollBar2->setValue(0);
    });
    checkpoint();
}

void TMainForm::zoomActualSize()
{
    finishFocusedEdit(this);
    checkpoint();
    zoomed->setValue(100);
    checkpoint();
}

void TMainForm::fineAlign()
{
    finishFocusedEdit(this);
    checkpoint();
    // One run at a time. The flag also pairs the cursor calls: Qt stacks override cursors, so a
    // second one set here would remain after finishFineAlignment takes one off.
    if (fineAligning)
        return;
    fineAligning = true;
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    meter->refine(meterView(), ControlPointLink(*this).rules());
}

// Ends a run begun by fineAlign. The flag and the cursor are put back before anything can return,
// so a failed or dropped run leaves fineAlign ready for use. The result belongs to the start
// values; if the controls no longer hold them, it is discarded so that it does not overwrite the
// newer input.
void TMainForm::finishFineAlignment(const Result<FineAlignment::Outcome> &outcome,
                                    const ControlPoints::Values &start)
{
    if (!fineAligning)
        return;
    fineAligning = false;
    QGuiApplication::restoreOverrideCursor();
    if (!outcome) {
        // An empty text: dropped because the view changed.
        if (!outcome.error().isEmpty())
            showMessage(QStringLiteral("Feinabgleich nicht möglich: Im sichtbaren Teil "
                                       "überlappen sich die Bilder zu wenig, oder sie haben zu "
                                       "wenig Struktur."),
                        MessageKind::Information);
        return;
    }
    ControlPointLink link(*this);
    if (!(link.values() == start))
        return; // the controls changed meanwhile
    checkpoint();
    renderOnce([&] { link.apply(outcome->values); });
    checkpoint();
}

// Sets zoom, compression, angle and shift of picture 2 to neutral; TransEd and the zoom of the
// view keep their values.
void TMainForm::resetPicture2()
{
    finishFocusedEdit(this);
    checkpoint();
    renderOnce([&] {
        Zoomed2->setValue(100);
        StauchYEd->setValue(100);
        WinkelEd->setValue(0);
        XmoveEd->setValue(0);
        YMoveEd->setValue(0);
    });
    checkpoint();
}

// --- The view ---

bool TMainForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == PaintBox1) {
        // Stays false unless viewEvent returns true, so an event it did not finish still goes to
        // the base class and on to the view.
        bool handled = false;
        guarded([&] { handled = viewEvent(event); });
        if (handled)
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

// True means the event is used up here. Leave and FocusOut return false even after they changed
// something, because the widget needs them for its own state as well.
bool TMainForm::viewEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        viewMousePress(static_cast<QMouseEvent *>(event));
        return true;
    case QEvent::MouseMove:
        viewMouseMove(static_cast<QMouseEvent *>(event));
        return true;
    case QEvent::MouseButtonRelease:
        viewMouseRelease(static_cast<QMouseEvent *>(event));
        return true;
    case QEvent::Wheel:
        viewWheel(static_cast<QWheelEvent *>(event));
        return true;
    case QEvent::KeyPress:
        return viewKeyPress(static_cast<QKeyEvent *>(event));
    case QEvent::KeyRelease:
        return viewKeyRelease(static_cast<QKeyEvent *>(event));
    case QEvent::ContextMenu:
        viewContextMenu(static_cast<QContextMenuEvent *>(event));
        return true;
    case QEvent::Leave:
        // A point outside the view makes showPointer write dashes for both pictures.
        showPointer({-1, -1});
        if (lensInside) {
            lensInside = false;
            if (compareMode() == Overlay::CompareMode::Lens)
                PaintBox1Paint(this);
        }
        return false;
    case QEvent::FocusOut:
        // A space released elsewhere never reaches the view.
        if (spaceHeld) {
            spaceHeld = false;
            PaintBox1Paint(this);
        }
        return false;
    default:
        return false;
    }
}

// The divider is kept as a fraction of the width, so it holds its relative place when the view is
// resized.
int TMainForm::dividerX() const
{
    return Overlay::dividerColumn(splitFraction, PaintBox1->width());
}

void TMainForm::viewMousePress(QMouseEvent *event)
{
    // A press of another button, or a second press during a drag, must not replace the start
    // values of the running gesture.
    if (event->button() != Qt::LeftButton || drag.gesture != Gesture::None)
        return;
    PaintBox1->setFocus(Qt::MouseFocusReason);
    finishFocusedEdit(this);
    checkpoint();
    // The start values are read after the open edit is finished, so a number just typed counts.
    // Moves are worked out from these values and not from the previous move, which keeps rounding
    // errors from adding up.
    drag = Drag{};
    drag.start = event->position();
    drag.scrollX = ScrollBar1->value();
    drag.scrollY = ScrollBar2->value();
    drag.xMove = XmoveEd->value();
    drag.yMove = YMoveEd->value();
    drag.angle = WinkelEd->value();
    drag.params = overlayParams();
    const Qt::KeyboardModifiers mods = event->modifiers();
    // The order decides where conditions overlap: near the divider of the split view the divider
    // wins even with Ctrl or Shift held, and Ctrl wins over Shift.
    if (compareMode() == Overlay::CompareMode::Split &&
        std::abs(event->position().x() - dividerX()) <= kDividerReach)
        drag.gesture = Gesture::Divider;
    else if (mods & Qt::ControlModifier)
        drag.gesture = Gesture::Turn;
    else if (mods & Qt::ShiftModifier)
        drag.gesture = Gesture::Move2;
    else
        drag.gesture = Gesture::Pan;
    PaintBox1->setCursor(drag.gesture == Gesture::Divider ? Qt::SplitHCursor
                         : drag.gesture == Gesture::Pan   ? Qt::ClosedHandCursor
                                                          : Qt::SizeAllCursor);
}

void TMainForm::viewMouseMove(QMouseEvent *event)
{
    const QPointF at = event->position();
    // The readout after the change this move makes.
    const auto readout = qScopeGuard([&] { showPointer(at); });
    const bool lensMode = compareMode() == Overlay::CompareMode::Lens;
    if (drag.gesture == Gesture::None) {
        if (compareMode() == Overlay::CompareMode::Split)
            PaintBox1->setCursor(std::abs(at.x() - dividerX()) <= kDividerReach ? Qt::SplitHCursor
                                                                                : Qt::ArrowCursor);
        if (lensMode) {
            lensInside = true;
            lensAt = at.toPoint();
            PaintBox1Paint(this);
        }
        return;
    }
    const QPointF d = at - drag.start;
    switch (drag.gesture) {
    case Gesture::Pan:
        renderOnce([&] {
            // The picture follows the pointer, so the scroll value runs the other way: from 200, a
            // drag of 30 pixels to the right gives 170.
            ScrollBar1->setValue(drag.scrollX - int(std::lround(d.x())));
            ScrollBar2->setValue(drag.scrollY - int(std::lround(d.y())));
            if (lensMode)
                lensAt = at.toPoint();
        });
        break;
    case Gesture::Move2: {
        // Screen pixels to pixels of picture 1 at zoom 100.
        const Extended perPixel = 100 / zoomed->value();
        // At zoom 200 a screen pixel is worth 0.5, so a drag of 30 pixels adds 15 to the value
        // held at the press.
        renderOnce([&] {
            XmoveEd->setValue(drag.xMove + Numeric::roundEven(Extended(d.x()) * perPixel));
            YMoveEd->setValue(drag.yMove + Numeric::roundEven(Extended(d.y()) * perPixel));
            if (lensMode)
                lensAt = at.toPoint();
        });
        break;
    }
    case Gesture::Turn: {
        if (!drag.turning) {
            if (std::hypot(d.x(), d.y()) < kTurnStartDistance)
                return;
            drag.turning = true;
            // The reference direction is taken where the threshold is crossed, not at the press,
            // so the turn begins at 0 degrees without a jump.
            drag.startDirection = directionDegrees(drag.start, at);
        }
        // The screen's y grows downward: a counter-clockwise turn lowers the direction.
        double delta = drag.startDirection - directionDegrees(drag.start, at);
        // Brings the difference across the seam at 180 degrees into -180 to 180: from 170 to -170
        // it is 340, which becomes -20, the short way round.
        delta = std::remainder(delta, 360.0);
        renderOnce([&] {
            // The angle is set first and read back for the shift, so that the shift fits the angle
            // the control really holds. The geometry comes from the parameters saved at the press,
            // not from the partly turned state.
            WinkelEd->setValue(drag.angle + Extended(delta));
            // About the middle of the pixel where the drag began: that pixel stays.
            const Overlay::Shift2 shift = Overlay::shiftTurningAbout(
                Overlay::compute(drag.params), drag.params, std::floor(drag.start.x()) + 0.5,
                std::floor(drag.start.y()) + 0.5, WinkelEd->value());
            XmoveEd->setValue(Numeric::roundEven(shift.XM));
            YMoveEd->setValue(Numeric::roundEven(shift.YM));
        });
        break;
    }
    case Gesture::Divider: {
        const int w = qMax(1, PaintBox1->width());
        // A drag may leave the view, so the fraction is held between 0 and 1; at width 800, x =
        // 300 gives 0.375.
        splitFraction = qBound(0.0, at.x() / w, 1.0);
        PaintBox1Paint(this);
        break;
    }
    case Gesture::None:
        break;
    }
}

void TMainForm::viewMouseRelease(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || drag.gesture == Gesture::None)
        return;
    drag.gesture = Gesture::None;
    PaintBox1->setCursor(Qt::ArrowCursor);
    checkpoint();
}

void TMainForm::viewWheel(QWheelEvent *event)
{
    // Qt reports 120 for one notch, and fine wheels and touchpads send less. The rest is carried
    // over: three events of 50 add up to 150, which makes one notch and leaves 30. The division
    // cuts toward zero, so scrolling back works the same way.
    wheelRemainder += event->angleDelta().y();
    const int notches = wheelRemainder / 120;
    wheelRemainder -= notches * 120;
    if (notches == 0)
        return;
    // Only the first notch of a burst records the state before it; the later ones just restart the
    // timer.
    if (!wheelBurst->isActive()) {
        finishFocusedEdit(this);
        checkpoint();
    }
    wheelBurst->start();
    const SpinValue &rules = zoomed->rules();
    const std::int32_t before = zoomed->asInteger();
    const std::int32_t after = ViewMath::wheelZoom(before, notches, std::int32_t(rules.minValue),
                                                   std::int32_t(rules.maxValue));
    if (after == before)
        return;
    const QPointF at = event->position();
    // Both geometries are computed before the control changes: the scroll positions below need the
    // picture's size at the old zoom and at the new one.
    Overlay::Params p = overlayParams();
    const Overlay::Geometry old = Overlay::compute(p);
    p.Z = after;
    const Overlay::Geometry zoomedIn = Overlay::compute(p);
    renderOnce([&] {
        zoomed->setValue(after);
        // A scroll bar cuts a value to its current range, so the ranges must fit the new zoom
        // before the positions are set; otherwise a position beyond the old maximum would be lost.
        updateScrollRanges();
        ScrollBar1->setValue(
            int(ViewMath::anchoredScroll(ScrollBar1->value(), at.x(), old.W1, zoomedIn.W1)));
        ScrollBar2->setValue(
            int(ViewMath::anchoredScroll(ScrollBar2->value(), at.y(), old.H1, zoomedIn.H1)));
    });
}

bool TMainForm::viewKeyPress(QKeyEvent *event)
{
    const int step = event->modifiers() & Qt::ShiftModifier ? 10 : 1;
    int dx = 0, dy = 0;
    switch (event->key()) {
    case Qt::Key_Left:
        dx = -step;
        break;
    case Qt::Key_Right:
        dx = step;
        break;
    case Qt::Key_Up:
        dy = -step;
        break;
    case Qt::Key_Down:
        dy = step;
        break;
    case Qt::Key_Space:
        // Repeats of a held space are swallowed without painting again. The flag falls on release
        // or when the view loses the focus.
        if (!event->isAutoRepeat() && !spaceHeld) {
            spaceHeld = true;
            PaintBox1Paint(this);
        }
        return true;
    default:
        return false;
    }
    // A key held down is one step: it ends where the key is let go.
    if (!event->isAutoRepeat()) {
        checkpoint();
        arrowBurst = true;
    }
    renderOnce([&] {
        if (dx)
            XmoveEd->setValue(XmoveEd->value() + dx);
        if (dy)
            YMoveEd->setValue(YMoveEd->value() + dy);
    });
    return true;
}

bool TMainForm::viewKeyRelease(QKeyEvent *event)
{
    // A held key may also send releases marked as repeats; taking them for real ones would split
    // one long move into many undo steps.
    if (event->isAutoRepeat())
        return false;
    if (event->key() == Qt::Key_Space) {
        if (spaceHeld) {
            spaceHeld = false;
            PaintBox1Paint(this);
        }
        return true;
    }
    // arrowBurst is set by a press in the view, so releasing an arrow key that was pressed in
    // another widget ends no step here.
    if (arrowBurst && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right ||
                       event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
        arrowBurst = false;
        checkpoint();
        return true;
    }
    return false;
}

void TMainForm::viewContextMenu(QContextMenuEvent *event)
{
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("viewMenu"));
    // The menu does not own the actions added to it, so they outlive this local object and stay
    // with the window.
    menu.addActions(modeActions->actions());
    menu.addSeparator();
    menu.addAction(fitAction);
    menu.addAction(actualSizeAction);
    menu.addAction(resetAction);
    menu.addAction(fineAlignAction);
    menu.addSeparator();
    finishFocusedEdit(this);
    checkpoint();
    // Asked after the open edit is finished and recorded, so that a number just typed can already
    // be undone from this menu.
    undoAction->setEnabled(history.canUndo());
    redoAction->setEnabled(history.canRedo());
    menu.addAction(undoAction);
    menu.addAction(redoAction);
    menu.exec(event->globalPos());
    // exec returns once the menu is closed. A disabled action ignores its shortcut too, so both
    // are enabled again, or Ctrl+Z could stay dead after later changes.
    undoAction->setEnabled(true);
    redoAction->setEnabled(true);
}

void TMainForm::showPointer(QPointF at)
{
    QString line = QStringLiteral("Bild 1: \u2013   Bild 2: \u2013");
    if (at.x() >= 0 && at.y() >= 0 && at.x() < PaintBox1->width() && at.y() < PaintBox1->height()) {
        const Overlay::Params p = overlayParams();
        const Overlay::Geometry g = Overlay::compute(p);
        // The pixel whose centre is nearest: sample at the middle of the screen pixel.
        const double x = std::floor(at.x()) + 0.5, y = std::floor(at.y()) + 0.5;
        line = QStringLiteral("Bild 1: %1   Bild 2: %2")
                   .arg(pixelText(Overlay::pointOfPicture1(g, p, x, y), di.width(), di.height()),
                        pixelText(Overlay::pointOfPicture2(g, p, x, y), di0.width(), di0.height()));
    }
    // The second line belongs to the alignment measure.
    const QStringList lines = InfoLabel->text().split(QLatin1Char('\n'));
    // Keeps whatever stands in the second line. On the first call the label is still empty and
    // splits into a single part, hence the check of the size.
    InfoLabel->setText(line + QLatin1Char('\n') + (lines.size() > 1 ? lines.at(1) : QString()));
}

// --- Dropped files ---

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
    // The event gives window coordinates, but the halves are those of the view. A drop beside the
    // view counts too: to its left x is negative and means picture 1.
    const QPointF inView = PaintBox1->mapFrom(this, event->position());
    event->acceptProposedAction();
    guarded([&] { loadFiles(files, inView.x() >= PaintBox1->width() / 2.0); });
}

// The half of the view matters for a single file only; two files go to picture 1 and picture 2 in
// their order.
void TMainForm::loadFiles(const QStringList &files, bool asPicture2)
{
    if (files.size() > 2) {
        showMessage(QStringLiteral("Bitte höchstens zwei Bilder auf einmal ablegen: das erste "
                                   "wird Bild 1, das zweite Bild 2."));
        return;
    }
    if (files.isEmpty())
        return;
    finishFocusedEdit(this);
    checkpoint();
    if (files.size() == 2) {
        std::vector<Result<Picture>> loaded;
        {
            // The inner block gives the busy cursor back once both files are read, before the
            // pictures are taken over. The results stand in the order of the files, so loaded[0]
            // belongs to files.at(0).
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
    // Together with the checkpoint before loading, this makes one undo step of whatever the load
    // changed in the controls.
    checkpoint();
}
