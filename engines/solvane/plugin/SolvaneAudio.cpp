// Solvane's audio-thread side: processReplacing and process, the render, the host's tempo
// and MIDI clock, note events and the queued messages, program changes and controllers.

#include "engine_framework/StereoOutputs.h"
#include "engines/solvane/plugin/Solvane.h"

#include <algorithm>
#include <cstring>

namespace solvane
{
namespace
{
constexpr int32_t kClocksPerBeat = 24;
} // namespace

void Solvane::allNotesOffAndReset() noexcept
{
    // Note -1 releases every key.
    noteEvent(-1, 0, 0);
    core.reset();
}

template <bool Accumulate>
void Solvane::renderOwned(float** inputs, float** outputs, VstInt32 frames) noexcept
{
    // The previous render did not reach its end (a rate change overtook it).
    if (renderActive != 0)
        allNotesOffAndReset();
    renderActive = 1;
    if (rateChanging.load() != 0)
    {
        if (!Accumulate)
            zeroStereoOutputs(outputs, frames);
        return;
    }
    const bool busy = busyCount.load() != 0;
    if (busy)
    {
        if (Accumulate)
        {
            // The accumulating form returns at once; the next call begins with the reset.
            events.holdForNextBlock();
            return;
        }
        zeroStereoOutputs(outputs, frames);
    }
    // While a selection runs the record belongs to it: the tempo is taken by the next render.
    if (!busy)
    {
        takePostedParameters();
        readHostTempo();
    }
    if (inputs != nullptr && inputs[0] != nullptr)
        core.pushInput(inputs[0], inputs[1], frames);

    int32_t position = 0;
    if (!busy && frames > 0)
        position = runSteps<StepEnd::whenCoreStops>(frames, stereoStep<Accumulate>(core, outputs));
    // A core that could not be prepared delivers nothing: the rest of the block is silence.
    if (!busy)
        silenceRest<Accumulate>(outputs, position, frames);
    renderedFrames += frames;
    // While a selection runs its events wait for the first render after it.
    if (busy)
        events.holdForNextBlock();
    else
        events.clear();
    renderActive = 0;
}

template void Solvane::renderOwned<false>(float**, float**, VstInt32) noexcept;
template void Solvane::renderOwned<true>(float**, float**, VstInt32) noexcept;

void Solvane::readHostTempo() noexcept
{
    const VstTimeInfo* time = getTimeInfo(kVstTempoValid);
    if (time == nullptr || (time->flags & kVstTempoValid) == 0 || time->tempo == tempo)
        return;
    setTempo(time->tempo == 0.0 ? 0.0001 : time->tempo);
}

void Solvane::setTempo(double bpm) noexcept
{
    tempo = bpm;
    // The tempo-synchronised times follow: arpeggiator, delay and LFO.
    applyParameter(T::kArpSync, slot(136));
    applyParameter(T::kDelaySync, slot(130));
    applyParameter(T::kLfoSync, slot(110));
}

void Solvane::noteEvent(int note, int velocity, int)
{
    command.note = note;
    command.velocity = velocity > 0 ? velocity : 0;
    command.kind = velocity > 0 ? solvCore::kNoteOn : solvCore::kNoteOff;
    send(SolvCommand::noteEvent);
}

void Solvane::onController(int controller, int value) noexcept
{
    if (controller == 1)
        applyParameter(T::kModulationWheel, static_cast<float>(value) / 127.0f);
    else if (controller == 4 || controller == 11)
        applyParameter(T::kExpression, static_cast<float>(value) / 127.0f);
    handleController(controller, value);
}

void Solvane::onSustainPedal(int value) noexcept
{
    handleController(64, value);
}

void Solvane::onPressure(int note, float amount) noexcept
{
    command.note = note;
    command.aftertouch = amount;
    send(SolvCommand::aftertouch);
}

void Solvane::onClock(int32_t offset, bool stateOwned) noexcept
{
    // A clock's spacing counts only where it arrives.
    if (stateOwned)
        handleClock(offset);
}

void Solvane::handleClock(int32_t offset) noexcept
{
    // The tempo comes from the clock's spacing in frames (24 clocks a beat), averaged over the
    // last intervals; two clocks at the same frame carry no spacing.
    const int64_t at = renderedFrames + offset;
    const int64_t interval = lastClockFrame >= 0 ? at - lastClockFrame : 0;
    lastClockFrame = at;
    if (interval <= 0)
        return;
    clockIntervals[static_cast<size_t>(clockIntervalNext)] = interval;
    clockIntervalNext = (clockIntervalNext + 1) % kClockIntervals;
    clockIntervalCount = std::min(clockIntervalCount + 1, kClockIntervals);
    int64_t sum = 0;
    for (int32_t k = 0; k < clockIntervalCount; ++k)
        sum += clockIntervals[static_cast<size_t>(k)];
    const double average = static_cast<double>(sum) / clockIntervalCount;
    const double t =
        std::clamp(60.0 * static_cast<double>(rate) / (average * kClocksPerBeat), 1.0, 350.0);
    if (t != tempo)
        setTempo(t);
}

void Solvane::handleProgramChange(int32_t number) noexcept
{
    const int32_t n = presetCount;
    if (n <= 0)
    {
        // An empty sub-bank: nothing to select, nothing to load.
        applyParameter(T::kPresetPosition, 0.0f);
        return;
    }
    programChangePending = 1;
    float f;
    if (DeferredProgramChange::menuMove(number, n, getParameter(T::kPresetPosition), f))
        applyParameter(T::kPresetPosition, f);
}

void Solvane::handleController(int32_t c, int32_t v) noexcept
{
    if (c == 32 || c == 0)
    {
        const int32_t n = c == 0 ? bankCount : subBankCount;
        const int32_t index = c == 0 ? T::kBankPosition : T::kSubBankPosition;
        if (n <= 0)
        {
            applyParameter(index, 0.0f);
            return;
        }
        float f;
        if (DeferredProgramChange::menuMove(v - 1, n, getParameter(index), f))
            applyParameter(index, f);
        return;
    }
    if (c == 64)
    {
        command.kind = v >= 64 ? 1 : 0;
        send(SolvCommand::sustainPedal);
        return;
    }
    takeController(c, v);
}

} // namespace solvane
