#pragma once

// The one way a single parameter change enters an engine whose state belongs to its render
// (see RenderGuard and ParameterInbox). The thread that owns the state applies the change at
// once; any other thread posts it for the next render's top, and when no audio runs, takes
// the posted changes itself inside a section, since no render can lose a block to it then.
//
// apply(index, value) is the engine's own application of one change.

#include "engine_framework/ParameterInbox.h"
#include "engine_framework/RenderGuard.h"

namespace LiveParameter
{

// Any thread but inside a render of another engine's guard: the changes posted so far,
// taken now when no audio runs (a host reading the live record must see them).
template <typename Apply>
void takeWhileNoAudio(RenderGuard& guard, ParameterInbox& inbox, Apply&& apply)
{
    if (!inbox.hasPending() || guard.isAudioRunning())
        return;
    const RenderGuard::ExclusiveSection section(guard);
    inbox.take(apply);
}

// Any thread.
template <typename Apply>
void change(RenderGuard& guard, ParameterInbox& inbox, int32_t index, float value, Apply&& apply)
{
    if (guard.mayChangeHere())
    {
        apply(index, value);
        return;
    }
    if (inbox.post(index, value))
        takeWhileNoAudio(guard, inbox, apply);
}

} // namespace LiveParameter
