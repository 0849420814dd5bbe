// Dovrel: start, sample rate and block size, the two render operations, MIDI events and the
// note entry.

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
constexpr int firstChannelModeController = 123; // 123..127: all notes off

int dataByte(char c) noexcept
{
    return static_cast<int>(static_cast<unsigned char>(c));
}
} // namespace

void Dovrel::start()
{
    ownSampleRate = 44100.0f;
    started = synth.prepare() == 0;
    programChange.disarm();
    events.reset();
    ramps.reset();
    tempo = defaultTempo;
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

void Dovrel::processReplacing(float**, float** outputs, VstInt32 frames)
{
    render<false>(outputs, frames);
}

void Dovrel::process(float**, float** outputs, VstInt32 frames)
{
    render<true>(outputs, frames);
}

template <bool Accumulate>
void Dovrel::render(float** outputs, VstInt32 frames) noexcept
{
    if (!guard.enterRender())
    {
        // A load or a rate change is running: no output, queued events wait for the next
        // render, each at its start.
        if (!Accumulate && outputs != nullptr && outputs[0] != nullptr && outputs[1] != nullptr &&
            frames > 0)
            for (int c = 0; c < outputCount; ++c)
                std::fill(outputs[c], outputs[c] + frames, 0.0f);
        events.holdForNextBlock();
        guard.leaveRender();
        return;
    }
    if (!started || outputs == nullptr || outputs[0] == nullptr || outputs[1] == nullptr)
    {
        events.clear();
        guard.leaveRender();
        return;
    }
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

    int done = 0;
    if (frames > 0)
    {
        for (;;)
        {
            const int remaining = frames - done;
            while (const auto* e = events.nextDue(done))
            {
                if (e->status == 0)
                    noteEvent(e->note, e->velocity, e->channel);
                else
                    applyHeldMessage(*e);
            }
            updateParameterRamps();
            int count = remaining;
            int more = 0;
            if (Accumulate)
                synth.processAccumulating(count, outputs[0] + done, outputs[1] + done, more);
            else
                synth.processReplacing(count, outputs[0] + done, outputs[1] + done, more);
            if (count <= 0)
                break;
            done += count;
        }
    }
    // Events that were not delivered are dropped.
    events.clear();
    guard.leaveRender();
}

void Dovrel::queueEvent(int32_t note, int32_t velocity, int32_t channel, int32_t offset) noexcept
{
    // The last entry takes every excess event and is never delivered.
    events.push(note, velocity, channel, offset);
}

VstInt32 Dovrel::processEvents(VstEvents* list)
{
    if (list == nullptr)
        return 1;
    // While a load is applied, parameter messages would race with it: notes are queued as
    // always, and everything else waits in the queue, in order, for the next render.
    const bool parametersAllowed = guard.enterRender();
    // Changes posted before this list come before its messages.
    if (parametersAllowed)
        takePostedParameters();
    for (VstInt32 i = 0; i < list->numEvents; ++i)
    {
        const VstEvent* event = vstEventAt(list, i);
        if (event == nullptr || event->type != kVstMidiType)
            continue;
        handleMidiEvent(*reinterpret_cast<const VstMidiEvent*>(event), parametersAllowed);
    }
    guard.leaveRender();
    return 1;
}

void Dovrel::handleMidiEvent(const VstMidiEvent& event, bool parametersAllowed) noexcept
{
    const int status = dataByte(event.midiData[0]);
    const int channel = status & 0x0F;
    const int data1 = dataByte(event.midiData[1]);
    const int data2 = dataByte(event.midiData[2]);
    if (midiChannel > 0 && channel != midiChannel - 1)
        return;

    switch (status & 0xF0)
    {
    case 0x90:
    case 0x80:
        queueEvent(data1 & 0x7F, (status & 0xF0) == 0x80 ? 0 : (data2 & 0x7F), channel,
                   event.deltaFrames);
        return;
    case 0xB0:
        if (data1 >= firstChannelModeController && data1 <= 127)
        {
            queueEvent(-1, 0, channel, event.deltaFrames);
            return;
        }
        if (!parametersAllowed)
            return holdMessage(event);
        if (data1 == modulationWheelController)
            setParameter(P::modulationWheelControl, static_cast<float>(data2) * inverse127);
        else if (data1 == sustainController)
        {
            const float v = static_cast<float>(data2) * inverse127;
            // The first pedal position received counts as the rest position.
            if (sustainReference == -1.0f)
                sustainReference = v;
            setParameter(P::footWheelControl, v == sustainReference ? 1.0f : 0.0f);
        }
        else if (data1 == expressionController)
            setParameter(P::footWheelControl, static_cast<float>(data2) * inverse127);
        if (data1 < firstChannelModeController)
            handleController(data1, data2);
        return;
    case 0xA0:
        if (!parametersAllowed)
            return holdMessage(event);
        setParameter(P::aftertouchControl, static_cast<float>(data2) * inverse127);
        return;
    case 0xD0:
        if (!parametersAllowed)
            return holdMessage(event);
        setParameter(P::aftertouchControl, static_cast<float>(data1) * inverse127);
        return;
    case 0xE0:
        if (!parametersAllowed)
            return holdMessage(event);
        setParameter(P::pitchWheelControl,
                     static_cast<float>((data2 & 0x7F) * 128 + (data1 & 0x7F)) / 16384.0f);
        return;
    case 0xC0:
        if (!parametersAllowed)
            return holdMessage(event);
        handleProgramChange(data1);
        return;
    default:
        return;
    }
}

void Dovrel::holdMessage(const VstMidiEvent& event) noexcept
{
    events.pushMessage(dataByte(event.midiData[0]), dataByte(event.midiData[1]),
                       dataByte(event.midiData[2]), event.deltaFrames);
}

void Dovrel::applyHeldMessage(const BoundedEventQueue::Event& held) noexcept
{
    // Decoded as it came, now that the render owns the state.
    VstMidiEvent event{};
    event.type = kVstMidiType;
    event.midiData[0] = static_cast<char>(held.status);
    event.midiData[1] = static_cast<char>(held.note);
    event.midiData[2] = static_cast<char>(held.velocity);
    handleMidiEvent(event, true);
}

void Dovrel::handleProgramChange(int program) noexcept
{
    const int32_t n = tree->getPresetCount(currentBank, currentSubBank);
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
