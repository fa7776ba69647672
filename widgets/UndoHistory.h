// Undo and redo of picture 2's placement and the transparency, over the window's state (the
// global zoom and the scroll position are the view, not steps): a step is whatever changed
// between two checkpoints, set where a gesture, a typed edit or a command begins
// and ends. A number field with the focus finishes its edit before a checkpoint, as if it
// lost the focus.
#pragma once

#include "OverlayState.h"
#include "ParameterHistory.h"

class QWidget;

class UndoHistory {
public:
    UndoHistory(OverlayState &state, QWidget *window) : m_state(state), m_window(window) {}

    // Forgets every step: the values now are where undoing ends.
    void reset();
    void checkpoint();
    void undo();
    void redo();
    bool canUndo() const { return m_history.canUndo(); }
    bool canRedo() const { return m_history.canRedo(); }

    // Runs `change` as one step of its own.
    template <class Change> void step(Change change)
    {
        checkpoint();
        change();
        checkpoint();
    }

private:
    OverlayState &m_state;
    QWidget *m_window;
    ParameterHistory m_history;
};
