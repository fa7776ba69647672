#include "CompareView.h"

#include "HandlerGuard.h"
#include "Messages.h"
#include "PictureLevels.h"
#include "UndoHistory.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScopeGuard>
#include <QScreen>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>

#include <cmath>
#include <numbers>

namespace {

struct ModeEntry {
    Overlay::CompareMode mode;
    const char *name; // object name of its action
    QString caption;
};

const ModeEntry kModes[] = {
    {Overlay::CompareMode::Blend, "blendModeAction", QStringLiteral("Überblenden")},
    {Overlay::CompareMode::Difference, "differenceModeAction", QStringLiteral("Differenz")},
    {Overlay::CompareMode::Split, "splitModeAction", QStringLiteral("Teilung")},
    {Overlay::CompareMode::Checker, "checkerModeAction", QStringLiteral("Schachbrett")},
    {Overlay::CompareMode::Lens, "lensModeAction", QStringLiteral("Lupe")},
    {Overlay::CompareMode::SideBySide, "sideBySideModeAction", QStringLiteral("Nebeneinander")},
};

// Grabbing the divider of the split or side-by-side view: this close to it, in pixels.
constexpr int kDividerReach = 6;
// The ghost of the pointer in the other pane: arms this long from its centre.
constexpr int kGhostArm = 10;
// Above this global zoom the readout gives picture 2's point in tenths of a pixel.
constexpr int kTenthsAboveZoom = 400;
// Turning starts once the pointer is this far from the pivot: nearer, its direction jumps.
constexpr double kTurnStartDistance = 8;

// The pixel of a picture under a point, or a dash outside it.
QString pixelText(const std::optional<Overlay::Point> &at, int width, int height)
{
    if (!at)
        return QStringLiteral("\u2013");
    const double x = std::floor(at->x), y = std::floor(at->y);
    if (!(x >= 0 && y >= 0 && x < width && y < height))
        return QStringLiteral("\u2013");
    return QStringLiteral("%1, %2").arg(qint64(x)).arg(qint64(y));
}

// A point of a picture in tenths of its pixels: the pixel and the tenth within it, or a
// dash outside the picture. German decimal commas, so the two numbers are kept apart by
// a semicolon.
QString tenthsText(const std::optional<Overlay::Point> &at, int width, int height)
{
    if (!at || !(at->x >= 0 && at->y >= 0 && at->x < width && at->y < height))
        return QStringLiteral("\u2013");
    QLocale german(QLocale::German, QLocale::Germany);
    german.setNumberOptions(QLocale::OmitGroupSeparator);
    const auto tenths = [&](double v) { return german.toString(std::floor(v * 10) / 10, 'f', 1); };
    return QStringLiteral("%1; %2").arg(tenths(at->x), tenths(at->y));
}

double directionDegrees(QPointF from, QPointF to)
{
    return std::atan2(to.y() - from.y(), to.x() - from.x()) * 180 / std::numbers::pi;
}

} // namespace

CompareView::CompareView(OverlayState &state, UndoHistory &history, QWidget *parent)
    : PaintBox(parent), m_state(state), m_history(history)
{
    m_modeActions = new QActionGroup(this);
    m_modeActions->setObjectName(QStringLiteral("modeActions"));
    int key = Qt::Key_1;
    for (const ModeEntry &m : kModes) {
        QAction *a = m_modeActions->addAction(m.caption);
        a->setObjectName(QLatin1String(m.name));
        a->setCheckable(true);
        a->setShortcut(QKeySequence(key++));
        // The digits are for the view only: in a number field they are typed.
        a->setShortcutContext(Qt::WidgetShortcut);
        a->setData(int(m.mode));
        addAction(a);
    }
    connect(m_modeActions, &QActionGroup::triggered, this, [this](QAction *a) {
        guarded([&] { m_state.setMode(Overlay::CompareMode(a->data().toInt())); });
    });

    createCommands();

    setFocusPolicy(Qt::ClickFocus);
    setMouseTracking(true);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    connect(&m_state, &OverlayState::changed, this,
            [this](OverlayState::Changes what) { stateChanged(what); });
    stateChanged(OverlayState::ModeChanged | OverlayState::MirrorChanged);
    showPointer({-1, -1});
}

void CompareView::setPictures(const Picture *picture1, const Picture *picture2, QImage *composite)
{
    m_picture1 = picture1;
    m_picture2 = picture2;
    m_composite = composite;
}

