#include "ControlPointLink.h"

#include "ControlPointDialog.h"
#include "HandlerGuard.h"
#include "MainUnit.h"

ControlPoints::Rules ControlPointLink::rules() const
{
    return ControlPoints::mainWindowRules();
}

void TMainForm::PasspunkteBtnClick(QObject *)
{
    if (!PasspunkteDialog) {
        PasspunkteDialog = new ControlPointDialog(this);
        PasspunkteDialog->takeControls(std::make_unique<ControlPointLink>(*state, di, di0));
        // What the dialog writes into the state, from its opening to its closing, is one
        // undo step.
        const auto checkpoint = [this] { guarded([this] { history.checkpoint(); }); };
        connect(PasspunkteDialog, &ControlPointDialog::started, this, checkpoint);
        connect(PasspunkteDialog, &ControlPointDialog::finished, this, checkpoint);
    }
    PasspunkteDialog->start();
}
