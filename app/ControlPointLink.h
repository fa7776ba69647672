// What the control-point dialog reaches of the main window: the placement of picture 2 in
// the window's state, the seven parameters to put back, and the two pictures.
#pragma once

#include "OverlayControls.h"
#include "OverlayState.h"

class ControlPointLink : public OverlayControls {
public:
    ControlPointLink(OverlayState &state, const Picture &picture1, const Picture &picture2)
        : m_state(state), m_picture1(picture1), m_picture2(picture2)
    {
    }

    ControlPoints::Values values() const override { return m_state.placement(); }
    void apply(const ControlPoints::Values &values) override { m_state.setPlacement(values); }
    ControlPoints::Rules rules() const override { return ControlPoints::mainWindowRules(); }
    void snapshot() override { m_saved = m_state.parameters(); }
    void restore() override { m_state.setParameters(m_saved); }
    const Picture *picture1() const override { return &m_picture1; }
    const Picture *picture2() const override { return &m_picture2; }

private:
    OverlayState &m_state;
    const Picture &m_picture1, &m_picture2;
    OverlayState::Parameters m_saved;
};
