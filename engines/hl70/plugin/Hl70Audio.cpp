// Hl70's audio-thread side: the render with the state owned and its host-tempo re-sends,
// and the handlers of the MIDI messages the base decodes. Nothing here allocates, locks or
// waits; message-thread work that must not overlap a render is kept out by the base's render
// guard (a render that finds a section open leaves silence, holds its events for the next
// render and returns).

#include "engine_framework/DeferredProgramChange.h"
#include "engine_framework/StereoOutputs.h"
#include "engines/hl70/plugin/Hl70.h"

#include <algorithm>
#include <cstring>

namespace hl70
{
void Hl70::allNotesOff() noexcept
{
    // Note -1 releases every key.
    noteEvent(-1, 0, 0);
    core->resetVoices();
}

template <bool Accumulate>
void Hl70::renderOwned(float**, float** outputs, VstInt32 frames) noexcept
{
    if (renderInterrupted)
    {
        allNotesOff();
        renderInterrupted = false;
    }
    takePostedParameters();
    if (!started || frames == 0)
    {
        // Nothing to render: the block's events go undelivered.
        events.clear();
        return;
    }
    readHostTempo();

    float* const channels[2] = {outputs[0], outputs[1]};
    const int32_t position =
        runSteps<StepEnd::atBlockEnd>(frames,
                                      [this, &channels](int32_t at, int& count, int& more) noexcept
                                      {
                                          if (Accumulate)
                                              core->processAccumulating(count, channels, at, more);
                                          else
                                              core->processReplacing(count, channels, at, more);
                                      });
    // An event at the block's end is delivered before the last (empty) core call.
    deliverDue(position);
    silenceRest<Accumulate>(outputs, position, frames);
    events.clear();
}

template void Hl70::renderOwned<false>(float**, float**, VstInt32) noexcept;
template void Hl70::renderOwned<true>(float**, float**, VstInt32) noexcept;

void Hl70::readHostTempo() noexcept
{
    const VstTimeInfo* time = getTimeInfo(kVstTempoValid);
    if (time == nullptr || (time->flags & kVstTempoValid) == 0)
        return;
    // The host's own figure is compared, so a host that reports 0 re-sends once.
    if (time->tempo == hostTempo)
        return;
    hostTempo = time->tempo;
    tempo = hostTempo == 0.0 ? static_cast<double>(kZeroTempo) : hostTempo;
    for (int32_t b = 0; b < T::kBlocks; ++b)
        for (const int32_t local : {T::kLfo1Sync, T::kLfo2Sync})
        {
            const int32_t index = T::kGroupBBase + T::kGroupBSize * b + local;
            const float value = getValue(index);
            if (value != 0.0f)
                applyParameter(index, value);
        }
    for (const int32_t index : {T::kArpSync, T::kDelaySync})
    {
        const float value = getValue(index);
        if (value != 0.0f)
            applyParameter(index, value);
    }
}

void Hl70::noteEvent(int note, int velocity, int channel)
{
    record.note = note;
    record.velocity = velocity;
    record.channel = channel;
    record.kind = velocity != 0 ? 105 : 112;
    send(Hl70Command::noteEvent);
}

void Hl70::onController(int controller, int value) noexcept
{
    if (controller == 1)
        applyParameter(T::kModulationWheel, static_cast<float>(value) * kInverse127);
    else if (controller == 4 || controller == 11)
        applyParameter(T::kExpression, static_cast<float>(value) * kInverse127);
    handleController(controller, value);
}

void Hl70::onPressure(int note, float amount) noexcept
{
    record.note = note;
    record.pressure = amount;
    send(Hl70Command::aftertouch);
}

void Hl70::moveMenu(int32_t index, int32_t number, int32_t count) noexcept
{
    // An empty level has no position to move to.
    float v;
    if (DeferredProgramChange::menuMove(number, count, getValue(index), v))
        applyParameter(index, v);
}

void Hl70::handleProgramChange(int32_t number) noexcept
{
    // Whatever the apply did, nothing stays armed for a later move.
    if (moveToProgram(number, T::kPresetMenu, getValue(T::kPresetMenu),
                      [this](int32_t index, float v) noexcept { applyParameter(index, v); }))
        programChange.disarm();
}

void Hl70::handleController(int32_t controller, int32_t value) noexcept
{
    if (controller == 32)
        return moveMenu(T::kSubBankMenu, value - 1, presetPosition.subBankCount);
    if (controller == 0)
        return moveMenu(T::kBankMenu, value - 1, presetPosition.bankCount);
    if (controller == 64)
    {
        record.kind = value >= 64 ? 1 : 0;
        send(Hl70Command::sustainPedal);
        return;
    }
    takeController(controller, value);
}

void Hl70::runDeferredLoad()
{
    loadPreset();
}

} // namespace hl70
