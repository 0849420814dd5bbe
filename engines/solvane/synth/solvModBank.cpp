/*
 * Multiplies connected source buffers by per-voice amounts, one block per process() call, into
 * buffers carved from a single allocation. prepare() must succeed first, since attachOutput()
 * returns null and process() does nothing without storage. Attaching an output wakes its line, and
 * releasing the last user puts it to sleep. command() only stores targets, gates and the voice
 * count, which the next process() picks up.
 */
#include "engines/solvane/synth/solvModBank.h"
#include "engines/shared/VectorClones.h"

#include "engines/shared/SynthHelpers.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace solvane
{

namespace
{
constexpr float kAmountSeconds = 0.000003f; // amounts follow their targets within a block
constexpr float kAmountFloor = 1e-20f;
} // namespace

int solvModBank::prepare(int blockLength, int historyLength, int count)
{
    // Dropping the old storage first also nulls the output pointers, so a failed allocation leaves
    // no output pointing at freed memory.
    release();
    block = blockLength;
    history = historyLength;
    voiceCount = std::clamp(count, 1, kVoices);
    const size_t length = static_cast<size_t>(block + history);
    storage.reset(new (std::nothrow) float[length * kVoices * kLines]);
    if (storage == nullptr)
        return 1;
    std::fill(storage.get(), storage.get() + length * kVoices * kLines, 0.0f);
    for (int l = 0; l < kLines; ++l)
    {
        Line& line = lines[l];
        line.active = 0;
        line.clearPending = 0;
        line.users = 0;
        for (int v = 0; v < kVoices; ++v)
        {
            line.gate[v] = 18;
            line.running[v] = 0;
            line.amount[v] = 1.0f;
            line.amountTarget[v] = 1.0f;
            line.input[v] = nullptr;
            SignalBuffer& b = line.output[v];
            b = SignalBuffer();
            b.controlRate = 1;
            b.data = storage.get() + length * static_cast<size_t>(l * kVoices + v) +
                     static_cast<size_t>(history);
            b.history = history;
            b.length = block;
        }
    }
    // The coefficient depends on the block length, so it is derived again here. This also puts the
    // rate back to 44.1 kHz: another rate has to be set after prepare().
    setSampleRate(44100.0f);
    return 0;
}

void solvModBank::release() noexcept
{
    storage.reset();
    for (Line& line : lines)
        for (SignalBuffer& b : line.output)
            b.data = nullptr;
}

void solvModBank::setSampleRate(float newRate) noexcept
{
    rate = newRate;
    // One smoothing step per block. For 44 samples at 44.1 kHz the exponent is about -333, so the
    // exponential vanishes and the coefficient is 1: the amount lands on its target in one block.
    coefficient = 1.0f - std::exp(-static_cast<float>(block) / (rate * kAmountSeconds));
}

void solvModBank::clearBuffer(SignalBuffer& b) const noexcept
{
    std::fill(b.data - history, b.data + block, 0.0f);
}

int solvModBank::command(int code, const Record& r) noexcept
{
    const int v = clampVoice(r.voice);
    switch (code)
    {
    case kAmountCommand:
        lines[clampLine(r.line)].amountTarget[v] = r.amount;
        break;
    case kGateCommand:
        for (Line& line : lines)
            line.gate[v] = r.gate;
        break;
    case kVoiceCountCommand:
        voiceCount = std::clamp(r.count, 0, kVoices);
        break;
    default:
        break;
    }
    return 0;
}

int solvModBank::connectInput(int line, int voice, const SignalBuffer* buffer) noexcept
{
    Line& l = lines[clampLine(line)];
    const int v = clampVoice(voice);
    // A voice takes one source per line. A second one is refused until the first is disconnected.
    if (buffer == nullptr || l.input[v] != nullptr)
        return 1;
    l.input[v] = buffer;
    return 0;
}

void solvModBank::disconnectInput(int line, int voice) noexcept
{
    lines[clampLine(line)].input[clampVoice(voice)] = nullptr;
}

SignalBuffer* solvModBank::attachOutput(int line, int voice) noexcept
{
    if (storage == nullptr)
        return nullptr;
    Line& l = lines[clampLine(line)];
    ++l.users;
    l.active = 1;
    // Set on attaching but acted on only once the line is inactive, so the buffers are cleared
    // once after the last user has gone.
    l.clearPending = 1;
    return &l.output[clampVoice(voice)];
}

void solvModBank::releaseOutput(int line, int /*voice*/) noexcept
{
    Line& l = lines[clampLine(line)];
    if (l.users > 0 && --l.users == 0)
        l.active = 0;
}

WAVORIUM_AVX2_CLONES void solvModBank::process() noexcept
{
    if (storage == nullptr)
        return;
    for (Line& line : lines)
    {
        if (line.active == 0)
        {
            if (line.clearPending != 0)
            {
                line.clearPending = 0;
                for (SignalBuffer& b : line.output)
                    clearBuffer(b);
            }
            continue;
        }
        for (int v = 0; v < voiceCount; ++v)
        {
            SignalBuffer& out = line.output[v];
            if (line.gate[v] != 16)
            {
                // The running flag limits the clearing to the first block after the gate leaves
                // 16. The amount stands still meanwhile.
                if (line.running[v] != 0)
                {
                    clearBuffer(out);
                    line.running[v] = 0;
                }
                continue;
            }
            float a = line.amount[v] + (line.amountTarget[v] - line.amount[v]) * coefficient;
            if (a > -kAmountFloor && a < kAmountFloor)
                a = 0.0f;
            line.amount[v] = a;
            const SignalBuffer* in = line.input[v];
            if (in != nullptr && in->data != nullptr)
            {
                // The product takes over the source's rate flag, so readers treat it as they would
                // the source.
                out.controlRate = in->controlRate;
                if (in->controlRate != 0)
                {
                    const float value = a * in->data[0];
                    // A control-rate value also fills the sample before the block, so a reader
                    // looking one sample back finds no old value.
                    out.data[-1] = value;
                    std::fill(out.data, out.data + block, value);
                }
                else
                {
                    // The tail of the last block must move into the history before the loop
                    // overwrites it: with block 44 and history 9, samples 35 to 43 go to -9 to -1.
                    std::copy(out.data + block - history, out.data + block, out.data - history);
                    for (int j = 0; j < block; ++j)
                        out.data[j] = a * in->data[j];
                }
            }
            else
            {
                out.data[-1] = 0.0f;
                std::fill(out.data, out.data + block, 0.0f);
            }
            line.running[v] = 1;
        }
    }
}

} // namespace solvane
