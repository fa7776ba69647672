// The list of pairs for `motivo --stapel`: a CSV text with the columns bild1, bild2 and,
// optionally, modell, one pair a row. Reading it is pure: the caller reads the file.
#pragma once

#include "CommandLine.h"
#include "Result.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace BatchList {

// One row of the list.
struct Row {
    int line = 0;           // the row's line in the list, from 1
    QString given1, given2; // the paths as the row gives them
    QString path1, path2;   // the same from the list's folder
    CommandLine::ModelChoice model{ControlPoints::Model::Rotation, false};
    QString modelName; // rotation, stauchung, beide or auto: part of the pair's identity
    QString error;     // why the row cannot be a pair; empty when it can
};

// The rows of `text` (UTF-8 or UTF-16 with a byte order mark, as CsvText reads it) in their
// order. Empty lines are skipped, and so is a first row that names the columns. Fields are
// separated by commas, or by semicolons when the header or the first row uses them. Relative
// paths are taken from `folder`; a row without a model gets `fallback`. A malformed row is
// kept with its error; only a text that cannot be decoded fails.
Result<std::vector<Row>> parse(const QByteArray &text, const QString &folder,
                               CommandLine::ModelChoice fallback);

// The command-line name of a model choice: auto for the one that fits best.
QString nameOf(CommandLine::ModelChoice choice);

} // namespace BatchList
