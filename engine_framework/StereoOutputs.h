#pragma once

// The engines' stereo outputs written as silence: for the blocks an engine cannot render
// (before its start, during a rate change, a load or a chunk), so a host never plays what
// its buffers held before. Real-time safe; missing buffers are passed over.

#include "platform/vst2/VstAbi.h"

#include <cstddef>
#include <cstring>

inline void zeroStereoOutputs(float** outputs, VstInt32 frames) noexcept
{
    if (outputs == nullptr || frames <= 0)
        return;
    for (int c = 0; c < 2; ++c)
        if (outputs[c] != nullptr)
            std::memset(outputs[c], 0, static_cast<size_t>(frames) * sizeof(float));
}
