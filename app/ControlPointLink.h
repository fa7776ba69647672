// The main window's side of the control-point dialog: its five alignment controls, the
// seven parameter controls to put back, and its two pictures.
#pragma once

#include "OverlayControls.h"

#include <array>

class TMainForm;

class ControlPointLink : public OverlayControls {
public:
    explicit ControlPointLink(TMainForm &form) : m_form(form) {}

    ControlPoints::Values values() const override;
    void apply(const ControlPoints::Values &values) override;
    ControlPoints::Rules rules() const override;
    void snapshot() override;
    void restore() override;
    const Picture *picture1() const override;
    const Picture *picture2() const override;

private:
    TMainForm &m_form;
    std::array<Extended, 7> m_saved{};
};
