#include "player/AudioThreadMark.h"

namespace
{
// In the initial-exec model: the player is a plug-in loaded at run time, and the default model
// would have the dynamic linker allocate the block on the audio thread's first touch.
[[gnu::tls_model("initial-exec")]] thread_local bool runningBlock = false;
} // namespace

AudioThreadMark::AudioThreadMark() noexcept
{
    runningBlock = true;
}

AudioThreadMark::~AudioThreadMark()
{
    runningBlock = false;
}

bool AudioThreadMark::isCurrent() noexcept
{
    return runningBlock;
}
