#include "BatchCommand.h"

#include <cstdio>

namespace BatchCommand {

int run(const CommandLine::Outcome &)
{
    std::fputs("--stapel ist noch nicht gebaut.\n", stderr);
    return CommandLine::kUsageError;
}

} // namespace BatchCommand
