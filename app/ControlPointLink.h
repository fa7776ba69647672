// What the control-point dialog reaches of the main window: the placement of picture 2 in
// the window's state, the seven parameters to put back, and the two pictures. The blank
// picture that stands in until a file is loaded is no picture to place points on.
#pragma once

#include "OverlayControls.h"
#include "OverlayState.h"
#include "PictureSource.h"

class ControlPointLink : public OverlayControls {
public:
    ControlPointLink(OverlayState &state, const Picture &picture1, const PictureSource &source1,
                     const Picture &picture2, const PictureSource &source2)
        : m_state(state), m_picture1(picture1), m_picture2(picture2), m_source1(source1),
          m_source2(source2)
    {
    }

    ControlPoints::Values values() const override { return m_state.placement(); }
    void apply(const ControlPoints::Values &values) override { m_state.setPlacement(values); }
    ControlPoints::Rules rules() const override { return ControlPoints::mainWindowRules(); }
    void snapshot() override { m_saved = m_state.parameters(); }
    void restore() override { m_state.setParameters(m_saved); }
    const Picture *picture1() const override { return m_source1.loaded() ? &m_picture1 : nullptr; }
    const Picture *picture2() const override { return m_source2.loaded() ? &m_picture2 : nullptr; }

private:
    OverlayState &m_state;
    const Picture &m_picture1, &m_picture2;
    const PictureSource &m_source1, &m_source2;
    OverlayState::Parameters m_saved;
};
