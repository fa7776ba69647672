// Loads several picture files at the same time, each on a runner of its own, and hands back
// their results in the order of the names. The calling thread waits: one with an event
// loop (the user-interface thread) runs a local loop meanwhile, so that windows keep
// painting while input waits until the pictures are there; a thread without one waits for
// the runners and takes their deliveries straight from its queue.
#pragma once

#include "Picture.h"
#include "Result.h"

#include <QStringList>

#include <vector>

std::vector<Result<Picture>> loadPictures(const QStringList &fileNames);
