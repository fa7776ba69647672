// `motivo --stapel`: many pairs aligned without a window.
#pragma once

#include "CommandLine.h"

namespace BatchCommand {

// Aligns the pairs of request.listFile; returns the exit code.
int run(const CommandLine::Outcome &request);

} // namespace BatchCommand