void CompareView::createCommands()
{
    auto command = [this](const char *name, const QString &text, QList<QKeySequence> keys,
                          auto run) {
        auto *a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        a->setShortcuts(keys);
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
        connect(a, &QAction::triggered, this, [run] { guarded(run); });
        return a;
    };
    // Fitting shows the whole of picture 1; within that, the point under the pointer (or
    // the view's middle) stays where it is. A fit already shown stays as it is.
    fitAction =
        command("fitAction", QStringLiteral("Einpassen"), {QKeySequence(Qt::CTRL | Qt::Key_0)},
                [this] { m_state.fit(zoomAnchor()); });
    // 100 % looks closer at what the user points at: that point stays where it is.
    actualSizeAction = command("actualSizeAction", QStringLiteral("Zoom 100 %"),
                               {QKeySequence(Qt::CTRL | Qt::Key_1)},
                               [this] { m_state.zoomTo(zoomAnchor(), 100); });
    resetAction = command("resetAction", QStringLiteral("Bild 2 zurücksetzen"),
                          {QKeySequence(Qt::CTRL | Qt::Key_R)},
                          [this] { m_history.step([this] { m_state.resetPicture2(); }); });
    undoAction = command("undoAction", QStringLiteral("Rückgängig"),
                         {QKeySequence(Qt::CTRL | Qt::Key_Z)}, [this] { m_history.undo(); });
    redoAction = command(
        "redoAction", QStringLiteral("Wiederholen"),
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)},
        [this] { m_history.redo(); });
    // Quarter turns about picture 2's centre, each one step.
    turnLeftAction = command("turnLeftAction", QStringLiteral("Bild 2 um 90° nach links drehen"),
                             {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Left)},
                             [this] { m_history.step([this] { m_state.turnQuarters(1); }); });
    turnRightAction = command("turnRightAction", QStringLiteral("Bild 2 um 90° nach rechts drehen"),
                              {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Right)},
                              [this] { m_history.step([this] { m_state.turnQuarters(-1); }); });
    mirrorHorizontallyAction = command(
        "mirrorHorizontallyAction", QStringLiteral("Horizontal (links und rechts tauschen)"), {},
        [this] { m_history.step([this] { m_state.mirror(Qt::Horizontal); }); });
    mirrorVerticallyAction =
        command("mirrorVerticallyAction", QStringLiteral("Vertikal (oben und unten tauschen)"), {},
                [this] { m_history.step([this] { m_state.mirror(Qt::Vertical); }); });
    for (QAction *a : {mirrorHorizontallyAction, mirrorVerticallyAction})
        a->setCheckable(true);
    auto *mirrorMenu = new QMenu(QStringLiteral("Bild 2 spiegeln"), this);
    mirrorMenu->setObjectName(QStringLiteral("mirrorMenu"));
    mirrorMenu->addActions({mirrorHorizontallyAction, mirrorVerticallyAction});
    m_menuActions = {fitAction,      actualSizeAction, resetAction,
                     turnLeftAction, turnRightAction,  mirrorMenu->menuAction()};
}

QList<QAction *> CompareView::commands() const
{
    return {fitAction,
            actualSizeAction,
            resetAction,
            undoAction,
            redoAction,
            turnLeftAction,
            turnRightAction,
            mirrorHorizontallyAction,
            mirrorVerticallyAction};
}

void CompareView::stateChanged(OverlayState::Changes what)
{
    if (what & OverlayState::MirrorChanged) {
        // A checkable action toggles its check before it runs: the state's word is final.
        mirrorHorizontallyAction->setChecked(m_state.parameters().mirrorX);
        mirrorVerticallyAction->setChecked(m_state.parameters().mirrorY);
    }
    if (what & OverlayState::ModeChanged) {
        for (QAction *a : m_modeActions->actions())
            if (a->data().toInt() == int(m_state.mode()))
                a->setChecked(true);
        if (m_drag.gesture == Gesture::None)
            setCursor(Qt::ArrowCursor);
    }
    // An error of the drawing ends this drawing only, not the change that asked for it.
    if (what & OverlayState::kViewChanges)
        guarded([this] { render(); });
    // The pixels under the pointer change with the view also when the pointer stays.
    guarded([this] { showPointer(m_pointer.value_or(QPointF(-1, -1))); });
}

QPointF CompareView::zoomAnchor() const
{
    if (m_pointer && rect().contains(m_pointer->toPoint()))
        return scenePoint(*m_pointer);
    return scenePoint({width() / 2.0, height() / 2.0});
}

void CompareView::render()
{
    if (!m_composite)
        return;
    ++m_renderCount;
    // A global zoom of exactly 0 (typed) becomes 1; the change draws the view once more
    // before this drawing goes on.
    if (m_state.value(OverlayState::Value::Zoom) == 0)
        m_state.setValue(OverlayState::Value::Zoom, 1);
    if (const Status composed = compose(); !composed)
        showMessage(composed.error(), MessageKind::Error);
}

