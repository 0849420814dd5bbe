#pragma once

// A module's stored settings as its processing reads them: record word w (from word 4 on,
// as the loaders store them), and the same word as a Q14 fraction. A missing record, or a
// word beyond the record, reads as 0, so a damaged word index never reads outside it.
//
// Pure; any thread (the audio thread reads records the message thread's edits reach only
// through the kernel's messages).

#include "engines/meridan/synth/ModuleSlots.h"
#include "engines/meridan/synth/ModuleState.h"

#include <cstddef>
#include <cstdint>

namespace meridan
{
inline int16_t storedWord(const ModuleRecord* r, int w) noexcept
{
    return r != nullptr && w >= 0 && w < ModuleRecord::kMaxValues
               ? r->values[static_cast<size_t>(w)]
               : int16_t{0};
}

inline int16_t storedWord(const ModuleState& s, int w) noexcept
{
    return storedWord(s.record, w);
}

inline float storedFraction(const ModuleRecord* r, int w) noexcept
{
    return static_cast<float>(storedWord(r, w)) / kQ14One;
}

inline float storedFraction(const ModuleState& s, int w) noexcept
{
    return storedFraction(s.record, w);
}
} // namespace meridan
