#include "ControlPointLink.h"

#include "HandlerGuard.h"

#include "ControlPointDialog.h"
#include "MainUnit.h"
#include "SpinEdit.h"

namespace {

std::array<SpinEdit *, 7> parameterEdits(TMainForm &form)
{
    return {form.zoomed,  form.Zoomed2, form.TransEd, form.StauchYEd,
            form.XmoveEd, form.YMoveEd, form.WinkelEd};
}

} // namespace

ControlPoints::Values ControlPointLink::values() const
{
    return {m_form.Zoomed2->value(), m_form.StauchYEd->value(), m_form.WinkelEd->value(),
            m_form.XmoveEd->value(), m_form.YMoveEd->value()};
}

void ControlPointLink::apply(const ControlPoints::Values &v)
{
    // Only what changes is written: each write renders the view again.
    const std::pair<SpinEdit *, Extended> writes[] = {{m_form.Zoomed2, v.zoom2},
                                                      {m_form.StauchYEd, v.compression},
                                                      {m_form.WinkelEd, v.angle},
                                                      {m_form.XmoveEd, v.xMove},
                                                      {m_form.YMoveEd, v.yMove}};
    for (const auto &[edit, value] : writes)
        if (edit->value() != value)
            edit->setValue(value);
}

ControlPoints::Rules ControlPointLink::rules() const
{
    return {m_form.Zoomed2->rules(), m_form.StauchYEd->rules(), m_form.WinkelEd->rules(),
            m_form.XmoveEd->rules(), m_form.YMoveEd->rules()};
}

void ControlPointLink::snapshot()
{
    const auto edits = parameterEdits(m_form);
    for (std::size_t i = 0; i < edits.size(); ++i)
        m_saved[i] = edits[i]->value();
}

void ControlPointLink::restore()
{
    const auto edits = parameterEdits(m_form);
    for (std::size_t i = 0; i < edits.size(); ++i)
        if (edits[i]->value() != m_saved[i])
            edits[i]->setValue(m_saved[i]);
}

const Picture *ControlPointLink::picture1() const
{
    return &m_form.di;
}

const Picture *ControlPointLink::picture2() const
{
    return &m_form.di0;
}

void TMainForm::PasspunkteBtnClick(QObject *)
{
    if (!PasspunkteDialog) {
        PasspunkteDialog = new ControlPointDialog(this);
        PasspunkteDialog->takeControls(std::make_unique<ControlPointLink>(*this));
        // What the dialog writes into the controls, from its opening to its closing, is
        // one undo step.
        connectHandler(PasspunkteDialog, &ControlPointDialog::started, this,
                       &TMainForm::parameterEditFinished);
        connectHandler(PasspunkteDialog, &ControlPointDialog::finished, this,
                       &TMainForm::parameterEditFinished);
    }
    PasspunkteDialog->start();
}
