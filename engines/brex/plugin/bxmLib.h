#pragma once

// bxmLib: engine B's engine object, the face "bxm.dll" hands to the player. It owns one
// CBrex and forwards the engine interface to it, with engine B's own answers for the five
// performance settings, the voice mode and the two keyboard auto-patches (the modulation
// wheel and aftertouch wired into a preset that does not use them).
//
// Threads: processReplacing and dispatcher with MIDI events on the audio thread; the rest on
// the message thread, as the engine interface states.

#include "engine_framework/IVelmoraPlugin.h"
#include "engines/brex/plugin/BrexCoreLink.h"
#include "engines/shared/PrefaultedEngineObject.h"

#include <memory>

namespace brex
{
class CBrex;

class bxmLib final : public shared_synth::PrefaultedEngineObject<CBrex>
{
public:
    // core: the synthesis core for the instance (null: the real one). A failed allocation
    // of the instance leaves the object without one.
    explicit bxmLib(audioMasterCallback hostCallback, std::unique_ptr<BrexCoreLink> core = nullptr);

    bool getVoiceMode(int* voices, bool* unison) override;
    int resetParameters() override { return patchModulationWheel(); }
    int checkParameters() override { return patchAftertouch(); }

    // 3 already patched, 2 no free place, 1 patched now.
    int patchModulationWheel();
    int patchAftertouch();

private:
    bool isSourcePatched(int source);
};

} // namespace brex
