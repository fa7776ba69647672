// The transform as a file other programs can read: JSON with the 3 x 3 matrix that takes
// points of picture 2 to points of picture 1 at full size, the conventions it follows, the
// seven values and both pictures' sizes and file names.
#pragma once

#include "Numeric.h"
#include "OverlayGeometry.h"
#include "Result.h"

#include <QByteArray>
#include <QSize>
#include <QString>

#include <array>

namespace TransformFile {

// Row-major; the last row is 0 0 1.
using Matrix = std::array<double, 9>;

struct Transform {
    Overlay::Placement placement;
    // The view's global zoom and picture 2's transparency when it was written: kept for
    // reference, the transform itself does not depend on them.
    Extended zoom = 100, transparency = 50;
    QSize size1, size2;   // of picture 1 and picture 2, in pixels
    QString file1, file2; // their file names, empty when not known
    bool operator==(const Transform &) const = default;
};

// Where picture 2's points land on picture 1's when picture 2 of `size2` is placed by
// `placement` over picture 1 at full size, as the view draws it at 100 %: the point (x, y)
// of picture 2 (its top-left corner at 0, 0, y downward, the centre of pixel (i, j) at
// (i + 0.5, j + 0.5)) goes to M (x, y, 1).
Matrix matrix(QSize size1, QSize size2, const Overlay::Placement &placement);

// The placement whose matrix is `m` for picture 2 of `size2`, when `m` is a turn and a
// scale across and down with no shear, perhaps mirrored (then as left and right
// exchanged); fails with the reason otherwise.
Result<Overlay::Placement> placementOf(const Matrix &m, QSize size2);

QByteArray toJson(const Transform &t);
// Reads a transform written by toJson; the values come from "values" or, when a program
// wrote only a matrix, from the matrix. Fails with a German reason for anything else.
Result<Transform> fromJson(const QByteArray &json);

// Written whole or not at all (a temporary file beside it, renamed into place).
Status save(const Transform &t, const QString &fileName);
Result<Transform> load(const QString &fileName);

} // namespace TransformFile
