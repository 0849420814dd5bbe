#pragma once

// solvaneLib: engine A's engine object, the face "solvane.dll" hands to the player. It owns
// one Solvane and forwards the engine interface to it, with engine A's own answers for the
// five performance settings, the parameter count, the voice mode and the two matrix fix-ups
// (the modulation wheel and the LFO wired into a preset that does not use them).
//
// Threads: processReplacing and dispatcher with MIDI events on the audio thread; the rest on
// the message thread, as the engine interface states.

#include "engine_framework/IVelmoraPlugin.h"
#include "engines/shared/PrefaultedEngineObject.h"

namespace solvane
{
class Solvane;

class solvaneLib final : public shared_synth::PrefaultedEngineObject<Solvane>
{
public:
    explicit solvaneLib(audioMasterCallback hostCallback);

    // Type 2, the poly mode, here; the others from the table.
    int getPerfParam(int type) override;
    void setPerfParam(int type, int value) override;
    bool getVoiceMode(int* voices, bool* unison) override;
    int resetParameters() override;
    int checkParameters() override;

private:
    bool isLineFree(int line);
    bool canAddLines(int a, int b, int freeNeeded);
    void addLine(int input, int output, float amount);
};

} // namespace solvane
