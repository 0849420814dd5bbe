#pragma once

// bxmLib: engine B's engine object, the face "bxm.dll" hands to the player. It owns one
// CBrex and forwards the engine interface to it, with engine B's own answers for the five
// performance settings, the voice mode and the two keyboard auto-patches (the modulation
// wheel and aftertouch wired into a preset that does not use them).
//
// Threads: processReplacing and dispatcher with MIDI events on the audio thread; the rest on
// the message thread, as the engine interface states.

#include "engine_framework/EngineObject.h"
#include "engine_framework/IVelmoraPlugin.h"
#include "engines/brex/plugin/BrexCoreLink.h"

#include <memory>

namespace brex
{
class CBrex;

class bxmLib final : public EngineObject<CBrex>
{
public:
    static constexpr int kParameterCount = 391;
    static constexpr int kStepMask = 0x3FAAFC00;
    // The answer of type 3: the step mask as the player's proxy table for engine B gives it.
    static constexpr int kPolyphonyInfo = static_cast<int>(0x80008FFFu);

    // core: the synthesis core for the instance (null: the real one). A failed allocation
    // of the instance leaves the object without one.
    explicit bxmLib(audioMasterCallback hostCallback, std::unique_ptr<BrexCoreLink> core = nullptr);

    // The entry's work: the engine object, or null when it or its instance cannot be made.
    static IVelmoraPlugin* create(audioMasterCallback hostCallback) noexcept;

    int getNumParameters() override { return kParameterCount; }
    void selectPreset(int bank, int subBank, int preset) override;
    void setSampleRate(float rate) override;
    bool getVoiceMode(int* voices, bool* unison) override;
    int isParameterOffered(int) override { return 1; }
    int resetParameters() override { return patchModulationWheel(); }
    int checkParameters() override { return patchAftertouch(); }

    // 3 already patched, 2 no free place, 1 patched now.
    int patchModulationWheel();
    int patchAftertouch();

private:
    bool isSourcePatched(int source);
};

} // namespace brex
