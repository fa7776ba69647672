// What the control-point dialog needs of the main window: the overlay values of picture 2
// as its controls hold them, a way to write them, and the two pictures.
#pragma once

#include "ControlPoints.h"
#include "Picture.h"

class OverlayControls {
public:
    virtual ~OverlayControls() = default;

    // Zoom of picture 2, compression, angle and shift as the controls show them now.
    virtual ControlPoints::Values values() const = 0;
    // Writes the values into the controls; the view follows.
    virtual void apply(const ControlPoints::Values &values) = 0;
    // The value rules of the controls that apply() writes.
    virtual ControlPoints::Rules rules() const = 0;
    // Remembers the seven parameter controls (global zoom, zoom of picture 2, transparency,
    // compression, shifts, angle), and puts them back as remembered.
    virtual void snapshot() = 0;
    virtual void restore() = 0;
    // The pictures, borrowed: valid until the main window loads another one, which it
    // tells the dialog (ControlPointDialog::pictureReplaced). Null while there is none.
    virtual const Picture *picture1() const = 0;
    virtual const Picture *picture2() const = 0;
};
