// The two alignment commands of the main window: the user picks two landmarks in picture
// 1 and then in picture 2 with the landmark picker, and the overlay parameters of picture
// 2 that lay its landmarks onto picture 1's are written into the main window's spin
// edits. Each write that changes a spin edit's text re-renders the view through the
// edit's change handler.
#include "AlignmentMath.h"
#include "AssistentFUnit.h"
#include "MainUnit.h"
#include "Messages.h"
#include "SpinEdit.h"

#include <optional>

using AlignmentMath::Landmarks;
using AlignmentMath::Parameter;

namespace {

// A1 and A2 in picture 1, then B1 and B2 in picture 2; nothing when either picking ended
// without two points.
std::optional<Landmarks> pickLandmarks(LandmarkPicker &picker, const TMainForm &form)
{
    const auto a = picker.pickTwoPoints(form.di);
    if (!a)
        return std::nullopt;
    const auto b = picker.pickTwoPoints(form.di0);
    if (!b)
        return std::nullopt;
    return Landmarks{(*a)[0], (*a)[1], (*b)[0], (*b)[1]};
}

SpinEdit *editOf(TMainForm &form, Parameter parameter)
{
    switch (parameter) {
    case Parameter::Zoom2:
        return form.Zoomed2;
    case Parameter::Angle:
        return form.WinkelEd;
    case Parameter::XMove:
        return form.XmoveEd;
    case Parameter::YMove:
        return form.YMoveEd;
    case Parameter::Compression:
        return form.StauchYEd;
    }
    return nullptr;
}

// Writes into the main window's spin edit and reads the value back as the edit keeps it.
AlignmentMath::Store storeInto(TMainForm &form)
{
    return [&form](Parameter parameter, Extended value) {
        SpinEdit *edit = editOf(form, parameter);
        edit->setValue(value);
        return edit->value();
    };
}

// Whether to go on with landmarks that give a doubtful result: asked, with what is wrong
// and what to do; plausible landmarks go on without a question.
bool acceptDoubts(const TMainForm &form, const Landmarks &marks, AlignmentMath::Command command)
{
    const SpinValue &zoom = form.Zoomed2->rules(), &compression = form.StauchYEd->rules();
    const QString doubts = AlignmentMath::plausibilityWarning(
        marks, command, {zoom.minValue, zoom.maxValue, compression.minValue, compression.maxValue});
    return doubts.isEmpty() || askYesNo(doubts + QStringLiteral("\n\nTrotzdem übernehmen?"));
}

} // namespace

void TMainForm::OverlapBtnClick(QObject *)
{
    if (!AssistentForm)
        return;
    const std::optional<Landmarks> marks = pickLandmarks(*AssistentForm, *this);
    if (!marks || !acceptDoubts(*this, *marks, AlignmentMath::Command::WithRotation))
        return;
    AlignmentMath::alignWithRotation(*marks, di0.height(), storeInto(*this));
}

void TMainForm::OverLapBtn2Click(QObject *)
{
    if (!AssistentForm)
        return;
    const std::optional<Landmarks> marks = pickLandmarks(*AssistentForm, *this);
    if (!marks || !acceptDoubts(*this, *marks, AlignmentMath::Command::WithoutRotation))
        return;
    const Status aligned = AlignmentMath::alignWithoutRotation(*marks, storeInto(*this));
    if (!aligned)
        showMessage(aligned.error(), MessageKind::Error);
}
