#pragma once

// Engine B's parameter names: the short names of the host indices 0 to 343 (5 to 13
// characters; higher indices print "param %d"), and the long names of the host-visible
// indices 0 to 390 (null where an index has none). Constant data: any thread.

#include <cstdint>

namespace brex
{

struct BrexParameterNames
{
    static constexpr int32_t kShortNameCount = 344;
    static constexpr int32_t kLongNameCount = 391;

    static const char* const shortNames[kShortNameCount];
    static const char* const longNames[kLongNameCount];
};

} // namespace brex
