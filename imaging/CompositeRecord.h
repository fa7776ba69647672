// The composed view as a picture record, for the dialogs that take pictures.
#pragma once

#include "Pixlane.h"

#include <QImage>

// A 24-bit record made with the image library (release it with PxFreeImage) holding the
// pixels of `composite`; empty (`pmi` nil) when the picture is too large for a record.
dib recordFromComposite(const QImage &composite);
