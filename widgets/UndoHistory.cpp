#include "UndoHistory.h"

#include "SpinEdit.h"

#include <QWidget>

namespace {

// A number field with the focus finishes its edit first, as if it lost the focus.
void finishFocusedEdit(QWidget *window)
{
    for (QWidget *w = window->focusWidget(); w && w != window; w = w->parentWidget()) {
        if (auto *edit = qobject_cast<SpinEdit *>(w)) {
            edit->finishEditing();
            return;
        }
    }
}

} // namespace

void UndoHistory::reset()
{
    m_history.reset(m_state.undoValues());
}

void UndoHistory::checkpoint()
{
    finishFocusedEdit(m_window);
    m_history.checkpoint(m_state.undoValues());
}

void UndoHistory::undo()
{
    finishFocusedEdit(m_window);
    if (const auto state = m_history.undo(m_state.undoValues()))
        m_state.setUndoValues(*state);
}

void UndoHistory::redo()
{
    finishFocusedEdit(m_window);
    if (const auto state = m_history.redo(m_state.undoValues()))
        m_state.setUndoValues(*state);
}