Status CompareView::compose()
{
    const Overlay::Params &p = m_state.params();
    const Overlay::Geometry &g = m_state.geometry();
    Overlay::CompareView view;
    view.mode = m_state.mode();
    view.splitFraction = m_state.splitFraction();
    view.marks = true;
    view.lensInside = m_lensInside;
    view.lensX = m_lensAt.x();
    view.lensY = m_lensAt.y();
    const bool hide = m_state.picture2Hidden() || m_spaceHeld;
    std::optional<Overlay::Geometry> lens;
    if (view.mode == Overlay::CompareMode::Lens && m_lensInside &&
        m_state.lensMagnification() > 1) {
        lens = Overlay::compute(
            Overlay::lensParams(p, m_lensAt.x(), m_lensAt.y(), m_state.lensMagnification()));
        view.lens = &*lens;
    }
    prepareLevels(lens ? *lens : g, hide);
    // A new view stops the measurement under way before the drawing, not after it.
    emit drawn(p, g);
    if (Status composed = Overlay::render(*m_composite, g, *m_picture1, *m_picture2, hide, view);
        !composed)
        return composed;

    // The composite onto the paint surface, unscaled; what does not fit is cut off.
    if (!canvas().isNull() && !m_composite->isNull()) {
        QPainter painter(&canvas());
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, 0, *m_composite);
    }
    update();
    return {};
}

void CompareView::prepareLevels(const Overlay::Geometry &g, bool hidePicture2)
{
    // Picture 2's levels are made once, off this thread; until then it is drawn from its
    // own pixels. A view that would take a level is drawn again once they are made.
    if (hidePicture2 || levelFor(g.W2, g.H2, m_picture2->width(), m_picture2->height()) == 0) {
        m_picture2->prepareLevels();
        return;
    }
    // The call comes on this thread, through its event loop: the view may be gone by then.
    m_picture2->prepareLevels([view = QPointer<CompareView>(this)] {
        if (view)
            guarded([&] { view->render(); });
    });
}

void CompareView::setMeasureText(const QString &text, const QString &details)
{
    if (text == m_measureText && details == m_measureDetails)
        return;
    m_measureText = text;
    m_measureDetails = details;
    emit readoutChanged();
}

void CompareView::showPointer(QPointF at)
{
    QString line = QStringLiteral("Bild 1: \u2013   Bild 2: \u2013");
    if (m_picture1 && at.x() >= 0 && at.y() >= 0 && at.x() < width() && at.y() < height()) {
        const Overlay::Params &p = m_state.params();
        const Overlay::Geometry &g = m_state.geometry();
        // The pixel whose centre is nearest: sample at the middle of the screen pixel.
        const QPointF scene = scenePoint(at);
        const double x = std::floor(scene.x()) + 0.5, y = std::floor(scene.y()) + 0.5;
        // Above 400 % a screen pixel is a fraction of picture 2's: its point in tenths.
        const auto picture2Text = p.Z > kTenthsAboveZoom ? tenthsText : pixelText;
        line = QStringLiteral("Bild 1: %1   Bild 2: %2")
                   .arg(pixelText(Overlay::pointOfPicture1(g, p, x, y), m_picture1->width(),
                                  m_picture1->height()),
                        picture2Text(Overlay::pointOfPicture2(g, p, x, y), m_picture2->width(),
                                     m_picture2->height()));
    }
    if (line == m_pointerText)
        return;
    m_pointerText = line;
    emit readoutChanged();
}

int CompareView::dividerX() const
{
    return Overlay::dividerColumn(m_state.splitFraction(), width());
}

bool CompareView::hasDivider() const
{
    return m_state.mode() == Overlay::CompareMode::Split ||
           m_state.mode() == Overlay::CompareMode::SideBySide;
}

QPointF CompareView::scenePoint(QPointF at) const
{
    if (m_state.mode() != Overlay::CompareMode::SideBySide)
        return at;
    return {Overlay::sceneX(at.x(), dividerX()), at.y()};
}

std::optional<QPoint> CompareView::ghostAt() const
{
    if (m_state.mode() != Overlay::CompareMode::SideBySide || !m_pointer)
        return std::nullopt;
    const int divider = dividerX();
    if (divider <= 0 || divider >= width())
        return std::nullopt; // one pane only
    const QPoint at(int(std::floor(Overlay::otherPaneX(std::floor(m_pointer->x()), divider))),
                    int(std::floor(m_pointer->y())));
    return at;
}

