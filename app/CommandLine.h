// The program's command line: the start pictures to load; two pictures to align without a
// window, to align finely from given values, to write picture 2 aligned, or to find what
// changed between them; a list of pairs
// to align; or a text to print and a code to end with. Reading it needs no display and no
// application object, so that every call without a window works anywhere.
#pragma once

#include "ControlPoints.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace CommandLine {

// What the program does after reading its command line.
struct Outcome {
    enum Action { Run, Align, Refine, Apply, Changes, Batch, Exit };
    Action action = Run;
    // Run: the start pictures named, none to two. None means bild1.jpg and bild2.jpg from
    // the working directory. Align, Refine, Apply and Changes: the two pictures, picture 1
    // first.
    QStringList files;
    // Run: a session file (".motivo") named alone, opened in place of start pictures.
    QString sessionFile;
    // Align and Batch: the model of the overlay, with rotation unless told otherwise; or,
    // with chooseModel, the one that fits best. Batch: for the pairs whose row names none.
    ControlPoints::Model model = ControlPoints::Model::Rotation;
    bool chooseModel = false;
    // Refine: the values to start from; Apply: the values to place picture 2 by, unless
    // they come from transformFile; Changes: the values to place picture 2 by when
    // valuesGiven, else picture 2 is aligned first. As the controls hold them.
    ControlPoints::Values start;
    bool valuesGiven = false;
    // Align and Refine: the transform file to write, empty for none. Apply: the one to read
    // the values from, empty when they are given.
    QString transformFile;
    // Align, Refine and Apply: where picture 2 aligned into picture 1's frame is written,
    // and the difference of the two; empty for none. Apply always has outputFile. Changes:
    // the difference with the changed parts outlined, empty for none.
    QString outputFile;
    QString differenceFile;
    // Batch: the list of pairs ("-" for standard input) and the folder the aligned pictures
    // and each pair's result go to, empty for none.
    QString listFile;
    QString outputFolder;
    // Exit: the text to print, ending in a newline; to standard output when exitCode is 0,
    // to standard error otherwise.
    QString text;
    int exitCode = 0;
};

// The exit code of a call the program does not understand.
constexpr int kUsageError = 2;
// The exit code when a file the call asks for cannot be written.
constexpr int kWriteError = 3;

// A model as the command line and the batch list name it: rotation, stauchung, beide, or
// auto (the one that fits best); nothing for another name.
struct ModelChoice {
    ControlPoints::Model model;
    bool chooseModel;
};
std::optional<ModelChoice> modelFromName(const QString &name);

// `values` as the controls hold them, refused with the range when a control cannot hold
// one: what the command line accepts for ZOOMED2 STAUCHY WINKEL XMOVE YMOVE.
Result<ControlPoints::Values> heldValues(const ControlPoints::Values &values);

// The program's version, "1.0", and the line that --version prints, "Zelvano Motivo 1.0".
QString versionNumber();
QString versionText();

// Reads the arguments, the program's name first as in main's argv. The toolkit's own
// options (-platform, -style, ...) are left out, for the application to take: what this
// gives is final, before anything needs a display.
Outcome parse(const QStringList &arguments);

// The outcome that ends the program with `exitCode` and `text` as its last line (nothing
// when empty): what the commands that run without a window end with.
Outcome ending(int exitCode, const QString &text);

} // namespace CommandLine
