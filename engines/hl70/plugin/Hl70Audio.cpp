// Hl70's audio-thread side: the render loop with its event splitting, controller ramps
// and host-tempo re-sends, the MIDI input, and controller handling. Nothing here allocates,
// locks or waits; message-thread work that must not overlap a render is kept out by the
// render guard (a render that finds a section open leaves silence, holds its events for the
// next render and returns).

#include "engine_framework/DeferredProgramChange.h"
#include "engine_framework/StereoOutputs.h"
#include "engines/hl70/plugin/Hl70.h"

#include <algorithm>
#include <cstring>

namespace hl70
{
namespace
{
constexpr float inverse127 = 0.007874015718698502f;
} // namespace

void Hl70::processReplacing(float**, float** outputs, VstInt32 frames)
{
    render<false>(outputs, frames);
}

void Hl70::process(float**, float** outputs, VstInt32 frames)
{
    render<true>(outputs, frames);
}

void Hl70::allNotesOff() noexcept
{
    record.kind = 112;
    record.note = -1;
    record.velocity = 0;
    record.channel = 0;
    send(Hl70Command::noteEvent);
    core->resetVoices();
}

template <bool Accumulate>
void Hl70::render(float** outputs, VstInt32 frames) noexcept
{
    if (frames < 0)
        frames = 0;
    if (!guard.enterRender() || outputs == nullptr || outputs[0] == nullptr ||
        outputs[1] == nullptr)
    {
        // A load, a chunk, a program or a rate change is under way: this block is silence,
        // its events wait for the next render, which starts with the core silenced and
        // reset.
        if (!Accumulate)
            zeroStereoOutputs(outputs, frames);
        events.holdForNextBlock();
        renderInterrupted = true;
        guard.leaveRender();
        return;
    }
    if (renderInterrupted)
    {
        allNotesOff();
        renderInterrupted = false;
    }
    takePostedParameters();
    if (!ready || frames == 0)
    {
        // Nothing to render: the block's events go undelivered.
        events.clear();
        guard.leaveRender();
        return;
    }
    readHostTempo();

    int32_t position = 0;
    float* const channels[2] = {outputs[0], outputs[1]};
    for (;;)
    {
        while (const auto* e = events.nextDue(position))
        {
            if (e->status == 0)
                noteEvent(e->note, e->velocity, e->channel);
            else
                applyMessage(e->status, e->note, e->velocity);
        }
        ramps.update(
            [this](int32_t controller, float value) noexcept
            {
                for (const int32_t p :
                     controllerMap.parametersOfController[static_cast<size_t>(controller)])
                    if (p >= 0)
                        applyParameter(p, value);
            });
        int written = frames - position;
        int more = 0;
        if (written <= 0)
            break;
        if (Accumulate)
            core->processAccumulating(written, channels, position, more);
        else
            core->processReplacing(written, channels, position, more);
        if (written <= 0)
            break;
        position += written;
    }
    // An event at the block's end is delivered before the last (empty) core call.
    while (const auto* e = events.nextDue(position))
    {
        if (e->status == 0)
            noteEvent(e->note, e->velocity, e->channel);
        else
            applyMessage(e->status, e->note, e->velocity);
    }
    // Whatever the core did not deliver stays silent.
    if (!Accumulate && position < frames)
        for (int c = 0; c < 2; ++c)
            std::memset(outputs[c] + position, 0,
                        static_cast<size_t>(frames - position) * sizeof(float));
    events.clear();
    guard.leaveRender();
}

template void Hl70::render<false>(float**, VstInt32) noexcept;
template void Hl70::render<true>(float**, VstInt32) noexcept;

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

void Hl70::queueEvent(int32_t note, int32_t velocity, int32_t channel, int32_t offset) noexcept
{
    // A full queue drops (and counts) the newest event.
    events.push(note, velocity, channel, offset);
}

VstInt32 Hl70::processEvents(VstEvents* list)
{
    if (list == nullptr)
        return 1;
    // Notes are only queued. What changes the record or the core is applied at once when
    // the state is this thread's; while a section is open on another thread it is held in
    // the queue, in order, and applied by the next render that runs.
    const bool mayApply = guard.enterRender();
    // Changes posted before this list come before its messages.
    if (mayApply)
        takePostedParameters();
    for (VstInt32 i = 0; i < list->numEvents; ++i)
    {
        const VstEvent* event = vstEventAt(list, i);
        if (event == nullptr || event->type != kVstMidiType)
            continue;
        const auto* midi = reinterpret_cast<const VstMidiEvent*>(event);
        const int status = static_cast<uint8_t>(midi->midiData[0]);
        const int data1 = static_cast<uint8_t>(midi->midiData[1]) & 0x7F;
        const int data2 = static_cast<uint8_t>(midi->midiData[2]) & 0x7F;
        const int channel = status & 0x0F;
        const int32_t offset = midi->deltaFrames;
        switch (status & 0xF0)
        {
        case 0x90:
            queueEvent(data1, data2, channel, offset);
            break;
        case 0x80:
            queueEvent(data1, 0, channel, offset);
            break;
        case 0xB0:
            if (data1 >= 123)
            {
                queueEvent(-1, 0, channel, offset);
                break;
            }
            [[fallthrough]];
        case 0xA0:
        case 0xD0:
        case 0xE0:
        case 0xC0:
            if (mayApply)
                applyMessage(status, data1, data2);
            else
                events.pushMessage(status, data1, data2, offset);
            break;
        default:
            break;
        }
    }
    guard.leaveRender();
    return 1;
}

void Hl70::applyMessage(int status, int data1, int data2) noexcept
{
    switch (status & 0xF0)
    {
    case 0xB0:
        if (data1 == 1)
            applyParameter(T::kModulationWheel, static_cast<float>(data2) * inverse127);
        else if (data1 == 4 || data1 == 11)
            applyParameter(T::kExpression, static_cast<float>(data2) * inverse127);
        handleController(data1, data2);
        return;
    case 0xA0:
        record.note = data1;
        record.pressure = static_cast<float>(data2) * inverse127;
        send(Hl70Command::aftertouch);
        return;
    case 0xD0:
        record.note = -1;
        record.pressure = static_cast<float>(data1) * inverse127;
        send(Hl70Command::aftertouch);
        return;
    case 0xE0:
        applyParameter(T::kPitchBend, static_cast<float>(data2 * 128 + data1) / 16384.0f);
        return;
    case 0xC0:
        handleProgramChange(data1);
        return;
    default:
        return;
    }
}

void Hl70::moveMenu(int32_t index, int32_t number, int32_t count) noexcept
{
    // An empty level has no position to move to.
    if (count <= 0)
        return;
    const float asked = static_cast<float>(number) / static_cast<float>(count);
    if (asked == getValue(index))
        return;
    applyParameter(
        index, number < count ? asked : static_cast<float>(count - 1) / static_cast<float>(count));
}

void Hl70::handleProgramChange(int32_t number) noexcept
{
    if (presetCount <= 0)
        return;
    const float asked = static_cast<float>(number) / static_cast<float>(presetCount);
    if (asked == getValue(T::kPresetMenu))
        return; // already there: nothing to load, nothing left pending
    // The position moves here; the load runs on the message thread.
    programChange.arm();
    moveMenu(T::kPresetMenu, number, presetCount);
    programChange.disarm();
}

void Hl70::handleController(int32_t controller, int32_t value) noexcept
{
    if (controller == 32)
        return moveMenu(T::kSubBankMenu, value - 1, subBankCount);
    if (controller == 0)
        return moveMenu(T::kBankMenu, value - 1, bankSlotCount);
    if (controller == 64)
    {
        record.kind = value >= 64 ? 1 : 0;
        send(Hl70Command::sustainPedal);
        return;
    }
    learn.learn(controller);
    ramps.setTarget(controller, static_cast<float>(value) * 0.007874016f);
}

void Hl70::runDeferredLoad()
{
    loadPreset();
}

} // namespace hl70
