// The road of a picture file through the program, for the fuzzer and for the kept cases
// that once broke it: a loaded record is checked, drawn with DrawDib onto a view, a
// printer page and a low-colour desktop, and rendered as picture 2 over a blank picture 1.
#pragma once

#include "Pixlane.h"

#include <QStringList>

namespace LoadDrawRender {

// Checks `loaded` as the loader returned it, draws and renders it, then releases it.
// Returns what went wrong: a record that breaks its invariants, memory, devices or
// graphics objects left behind, a message box. Errors that the renderer raises for
// degenerate transforms are no fault.
QStringList exercise(dib &loaded);

} // namespace LoadDrawRender
