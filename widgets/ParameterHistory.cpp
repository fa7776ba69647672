/*
 * The state after the last step is kept apart from two stacks, the states before it and the undone
 * ones. Undo and redo call checkpoint first, so an unfinished change becomes a step, then move one
 * state across.
 */
#include "ParameterHistory.h"

void ParameterHistory::reset(const State &current)
{
    m_committed = current;
    m_undo.clear();
    m_redo.clear();
}

void ParameterHistory::checkpoint(const State &current)
{
    if (current == m_committed)
        return;
    if (m_undo.size() == kMaxSteps)
        m_undo.erase(m_undo.begin());
    m_undo.push_back(m_committed);
    m_redo.clear();
    m_committed = current;
}

std::optional<ParameterHistory::State> ParameterHistory::undo(const State &current)
{
    checkpoint(current);
    if (m_undo.empty())
        return std::nullopt;
    m_redo.push_back(m_committed);
    m_committed = m_undo.back();
    m_undo.pop_back();
    return m_committed;
}

std::optional<ParameterHistory::State> ParameterHistory::redo(const State &current)
{
    // A change made since the last checkpoint empties the redo stack here.
    checkpoint(current);
    if (m_redo.empty())
        return std::nullopt;
    m_undo.push_back(m_committed);
    m_committed = m_redo.back();
    m_redo.pop_back();
    return m_committed;
}
