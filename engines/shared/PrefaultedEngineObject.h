#pragma once

// The engine object of an engine whose lines and pools are ZeroedArrays: the pages are
// faulted in where the engine is about to be played (a preset selected, which is also how the
// player makes an engine current) and after a rate change of an engine that has played, so
// that no first chord or first echo pays for them on the audio thread (ZeroedPages.h).
//
// Threads: as EngineObject; both calls come from the message thread.

#include "engine_framework/EngineObject.h"
#include "engines/shared/ZeroedPages.h"

namespace shared_synth
{

template <class Instance>
class PrefaultedEngineObject : public EngineObject<Instance>
{
public:
    void selectPreset(int bank, int subBank, int preset) override
    {
        // Before: the preset's values reach the render as soon as they are set; after: what
        // the selection allocated.
        ZeroedPages::populate();
        EngineObject<Instance>::selectPreset(bank, subBank, preset);
        ZeroedPages::populate();
    }

    void setSampleRate(float rate) override
    {
        EngineObject<Instance>::setSampleRate(rate);
        ZeroedPages::populateIfPlayed();
    }

protected:
    using EngineObject<Instance>::EngineObject;
};

} // namespace shared_synth
