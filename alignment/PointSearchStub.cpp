// STAND-IN for the automatic search until PointSearch.cpp (branch cpsearch) is merged:
// delete this file and its line in CMakeLists.txt then. It finds nothing.
#include "PointSearch.h"

namespace ControlPoints {

Result<std::vector<Pair>> searchPairs(const Picture &, const Picture &, Model,
                                      const std::atomic_bool *cancel)
{
    if (cancel && cancel->load())
        return Failure{QString()};
    return Failure{QStringLiteral("Keine übereinstimmenden Punkte gefunden.")};
}

} // namespace ControlPoints
