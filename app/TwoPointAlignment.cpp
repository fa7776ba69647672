#include "TwoPointAlignment.h"

#include "AssistentFUnit.h"
#include "ControlPoints.h"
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

// Writes into the state at the precision the commands have always placed with (whole
// shifts, two decimals), and reads the value back as the state keeps it.
AlignmentMath::Store storeInto(OverlayState &state)
{
    return [&state](Parameter parameter, Extended value) {
        const OverlayState::Value v = valueOf(parameter);
        state.setValue(v, OverlayState::classicRules(v).held(value));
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

namespace TwoPointAlignment {

void align(OverlayState &state, const Picture &picture1, const Picture &picture2,
           AlignmentMath::Command command)
{
    if (!AssistentForm)
        return;
    const std::optional<Landmarks> marks = pickLandmarks(*AssistentForm, picture1, picture2);
    if (!marks || !acceptDoubts(*marks, command))
        return;
    if (command == AlignmentMath::Command::WithRotation) {
        AlignmentMath::alignWithRotation(*marks, picture2.height(), storeInto(state));
        return;
    }
    const Status aligned = AlignmentMath::alignWithoutRotation(*marks, storeInto(state));
    if (!aligned)
        showMessage(aligned.error(), MessageKind::Error);
}

} // namespace TwoPointAlignment
