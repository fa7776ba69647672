// Loads several picture files at the same time, one thread each, and hands back their
// results in the order of the names. The calling thread waits; when it runs an event loop
// of its own (the user-interface thread), that loop goes on meanwhile, so that windows
// keep painting, while input waits until the pictures are there.
#pragma once

#include "Picture.h"
#include "Result.h"

#include <QStringList>

#include <vector>

std::vector<Result<Picture>> loadPictures(const QStringList &fileNames);
