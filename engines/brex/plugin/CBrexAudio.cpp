// CBrex's audio-thread side: processReplacing and process, the render, the host's time and
// transport, MIDI events and the queued messages, program changes and controllers.

#include "engine_framework/BankTree.h"
#include "engine_framework/DeferredProgramChange.h"
#include "engine_framework/StereoOutputs.h"
#include "engines/brex/plugin/CBrex.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace brex
{
namespace
{
constexpr float inverse127 = 1.0f / 127.0f;
} // namespace

void CBrex::processReplacing(float** inputs, float** outputs, VstInt32 frames)
{
    render<false>(inputs, outputs, frames);
}

void CBrex::process(float** inputs, float** outputs, VstInt32 frames)
{
    render<true>(inputs, outputs, frames);
}

void CBrex::silence() noexcept
{
    record.note = -1;
    record.velocity = 0;
    record.value = 4;
    send(BrexCommand::noteEvent);
    core->resetVoices();
}

template <bool Accumulate>
void CBrex::render(float** inputs, float** outputs, VstInt32 frames) noexcept
{
    if (frames < 0)
        frames = 0;
    if (!guard.enterRender() || !started || outputs == nullptr || outputs[0] == nullptr ||
        outputs[1] == nullptr)
    {
        // A load, a chunk or a rate change is under way, or the instance never started: the
        // block is silence and the queued events, controllers included, wait for the next
        // render. A rate change also has the next render silence the core first.
        if (!Accumulate)
            zeroStereoOutputs(outputs, frames);
        events.holdForNextBlock();
        guard.leaveRender();
        return;
    }
    takePostedParameters();
    if (renderInterrupted.exchange(false))
        silence();

    readHostTime();
    if (inputs != nullptr && inputs[0] != nullptr)
        core->pushInput(frames, inputs[0], inputs[1]);

    int32_t done = 0;
    for (;;)
    {
        while (const auto* e = events.nextDue(done))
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
                    {
                        storeValue(p, value);
                        update(p);
                    }
            });
        int produced = frames - done;
        int more = 0;
        if (Accumulate)
            core->processAccumulating(produced, outputs[0] + done, outputs[1] + done, more);
        else
            core->processReplacing(produced, outputs[0] + done, outputs[1] + done, more);
        if (produced <= 0)
            break;
        done += produced;
        if (done >= frames && more == 0)
            break;
    }
    // Events past the core's last step of this block (the core hands out whole steps of its
    // own, so a late offset can fall after the last one) take effect from the block's end:
    // dropped, a note-off would leave its note hanging.
    while (const auto* e = events.nextDue(std::numeric_limits<int32_t>::max()))
    {
        if (e->status == 0)
            noteEvent(e->note, e->velocity, e->channel);
        else
            applyMessage(e->status, e->note, e->velocity);
    }
    // Whatever the core did not deliver stays silent.
    if (!Accumulate && done < frames)
        for (int c = 0; c < 2; ++c)
            std::memset(outputs[c] + done, 0, static_cast<size_t>(frames - done) * sizeof(float));
    events.clear();
    guard.leaveRender();
}

template void CBrex::render<false>(float**, float**, VstInt32) noexcept;
template void CBrex::render<true>(float**, float**, VstInt32) noexcept;

void CBrex::readHostTime() noexcept
{
    const VstTimeInfo* time = getTimeInfo(kVstTempoValid | kVstPpqPosValid | kVstTransportPlaying);
    if (time == nullptr)
        return;
    if ((time->flags & kVstTempoValid) != 0 && time->tempo != tempo)
    {
        tempo = std::clamp(time->tempo, 1.0, 350.0);
        for (const int32_t p : {BrexParameterTable::kDelaySync, BrexParameterTable::kLfo1Sync,
                                BrexParameterTable::kLfo2Sync, BrexParameterTable::kSequencerSync})
            update(p);
    }
    if ((time->flags & kVstPpqPosValid) == 0)
        return;
    const bool playing = (time->flags & kVstTransportPlaying) != 0;
    const auto beat = static_cast<int32_t>(time->ppqPos);
    if (playing && beat != lastBeat)
    {
        if (!transportRunning)
            sendTransport(true);
        lastBeat = beat;
    }
    else if (!playing && transportRunning)
    {
        sendTransport(false);
    }
}

