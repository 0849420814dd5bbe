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
constexpr float kInverse127 = 1.0f / 127.0f;
constexpr int32_t kClocksPerBeat = 24;
} // namespace

void Solvane::processReplacing(float** inputs, float** outputs, VstInt32 frames)
{
    render<false>(inputs, outputs, frames);
}

void Solvane::process(float** inputs, float** outputs, VstInt32 frames)
{
    render<true>(inputs, outputs, frames);
}

void Solvane::allNotesOffAndReset() noexcept
{
    command.note = -1;
    command.velocity = 0;
    command.kind = solvCore::kNoteOff;
    send(SolvCommand::noteEvent);
    core.reset();
}

template <bool Accumulate>
void Solvane::render(float** inputs, float** outputs, VstInt32 frames) noexcept
{
    if (frames < 0)
        frames = 0;
    if (!guard.enterRender() || outputs == nullptr || outputs[0] == nullptr ||
        outputs[1] == nullptr)
    {
        // A change from the message thread is under way: the block is silence; its events
        // stay queued for the next block, so no note-off is lost.
        if (!Accumulate)
            zeroStereoOutputs(outputs, frames);
        events.holdForNextBlock();
        guard.leaveRender();
        return;
    }
    // The previous render did not reach its end (a rate change overtook it).
    if (renderActive != 0)
        allNotesOffAndReset();
    renderActive = 1;
    if (rateChanging.load() != 0)
    {
        if (!Accumulate)
            zeroStereoOutputs(outputs, frames);
        guard.leaveRender();
        return;
    }
    const bool busy = busyCount.load() != 0;
    if (busy)
    {
        if (Accumulate)
        {
            // The accumulating form returns at once; the next call begins with the reset.
            events.holdForNextBlock();
            guard.leaveRender();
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
    {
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
            int wanted = frames - position;
            int more = 0;
            if (Accumulate)
                core.processAccumulating(wanted, outputs[0] + position, outputs[1] + position,
                                         more);
            else
                core.processReplacing(wanted, outputs[0] + position, outputs[1] + position, more);
            if (wanted <= 0)
                break;
            position += wanted;
        }
    }
    // A core that could not be prepared delivers nothing: the rest of the block is silence.
    if (!Accumulate && !busy && position < frames)
        for (int c = 0; c < 2; ++c)
            std::memset(outputs[c] + position, 0,
                        static_cast<size_t>(frames - position) * sizeof(float));
    renderedFrames += frames;
    // While a selection runs its events wait for the first render after it.
    if (busy)
        events.holdForNextBlock();
    else
        events.clear();
    renderActive = 0;
    guard.leaveRender();
}

template void Solvane::render<false>(float**, float**, VstInt32) noexcept;
template void Solvane::render<true>(float**, float**, VstInt32) noexcept;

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

VstInt32 Solvane::processEvents(VstEvents* list)
{
    if (list == nullptr)
        return 1;
    // Events other than notes touch the record and the core: applied at once when the
    // state is this thread's, else held in the queue, in order, for the next render.
    const bool mayCommand = guard.enterRender();
    // Changes posted before this list come before its messages.
    if (mayCommand)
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
        const int32_t offset = std::max(0, static_cast<int32_t>(midi->deltaFrames));
        // A channel message on another channel is skipped; the rest of the list still counts.
        if (status >= 0x80 && status < 0xF0 && midiChannel > 0 && channel + 1 != midiChannel)
            continue;
        if (status == 0xF8)
        {
            // A clock's spacing counts only where it arrives.
            if (mayCommand)
                handleClock(offset);
            continue;
        }
        const int kindOf = status & 0xF0;
        if (kindOf == 0x90 || kindOf == 0x80)
        {
            events.push(data1, kindOf == 0x90 ? data2 : 0, channel, offset);
            continue;
        }
        if (kindOf == 0xB0 && data1 >= 123)
        {
            events.push(-1, 0, channel, offset);
            continue;
        }
        if (kindOf != 0xB0 && kindOf != 0xA0 && kindOf != 0xD0 && kindOf != 0xE0 && kindOf != 0xC0)
            continue;
        if (mayCommand)
            applyMessage(status, data1, data2);
        else
            events.pushMessage(status, data1, data2, offset);
    }
    guard.leaveRender();
    return 1;
}

void Solvane::applyMessage(int status, int data1, int data2) noexcept
{
    switch (status & 0xF0)
    {
    case 0xB0:
        if (data1 == 1)
            applyParameter(T::kModulationWheel, static_cast<float>(data2) / 127.0f);
        else if (data1 == 4 || data1 == 11)
            applyParameter(T::kExpression, static_cast<float>(data2) / 127.0f);
        handleController(data1, data2);
        return;
    case 0xA0:
        command.note = data1;
        command.aftertouch = static_cast<float>(data2) * kInverse127;
        send(SolvCommand::aftertouch);
        return;
    case 0xD0:
        command.note = -1;
        command.aftertouch = static_cast<float>(data1) * kInverse127;
        send(SolvCommand::aftertouch);
        return;
    case 0xE0:
        applyParameter(T::kBendWheel, static_cast<float>((data2 << 7) | data1) * (1.0f / 16384.0f));
        return;
    case 0xC0:
        handleProgramChange(data1);
        return;
    default:
        return;
    }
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
    const float f = static_cast<float>(number) / static_cast<float>(n);
    if (f != getParameter(T::kPresetPosition))
        applyParameter(T::kPresetPosition,
                       number < n ? f : static_cast<float>(n - 1) / static_cast<float>(n));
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
        const float f = static_cast<float>(v - 1) / static_cast<float>(n);
        if (f != getParameter(index))
            applyParameter(index,
                           v - 1 < n ? f : static_cast<float>(n - 1) / static_cast<float>(n));
        return;
    }
    if (c == 64)
    {
        command.kind = v >= 64 ? 1 : 0;
        send(SolvCommand::sustainPedal);
        return;
    }
    learn.learn(c);
    ramps.setTarget(c, static_cast<float>(v) * kInverse127);
}

} // namespace solvane
