// What the search for changes compares, made from two pictures and where picture 2 lies:
// picture 1 as 32-bit pixels and picture 2 drawn into picture 1's frame at full size, its
// edge coverage as alpha, as the view draws it.
#pragma once

#include "ControlPoints.h"
#include "Picture.h"
#include "Result.h"

#include <QImage>

namespace ChangeFinder {

struct Inputs {
    QImage picture1; // RGB32, picture 1's size
    QImage aligned2; // ARGB32 premultiplied, picture 1's size, alpha the coverage
};

// Picture 1 as RGB32, any depth read as the view reads it; a null image when memory runs
// out.
QImage rgb32(const Picture &picture);

// Both pictures in picture 1's frame, picture 2 placed by `values`; the reason when memory
// runs out or the composite would be too large.
Result<Inputs> inputs(const Picture &picture1, const Picture &picture2,
                      const ControlPoints::Values &values);

} // namespace ChangeFinder
