// The view that compares the two pictures: draws them as the window's state says, in its
// compare mode, and turns the user's gestures into intents on the state. A drag pans the
// view, with Shift it moves picture 2, with Ctrl it turns picture 2 about the point where
// it began; the wheel zooms about the pointer; the arrow keys move picture 2; a held space
// hides it; keys 1 to 6 choose the compare mode; in the split and side-by-side modes the
// divider can be dragged, in the lens mode the lens follows the pointer and the wheel with
// Ctrl chooses its magnification. Side by side, every gesture works in either pane on the
// scene point under the pointer, and a ghost of the pointer shows in the other pane. Every
// change of the state is drawn at once and completely. The readout has two lines, each
// with its own writer: the pixels under the pointer (the view's, anew with every change of
// the state) and the misalignment (set from outside).
#pragma once

#include "OverlayState.h"
#include "PaintBox.h"
#include "Picture.h"
#include "Result.h"

#include <QList>

#include <optional>

class QAction;
class QActionGroup;
class UndoHistory;

class CompareView : public PaintBox {
    Q_OBJECT
public:
    CompareView(OverlayState &state, UndoHistory &history, QWidget *parent = nullptr);

    // The pictures to draw and the composite to draw into, borrowed for the view's life.
    void setPictures(const Picture *picture1, const Picture *picture2, QImage *composite);

    // One checkable action a compare mode, in the order of the mode box; keys 1 to 6 in
    // the view.
    QActionGroup *modeActions() const { return m_modeActions; }
    // The view's commands, with their shortcuts, which work anywhere in the window; also
    // in the context menu.
    QAction *fitAction;        // Ctrl+0
    QAction *actualSizeAction; // Ctrl+1, about the pointer
    QAction *resetAction;      // Ctrl+R, "Bild 2 zurücksetzen"
    QAction *undoAction;       // Ctrl+Z
    QAction *redoAction;       // Ctrl+Shift+Z, Ctrl+Y
    QAction *turnLeftAction;   // Ctrl+Shift+Left, a quarter counter-clockwise
    QAction *turnRightAction;  // Ctrl+Shift+Right, a quarter clockwise
    QAction *mirrorHorizontallyAction; // checkable: left and right of picture 2 exchanged
    QAction *mirrorVerticallyAction;   // checkable: top and bottom exchanged
    QList<QAction *> commands() const;
    // A further command of the window in the context menu, after the view's own.
    void addMenuAction(QAction *action) { m_menuActions.append(action); }

    // Composes the view into the composite and shows it; a failure is told.
    void render();
    int renderCount() const { return m_renderCount; }

    QString pointerText() const { return m_pointerText; }
    QString measureText() const { return m_measureText; }
    // The misalignment's line, and its figure in words for the readout's tooltip.
    void setMeasureText(const QString &text, const QString &details = {});
    QString measureDetails() const { return m_measureDetails; }

signals:
    // Either line of the readout changed.
    void readoutChanged();
    // A new view was drawn from these parameters and their geometry.
    void drawn(const Overlay::Params &params, const Overlay::Geometry &geometry);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void stateChanged(OverlayState::Changes what);
    Status compose();
    // Starts picture 2's reduced levels and asks for a new view once they are made.
    void prepareLevels(const Overlay::Geometry &g, bool hidePicture2);
    void createCommands();
    void showPointer(QPointF at);
    int dividerX() const;
    // Where a zoom by key keeps its point: under the pointer, or the view's middle when the
    // pointer is elsewhere.
    QPointF zoomAnchor() const;
    // The tooltip beside the lens, not over it.
    void showToolTipBesideLens();
    bool hasDivider() const;
    // The point of the scene under view point `at`: side by side, a point of the right pane
    // stands for the same point of the left one.
    QPointF scenePoint(QPointF at) const;
    // Side by side, where the pointer's ghost shows in the other pane.
    std::optional<QPoint> ghostAt() const;
    // The pointer over the view, or none when it has left.
    void followPointer(std::optional<QPointF> at);

    OverlayState &m_state;
    UndoHistory &m_history;
    const Picture *m_picture1 = nullptr, *m_picture2 = nullptr;
    QImage *m_composite = nullptr;
    QActionGroup *m_modeActions;
    QList<QAction *> m_menuActions;
    int m_renderCount = 0;

    enum class Gesture { None, Pan, Move2, Turn, Divider };
    struct Drag {
        Gesture gesture = Gesture::None;
        QPointF start;
        OverlayState::Snapshot from;
        bool turning = false; // the pointer has left the pivot far enough to give a direction
        double startDirection = 0;
    } m_drag;
    int m_wheelRemainder = 0;
    bool m_arrowBurst = false;
    bool m_spaceHeld = false;
    bool m_lensInside = false;
    QPoint m_lensAt;
    // Where the pointer was last seen over the view.
    std::optional<QPointF> m_pointer;
    QString m_pointerText, m_measureText, m_measureDetails;
};
