// Where a container's controls lie, for windows that work out the size below which they
// would cut a control off.
#pragma once

#include <QRect>

class QWidget;

// The union of the geometries of the container's child widgets, in its coordinates.
// Children hidden on purpose and children that are windows of their own are left out;
// children that wait for the container's first showing count. Empty without any.
QRect controlBounds(const QWidget *container);
