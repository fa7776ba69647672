// The two alignment commands of the main window: the user picks two landmarks in picture
// 1 and then in picture 2 with the landmark picker, and the values of picture 2 that lay
// its landmarks onto picture 1's are written into the window's state one by one, each
// drawn as it is written.
#include "AlignmentMath.h"
#include "AssistentFUnit.h"
#include "ControlPoints.h"
#include "MainUnit.h"
#include "Messages.h"

#include <optional>

using AlignmentMath::Landmarks;
using AlignmentMath::Parameter;

namespace {

// A1 and A2 in picture 1, then B1 and B2 in picture 2; nothing when either picking ended
// without two points.
std::optional<Landmarks> pickLandmarks(LandmarkPicker &picker, const Picture &picture1,
                                       const Picture &picture2)
{
    const auto a = picker.pickTwoPoints(picture1);
    if (!a)
        return std::nullopt;
    const auto b = picker.pickTwoPoints(picture2);
    if (!b)
        return std::nullopt;
    return Landmarks{(*a)[0], (*a)[1], (*b)[0], (*b)[1]};
}

OverlayState::Value valueOf(Parameter parameter)
{
    switch (parameter) {
    case Parameter::Zoom2:
        return OverlayState::Value::Zoom2;
    case Parameter::Angle:
        return OverlayState::Value::Angle;
    case Parameter::XMove:
        return OverlayState::Value::XMove;
    case Parameter::YMove:
        return OverlayState::Value::YMove;
    case Parameter::Compression:
        break;
    }
    return OverlayState::Value::Compression;
}

// Writes into the state and reads the value back as the state keeps it.
AlignmentMath::Store storeInto(OverlayState &state)
{
    return [&state](Parameter parameter, Extended value) {
        state.setValue(valueOf(parameter), value);
        return state.value(valueOf(parameter));
    };
}

// Whether to go on with landmarks that give a doubtful result: asked, with what is wrong
// and what to do; plausible landmarks go on without a question.
bool acceptDoubts(const Landmarks &marks, AlignmentMath::Command command)
{
    const ControlPoints::Rules rules = ControlPoints::mainWindowRules();
    const QString doubts = AlignmentMath::plausibilityWarning(
        marks, command,
        {rules.zoom2.minValue, rules.zoom2.maxValue, rules.compression.minValue,
         rules.compression.maxValue});
    return doubts.isEmpty() || askYesNo(doubts + QStringLiteral("\n\nTrotzdem übernehmen?"));
}

} // namespace

void TMainForm::OverlapBtnClick(QObject *)
{
    if (!AssistentForm)
        return;
    const std::optional<Landmarks> marks = pickLandmarks(*AssistentForm, di, di0);
    if (!marks || !acceptDoubts(*marks, AlignmentMath::Command::WithRotation))
        return;
    AlignmentMath::alignWithRotation(*marks, di0.height(), storeInto(*state));
}

void TMainForm::OverLapBtn2Click(QObject *)
{
    if (!AssistentForm)
        return;
    const std::optional<Landmarks> marks = pickLandmarks(*AssistentForm, di, di0);
    if (!marks || !acceptDoubts(*marks, AlignmentMath::Command::WithoutRotation))
        return;
    const Status aligned = AlignmentMath::alignWithoutRotation(*marks, storeInto(*state));
    if (!aligned)
        showMessage(aligned.error(), MessageKind::Error);
}
