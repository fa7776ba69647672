// `motivo --stapel`: many pairs aligned without a window, several at once, each as
// `--align` aligns it; one JSON line a pair in the list's order.
#pragma once

#include "CommandLine.h"

class QIODevice;

namespace BatchCommand {

// Where the batch reads and writes: the list when it is "-", the JSON lines, the progress.
struct Streams {
    QIODevice *input = nullptr;
    QIODevice *output = nullptr;
    QIODevice *errors = nullptr;
};

// Aligns the pairs of request.listFile (a Batch outcome) on the program's standard streams;
// returns the exit code.
int run(const CommandLine::Outcome &request);

// The same on the given streams, with at most `threads` pairs at once (0: one per core).
int run(const CommandLine::Outcome &request, const Streams &streams, int threads = 0);

} // namespace BatchCommand
