#pragma once

// hl70Lib: engine C's engine object, the face "hl70.dll" hands to the player. It owns one
// Hl70 and forwards the engine interface to it, with engine C's own rules: a group A or B
// parameter of patch block 0 set through the interface is set in all eight blocks, 19
// globals (496-514) travel inverted, only part of the index space is offered, the
// performance settings map onto pitch-bend range, arpeggiator speed and tempo sync, and two
// fix-ups give presets that lack them a vibrato routing and an aftertouch brilliance.
//
// Threads: processReplacing and dispatcher with MIDI events on the audio thread; the rest on
// the message thread, as the engine interface states.

#include "engine_framework/IVelmoraPlugin.h"
#include "engines/hl70/plugin/Hl70CoreLink.h"
#include "engines/shared/PrefaultedEngineObject.h"

#include <memory>

namespace hl70
{
class Hl70;

class hl70Lib final : public shared_synth::PrefaultedEngineObject<Hl70>
{
public:
    // core: the synthesis core for the instance (null: the real one). A failed allocation
    // of the instance leaves the object without one.
    explicit hl70Lib(audioMasterCallback hostCallback,
                     std::unique_ptr<Hl70CoreLink> core = nullptr);

    void setParameter(int index, float value) override;
    float getParameter(int index) override;
    void getParameterLongName(int index, char* text) override;
    int getNumBanks() override;
    void getBankName(char* text, int bank) override;
    void selectPreset(int bank, int subBank, int preset) override;
    bool getVoiceMode(int* voices, bool* unison) override;
    int isParameterOffered(int index) override;
    int resetParameters() override;
    int checkParameters() override;

    // True when a modulation line of patch block 0 routes into target (8 or 10) with an
    // amount, while the modulation lines are on.
    bool hasModulationRouteTo(int target);
};

} // namespace hl70