void CompareView::paintEvent(QPaintEvent *event)
{
    PaintBox::paintEvent(event);
    const std::optional<QPoint> ghost = ghostAt();
    if (!ghost)
        return;
    // A black cross in a white border, seen on any picture; kept within its own pane.
    QPainter painter(this);
    const int divider = dividerX();
    painter.setClipRect(ghost->x() < divider ? QRect(0, 0, divider, height())
                                             : QRect(divider + 1, 0, width(), height()));
    const QPoint c = *ghost;
    painter.fillRect(c.x() - kGhostArm - 1, c.y() - 1, 2 * kGhostArm + 3, 3, Qt::white);
    painter.fillRect(c.x() - 1, c.y() - kGhostArm - 1, 3, 2 * kGhostArm + 3, Qt::white);
    painter.fillRect(c.x() - kGhostArm, c.y(), 2 * kGhostArm + 1, 1, Qt::black);
    painter.fillRect(c.x(), c.y() - kGhostArm, 1, 2 * kGhostArm + 1, Qt::black);
}

void CompareView::followPointer(std::optional<QPointF> at)
{
    const std::optional<QPoint> before = ghostAt();
    m_pointer = at;
    const std::optional<QPoint> after = ghostAt();
    const auto area = [](QPoint c) {
        return QRect(c.x() - kGhostArm - 1, c.y() - kGhostArm - 1, 2 * kGhostArm + 3,
                     2 * kGhostArm + 3);
    };
    if (before != after) {
        if (before)
            update(area(*before));
        if (after)
            update(area(*after));
    }
}

// --- Gestures ---

void CompareView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_drag.gesture != Gesture::None)
        return;
    guarded([&] {
        setFocus(Qt::MouseFocusReason);
        m_history.checkpoint();
        m_drag = Drag{};
        m_drag.start = event->position();
        m_drag.from = m_state.snapshot();
        const Qt::KeyboardModifiers mods = event->modifiers();
        if (hasDivider() && std::abs(event->position().x() - dividerX()) <= kDividerReach)
            m_drag.gesture = Gesture::Divider;
        else if (mods & Qt::ControlModifier)
            m_drag.gesture = Gesture::Turn;
        else if (mods & Qt::ShiftModifier)
            m_drag.gesture = Gesture::Move2;
        else
            m_drag.gesture = Gesture::Pan;
        setCursor(m_drag.gesture == Gesture::Divider ? Qt::SplitHCursor
                  : m_drag.gesture == Gesture::Pan   ? Qt::ClosedHandCursor
                                                     : Qt::SizeAllCursor);
    });
}

void CompareView::mouseMoveEvent(QMouseEvent *event)
{
    guarded([&] {
        const QPointF at = event->position();
        followPointer(at);
        // The readout after the change this move makes.
        const auto readout = qScopeGuard([&] { showPointer(at); });
        const bool lensMode = m_state.mode() == Overlay::CompareMode::Lens;
        if (lensMode) {
            m_lensInside = true;
            m_lensAt = at.toPoint();
        }
        const QPointF d = at - m_drag.start;
        switch (m_drag.gesture) {
        case Gesture::None:
            if (hasDivider())
                setCursor(std::abs(at.x() - dividerX()) <= kDividerReach ? Qt::SplitHCursor
                                                                         : Qt::ArrowCursor);
            if (lensMode)
                render();
            break;
        case Gesture::Pan:
            m_state.panFrom(m_drag.from, d);
            break;
        case Gesture::Move2:
            m_state.moveFrom(m_drag.from, d);
            break;
        case Gesture::Turn: {
            if (!m_drag.turning) {
                if (std::hypot(d.x(), d.y()) < kTurnStartDistance)
                    return;
                m_drag.turning = true;
                m_drag.startDirection = directionDegrees(m_drag.start, at);
            }
            // The screen's y grows downward: a counter-clockwise turn lowers the direction.
            const double delta =
                std::remainder(m_drag.startDirection - directionDegrees(m_drag.start, at), 360.0);
            // About the middle of the pixel where the drag began: that pixel stays.
            const QPointF pivot = scenePoint(m_drag.start);
            m_state.turnFrom(m_drag.from,
                             {std::floor(pivot.x()) + 0.5, std::floor(pivot.y()) + 0.5},
                             m_drag.from.parameters.angle + Extended(delta));
            break;
        }
        case Gesture::Divider:
            m_state.setSplitFraction(qBound(0.0, at.x() / qMax(1, width()), 1.0));
            break;
        }
    });
}

