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
// Releases the keys by way of noteEvent, where velocity 0 makes it a release, and then resets the
// core's voices, so neither held keys nor sounding voices carry over.
void CBrex::silence() noexcept
{
    // Note -1 releases every key.
    noteEvent(-1, 0, 0);
    core->resetVoices();
}

// Accumulate goes to both stereoStep and silenceRest, so the rendered frames and the tail after
// them treat the output buffers the same way.
template <bool Accumulate>
void CBrex::renderOwned(float** inputs, float** outputs, VstInt32 frames) noexcept
{
    takePostedParameters();
    // A rate change came: the core is silenced first.
    if (renderInterrupted.exchange(false))
        silence();

    // Read before any step runs, so a new tempo or transport state holds from the start of this
    // block.
    readHostTime();
    if (inputs != nullptr && inputs[0] != nullptr)
        core->pushInput(frames, inputs[0], inputs[1]);

    const int32_t done =
        runSteps<StepEnd::whenFullAndNoMore>(frames, stereoStep<Accumulate>(*core, outputs));
    // The core hands out whole steps of its own, so a late offset can fall after the last.
    deliverRest();
    silenceRest<Accumulate>(outputs, done, frames);
    // Cleared only after deliverRest has handed out the late events; clearing sooner would drop
    // them.
    events.clear();
}

// The template body lives in this source file, so other files can link only to the forms
// instantiated here.
template void CBrex::renderOwned<false>(float**, float**, VstInt32) noexcept;
template void CBrex::renderOwned<true>(float**, float**, VstInt32) noexcept;

void CBrex::readHostTime() noexcept
{
    const VstTimeInfo* time = getTimeInfo(kVstTempoValid | kVstPpqPosValid | kVstTransportPlaying);
    // With no time info, tempo and transport state stay as the last block left them.
    if (time == nullptr)
        return;
    if ((time->flags & kVstTempoValid) != 0 && time->tempo != tempo)
    {
        // Stored before the loop, because the updates it starts copy tempo into their records when
        // sync is on.
        tempo = std::clamp(time->tempo, 1.0, 350.0);
        for (const int32_t p : {BrexParameterTable::kDelaySync, BrexParameterTable::kLfo1Sync,
                                BrexParameterTable::kLfo2Sync, BrexParameterTable::kSequencerSync})
            update(p);
    }
    if ((time->flags & kVstPpqPosValid) == 0)
        return;
    const bool playing = (time->flags & kVstTransportPlaying) != 0;
    const auto beat = static_cast<int32_t>(time->ppqPos);
    // A start waits for a whole beat that differs from lastBeat, and a stop leaves lastBeat alone:
    // stopped at 7.4 and restarted at 7.6, the start goes out at beat 8.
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

// The two gates carry opposite values, 1 then 0 for a start and 0 then 1 for a stop. Both use
// record.value, so it is rewritten between the sends.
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
    // Velocity 0 gives code 4, a release; a velocity of 100 gives code 3.
    record.value = velocity == 0 ? 4 : 3;
    send(BrexCommand::noteEvent);
}

void CBrex::onController(int controller, int value) noexcept
{
    // The wheel also goes on to applyController, so it can still be learnt or drive a ramp.
    if (controller == 1)
    {
        storeValue(BrexParameterTable::kModulationWheel, static_cast<float>(value) * kInverse127);
        update(BrexParameterTable::kModulationWheel);
    }
    applyController(controller, value);
}

void CBrex::onPressure(int note, float amount) noexcept
{
    record.note = note;
    record.aftertouch = amount;
    send(BrexCommand::aftertouch);
}

void CBrex::onPitchBend(float position) noexcept
{
    storeValue(BrexParameterTable::kPitchBend, position);
    update(BrexParameterTable::kPitchBend);
}

void CBrex::onSystemMessage(int status) noexcept
{
    // 0xFA is MIDI start and 0xFC is stop. Testing transportRunning keeps a repeated message from
    // sending the gates twice.
    if (status == 0xFA && !transportRunning)
        sendTransport(true);
    else if (status == 0xFC && transportRunning)
        sendTransport(false);
}

void CBrex::handleProgramChange(int32_t number) noexcept
{
    constexpr int32_t menu = BrexParameterTable::kPresetMenu;
    moveToProgram(number, menu, getParameter(menu),
                  [this](int32_t index, float v) noexcept
                  {
                      storeValue(index, v);
                      updateSelection(index);
                  });
}

void CBrex::applyController(int controller, int value) noexcept
{
    // Controllers 0 and 32 are MIDI bank select. The value counts from one, so 1 asks for entry 0.
    if (controller == 0 || controller == 32)
    {
        const bool bank = controller == 0;
        const int32_t count = bank ? presetPosition.bankCount : presetPosition.subBankCount;
        const int32_t index =
            bank ? BrexParameterTable::kBankMenu : BrexParameterTable::kSubBankMenu;
        float v;
        if (!DeferredProgramChange::menuMove(value - 1, count, getParameter(index), v))
            return;
        // Store first: updateSelection reads the menu's float back from the program.
        storeValue(index, v);
        updateSelection(index);
        return;
    }
    // Handled ahead of learn, so the pedal cannot be learnt. 63 is up and 64 is down.
    if (controller == 64)
    {
        record.value = value >= 64 ? 1 : 0;
        send(BrexCommand::sustain);
        return;
    }
    if (learn.learn(controller))
        return;
    ramps.setTarget(controller, static_cast<float>(value) * kInverse127);
}

} // namespace brex
