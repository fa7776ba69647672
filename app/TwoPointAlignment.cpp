// The two alignment commands of the main window: the user picks two landmarks in picture
// 1 and then in picture 2 with the landmark picking dialog, and the overlay parameters of
// picture 2 that lay its landmarks onto picture 1's are written into the main window's
// spin edits. Each write that changes a spin edit's text re-renders the view through the
// edit's change handler.
#include "AlignmentMath.h"
#include "AssistentFUnit.h"
#include "HandlerGuard.h"
#include "MainUnit.h"
#include "SpinEdit.h"
#include "ViewMath.h"

#include <QScrollArea>

#include <array>
#include <optional>

using AlignmentMath::Landmarks;
using AlignmentMath::Outcome;
using AlignmentMath::Parameter;
using AlignmentMath::Point;

namespace {

const QString kNoHorizontalDistance = QStringLiteral(
    "Die beiden Punkte in Bild 2 liegen senkrecht übereinander. Daraus lässt sich der Zoom "
    "von Bild 2 nicht berechnen. Bitte wählen Sie zwei Punkte, die waagerecht auseinander "
    "liegen.");
const QString kNoVerticalDistance = QStringLiteral(
    "Die beiden Punkte in Bild 2 liegen waagerecht nebeneinander. Daraus lässt sich die "
    "Stauchung Y nicht berechnen. Bitte wählen Sie zwei Punkte, die senkrecht auseinander "
    "liegen.");

// Shows the picking dialog on one picture, at the zoom at which the picture fits its
// scroll box; the two points, or nothing when the dialog was closed before the second.
std::optional<std::array<Point, 2>> pickTwoPoints(const dib &picture)
{
    TAssistentForm *dialog = AssistentForm;
    if (!dialog)
        return std::nullopt;
    dialog->mode = 0;
    dialog->di = picture; // a copy by value: the dialog reads the owner's pixels
    dialog->zoomed->setValue(ViewMath::fitZoom(dialog->ScrollBox1->width(),
                                               dialog->ScrollBox1->height(), DibWidth(picture),
                                               DibHeight(picture)));
    dialog->exec();
    if (dialog->mode != 2)
        return std::nullopt;
    return std::array<Point, 2>{dialog->poi1, dialog->poi2};
}

// A1 and A2 in picture 1, then B1 and B2 in picture 2; nothing when either showing ended
// without two points.
std::optional<Landmarks> pickLandmarks(const TMainForm &form)
{
    const auto a = pickTwoPoints(form.di);
    if (!a)
        return std::nullopt;
    const auto b = pickTwoPoints(form.di0);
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

} // namespace

void TMainForm::OverlapBtnClick(QObject *)
{
    const std::optional<Landmarks> marks = pickLandmarks(*this);
    if (!marks)
        return;
    AlignmentMath::alignWithRotation(*marks, DibHeight(di0), storeInto(*this));
}

void TMainForm::OverLapBtn2Click(QObject *)
{
    const std::optional<Landmarks> marks = pickLandmarks(*this);
    if (!marks)
        return;
    switch (AlignmentMath::alignWithoutRotation(*marks, storeInto(*this))) {
    case Outcome::NoHorizontalDistance:
        showErrorBox(kNoHorizontalDistance);
        break;
    case Outcome::NoVerticalDistance:
        showErrorBox(kNoVerticalDistance);
        break;
    case Outcome::Done:
    case Outcome::SamePoints:
        break;
    }
}