void CompareView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_drag.gesture == Gesture::None)
        return;
    m_drag.gesture = Gesture::None;
    setCursor(Qt::ArrowCursor);
    guarded([&] { m_history.checkpoint(); });
}

void CompareView::wheelEvent(QWheelEvent *event)
{
    m_wheelRemainder += event->angleDelta().y();
    const int notches = m_wheelRemainder / 120;
    m_wheelRemainder -= notches * 120;
    if (notches == 0)
        return;
    guarded([&] {
        // The view's zoom is no undo step; in the lens mode the wheel with Ctrl magnifies
        // the lens instead.
        if (m_state.mode() == Overlay::CompareMode::Lens &&
            (event->modifiers() & Qt::ControlModifier))
            m_state.stepLensMagnification(notches);
        else
            m_state.zoomAbout(scenePoint(event->position()), notches);
    });
}

void CompareView::keyPressEvent(QKeyEvent *event)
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
        if (!event->isAutoRepeat() && !m_spaceHeld) {
            m_spaceHeld = true;
            guarded([this] { render(); });
        }
        return;
    default:
        PaintBox::keyPressEvent(event);
        return;
    }
    guarded([&] {
        // A key held down is one step: it ends where the key is let go.
        if (!event->isAutoRepeat()) {
            m_history.checkpoint();
            m_arrowBurst = true;
        }
        m_state.moveBy(dx, dy);
    });
}

void CompareView::keyReleaseEvent(QKeyEvent *event)
{
    if (event->isAutoRepeat()) {
        PaintBox::keyReleaseEvent(event);
        return;
    }
    if (event->key() == Qt::Key_Space) {
        if (m_spaceHeld) {
            m_spaceHeld = false;
            guarded([this] { render(); });
        }
        return;
    }
    if (m_arrowBurst && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right ||
                         event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
        m_arrowBurst = false;
        guarded([this] { m_history.checkpoint(); });
        return;
    }
    PaintBox::keyReleaseEvent(event);
}

void CompareView::contextMenuEvent(QContextMenuEvent *event)
{
    guarded([&] {
        QMenu menu(this);
        menu.setObjectName(QStringLiteral("viewMenu"));
        menu.addActions(m_modeActions->actions());
        menu.addSeparator();
        menu.addActions(m_menuActions);
        menu.addSeparator();
        m_history.checkpoint();
        undoAction->setEnabled(m_history.canUndo());
        redoAction->setEnabled(m_history.canRedo());
        menu.addAction(undoAction);
        menu.addAction(redoAction);
        menu.exec(event->globalPos());
        undoAction->setEnabled(true);
        redoAction->setEnabled(true);
    });
}

void CompareView::leaveEvent(QEvent *)
{
    guarded([this] {
        followPointer(std::nullopt);
        showPointer({-1, -1});
        if (m_lensInside) {
            m_lensInside = false;
            if (m_state.mode() == Overlay::CompareMode::Lens)
                render();
        }
    });
}

void CompareView::focusOutEvent(QFocusEvent *event)
{
    PaintBox::focusOutEvent(event);
    // A space released elsewhere never reaches the view.
    if (m_spaceHeld) {
        m_spaceHeld = false;
        guarded([this] { render(); });
    }
}

bool CompareView::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip && m_state.mode() == Overlay::CompareMode::Lens &&
        m_lensInside) {
        guarded([this] { showToolTipBesideLens(); });
        return true;
    }
    return PaintBox::event(event);
}

void CompareView::showToolTipBesideLens()
{
    // Shown first, then moved where it covers nothing of the lens: below it when the screen
    // has room there, above it otherwise, as far left as the lens begins.
    const int reach = Overlay::kLensRadius + 1;
    const QRect lens(mapToGlobal(m_lensAt - QPoint(reach, reach)), QSize(2 * reach, 2 * reach));
    QToolTip::showText(lens.bottomLeft(), toolTip(), this);
    QWidget *tip = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel") && w->isVisible())
            tip = w;
    if (!tip)
        return;
    constexpr int kGap = 4;
    const QScreen *screen = this->screen();
    const QRect room = screen ? screen->availableGeometry() : QRect(lens.topLeft(), QSize(1, 1));
    QPoint at(
        std::clamp(lens.left(), room.left(), std::max(room.left(), room.right() - tip->width())),
        lens.bottom() + kGap);
    if (at.y() + tip->height() > room.bottom() && lens.top() - kGap - tip->height() >= room.top())
        at.setY(lens.top() - kGap - tip->height());
    tip->move(at);
}

void CompareView::resizeEvent(QResizeEvent *event)
{
    PaintBox::resizeEvent(event);
    guarded([this] { m_state.setViewSize(size()); });
}
