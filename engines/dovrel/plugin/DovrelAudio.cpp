// Dovrel: start, sample rate and block size, the render with the state owned, the handlers of
// the MIDI messages the base decodes, and the note entry.

#include "engine_framework/BankTree.h"
#include "engines/dovrel/plugin/Dovrel.h"
#include "engines/dovrel/plugin/DovrelParameterTable.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace dovrel
{

namespace
{
constexpr VstInt32 timeInfoFilter = 0x602; // tempo, musical position, playing state
constexpr double lowestTempo = 1.0;
constexpr double highestTempo = 350.0;

namespace P = DovrelParameter;
// Re-applied when the host tempo moves, in this order, so that the tempo-synced delay times
// and LFO rates are recomputed from their stored values.
constexpr int32_t tempoSyncedParameters[] = {P::synchroDelay, P::synchroLfo, P::qxLfo1Sync,
                                             P::qxLfo2Sync};

// Controllers the entry takes itself.
constexpr int modulationWheelController = 1;
constexpr int expressionController = 11;
constexpr int sustainController = 64;
// A pedal value of 64 and above is "down", as MIDI has it.
constexpr int pedalDownValue = 64;
} // namespace

void Dovrel::start()
{
    ownSampleRate = 44100.0f;
    started = synth.prepare() == 0;
    programChange.disarm();
    events.reset();
    ramps.reset();
    tempo = kDefaultTempo;
}

void Dovrel::setSampleRate(float rate)
{
    if (!(rate > 0.0f) || !std::isfinite(rate))
        return;
    AudioEffectX::setSampleRate(rate);
    ownSampleRate = rate;
    ExclusiveSection exclusive(guard);
    synth.setSampleRate(rate);
}

template <bool Accumulate>
void Dovrel::renderOwned(float**, float** outputs, VstInt32 frames) noexcept
{
    const juce::ScopedNoDenormals noDenormals;
    takePostedParameters();

    if (const VstTimeInfo* time = getTimeInfo(timeInfoFilter);
        time != nullptr && (time->flags & kVstTempoValid) != 0 && std::isfinite(time->tempo))
    {
        // Compared once limited: a host beyond the limits must not re-apply on every block.
        const double limited = time->tempo < lowestTempo    ? lowestTempo
                               : time->tempo > highestTempo ? highestTempo
                                                            : time->tempo;
        if (limited != tempo)
        {
            tempo = limited;
            for (const int32_t p : tempoSyncedParameters)
                setParameter(p, getParameter(p));
        }
    }

    if (frames > 0)
        runSteps<StepEnd::whenCoreStops>(frames, stereoStep<Accumulate>(synth, outputs));
    // Events that were not delivered are dropped.
    events.clear();
}

template void Dovrel::renderOwned<false>(float**, float**, VstInt32) noexcept;
template void Dovrel::renderOwned<true>(float**, float**, VstInt32) noexcept;

void Dovrel::onController(int controller, int value) noexcept
{
    if (controller == modulationWheelController)
        setParameter(P::modulationWheelControl, static_cast<float>(value) * kInverse127);
    else if (controller == expressionController)
        setParameter(P::footWheelControl, static_cast<float>(value) * kInverse127);
    handleController(controller, value);
}

void Dovrel::onSustainPedal(int value) noexcept
{
    const float v = static_cast<float>(value) * kInverse127;
    // The first pedal position received counts as the rest position when it says "up"
    // (below 64). A keyboard sends nothing until the pedal is first pressed, so a first
    // "down" is a press, and taking it as the rest would turn the pedal round from then on.
    if (sustainReference == -1.0f)
        sustainReference = value < pedalDownValue ? v : 0.0f;
    setParameter(P::footWheelControl, v == sustainReference ? 1.0f : 0.0f);
    // The pedal also sustains, holding the keys it finds down and those struck while it is
    // down, as the player's other engines do.
    synth.setPedalHold(value >= pedalDownValue);
    handleController(sustainController, value);
}

void Dovrel::onAllSoundOff() noexcept
{
    synth.noteEvent(-1, 0);
    synth.reset();
}

void Dovrel::onPressure(int, float amount) noexcept
{
    // One pressure for the whole instrument, whichever key it comes from.
    setParameter(P::aftertouchControl, amount);
}

void Dovrel::onPitchBend(float position) noexcept
{
    setParameter(P::pitchWheelControl, position);
}

void Dovrel::handleProgramChange(int program) noexcept
{
    const int32_t n = tree->getPresetCount(presetPosition.bank, presetPosition.subBank);
    // No presets in the current sub-bank: nothing to select, the message is ignored.
    if (n <= 0)
        return;
    programChange.arm();
    const float target = DeferredProgramChange::menuPosition(program, n);
    if (target != getParameter(P::instrumentMenu))
        setParameter(P::instrumentMenu, target);
}

void Dovrel::noteEvent(int note, int velocity, int)
{
    // The core clamps the note to 21..127; a full ring drops the newest event.
    synth.noteEvent(note, velocity > 0 ? velocity : 0);
}
} // namespace dovrel
