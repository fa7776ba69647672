// The program's command line: the start pictures to load, two pictures to align without
// a window or to align finely from given values, or a text to print and a code to end with. Reading
// it needs no display and no application object, so that --help, --version, --align and --refine
// work anywhere.
#pragma once

#include "ControlPoints.h"

#include <QString>
#include <QStringList>

namespace CommandLine {

// What the program does after reading its command line.
struct Outcome {
    enum Action { Run, Align, Refine, Exit };
    Action action = Run;
    // Run: the start pictures named, none to two. None means bild1.jpg and bild2.jpg from
    // the working directory. Align: the two pictures, picture 1 first.
    QStringList files;
    // Align: the model of the overlay, with rotation unless told otherwise; or, with
    // chooseModel, the one that fits best.
    ControlPoints::Model model = ControlPoints::Model::Rotation;
    bool chooseModel = false;
    // Refine: the values to start from, as the controls hold them.
    ControlPoints::Values start;
    // Exit: the text to print, ending in a newline; to standard output when exitCode is 0,
    // to standard error otherwise.
    QString text;
    int exitCode = 0;
};

// The exit code of a call the program does not understand.
constexpr int kUsageError = 2;

// The program's version, "1.0", and the line that --version prints, "Zelvano Motivo 1.0".
QString versionNumber();
QString versionText();

// Reads the arguments, the program's name first as in main's argv.
Outcome parse(const QStringList &arguments);

} // namespace CommandLine
