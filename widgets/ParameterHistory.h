// The undo and redo history of picture 2's placement and the transparency: zoom of picture
// 2, transparency, compression, the two shifts and the angle. A step is
// whatever changed between two checkpoints; the window sets checkpoints where a gesture,
// a typed edit or a command begins and ends.
#pragma once

#include "OverlayState.h"

#include <cstddef>
#include <optional>
#include <vector>

class ParameterHistory {
public:
    using State = OverlayState::UndoValues;

    // The oldest steps are forgotten beyond this many.
    static constexpr std::size_t kMaxSteps = 500;

    // Forgets every step; `current` is where the history starts.
    void reset(const State &current);

    // Ends the step that led to `current`: when it differs from the state after the last
    // step, that state becomes the one to undo to, and what could be redone is dropped.
    void checkpoint(const State &current);

    bool canUndo() const { return !m_undo.empty(); }
    bool canRedo() const { return !m_redo.empty(); }

    // Ends the step under way at `current`, then gives the state to show: the one before
    // the last step, or the one after the last undone step. Nothing when there is none.
    std::optional<State> undo(const State &current);
    std::optional<State> redo(const State &current);

private:
    State m_committed{};
    std::vector<State> m_undo;
    std::vector<State> m_redo;
};