void CBrex::sendTransport(bool running) noexcept
{
    transportRunning = running;
    record.value = running ? 1 : 0;
    send(BrexCommand::transportGate1);
    record.value = running ? 0 : 1;
    send(BrexCommand::transportGate2);
}

void CBrex::noteEvent(int note, int velocity, int)
{
    record.note = note;
    record.velocity = velocity;
    record.value = velocity == 0 ? 4 : 3;
    send(BrexCommand::noteEvent);
}

void CBrex::queueEvent(int32_t data1, int32_t data2, int32_t channel, int32_t offset) noexcept
{
    // A full queue drops (and counts) the newest event.
    events.push(data1, data2, channel, offset);
}

VstInt32 CBrex::processEvents(VstEvents* list)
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
        // Only channel messages carry a channel; system messages always pass.
        if (status >= 0x80 && status < 0xF0 && channelFilter >= 1 && channelFilter <= 16 &&
            channel + 1 != channelFilter)
            continue;
        if (status == 0xF8)
            continue;
        midiReceived.store(true, std::memory_order_relaxed);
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
        default:
            if (mayApply)
                applyMessage(status, data1, data2);
            else
                events.pushMessage(status, data1, data2, offset);
            break;
        }
    }
    guard.leaveRender();
    return 1;
}

void CBrex::applyMessage(int status, int data1, int data2) noexcept
{
    switch (status & 0xF0)
    {
    case 0xB0:
        if (data1 == 1)
        {
            storeValue(BrexParameterTable::kModulationWheel,
                       static_cast<float>(data2) * inverse127);
            update(BrexParameterTable::kModulationWheel);
        }
        applyController(data1, data2);
        return;
    case 0xA0:
        record.note = data1;
        record.aftertouch = static_cast<float>(data2) * inverse127;
        send(BrexCommand::aftertouch);
        return;
    case 0xD0:
        record.note = -1;
        record.aftertouch = static_cast<float>(data1) * inverse127;
        send(BrexCommand::aftertouch);
        return;
    case 0xE0:
        storeValue(BrexParameterTable::kPitchBend,
                   static_cast<float>(data2 * 128 + data1) / 16384.0f);
        update(BrexParameterTable::kPitchBend);
        return;
    case 0xC0:
        handleProgramChange(data1);
        return;
    case 0xF0:
        if (status == 0xFA && !transportRunning)
            sendTransport(true);
        else if (status == 0xFC && transportRunning)
            sendTransport(false);
        return;
    default:
        return;
    }
}

void CBrex::handleProgramChange(int32_t number) noexcept
{
    if (presetCount <= 0)
        return;
    const float v = DeferredProgramChange::menuPosition(number, presetCount);
    const float asked = static_cast<float>(number) / static_cast<float>(presetCount);
    if (asked == getParameter(BrexParameterTable::kPresetMenu))
        return; // already there: nothing to load, nothing left pending
    // The position moves here; the load runs on the message thread.
    programChange.arm();
    storeValue(BrexParameterTable::kPresetMenu, v);
    updateSelection(BrexParameterTable::kPresetMenu);
}

void CBrex::applyController(int controller, int value) noexcept
{
    if (controller == 0 || controller == 32)
    {
        const bool bank = controller == 0;
        const int32_t count = bank ? bankSlotCount : subBankCount;
        if (count <= 0)
            return;
        const int32_t n = value - 1;
        const int32_t index =
            bank ? BrexParameterTable::kBankMenu : BrexParameterTable::kSubBankMenu;
        const float v = static_cast<float>(n) / static_cast<float>(count);
        if (v == getParameter(index))
            return;
        storeValue(index, DeferredProgramChange::menuPosition(n, count));
        updateSelection(index);
        return;
    }
    if (controller == 64)
    {
        record.value = value >= 64 ? 1 : 0;
        send(BrexCommand::sustain);
        return;
    }
    if (learn.learn(controller))
        return;
    ramps.setTarget(controller, static_cast<float>(value) * inverse127);
}

} // namespace brex
