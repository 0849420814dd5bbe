/*
 * Generates one noise stream and hands it out as overlapping windows of a single buffer, so the
 * cost of process() does not grow with the voices. It runs from the first attachOutput() until the
 * last user is released, then clears the buffer once and idles. prepare() has to succeed first,
 * and it resets the generator, the filters and the user count.
 */
#include "engines/solvane/synth/solvNoise.h"

#include "engines/shared/PinkFilter.h"
#include "engines/shared/SynthHelpers.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace solvane
{

namespace
{
constexpr double kChaosFactor = 0.9999999;
constexpr double kHighpassFeedback = static_cast<double>(0.99f);
constexpr double kHighpassInput = static_cast<double>(0.01f);
constexpr double kOutputScale = 0.25;
} // namespace

int solvNoise::prepare(int count, int blockLength, int historyLength)
{
    release();
    voiceCount = std::clamp(count, 1, kVoices);
    block = blockLength;
    history = historyLength;
    reach = history + kVoices;
    bufferLength = reach + block;
    buffer.reset(new (std::nothrow) float[static_cast<size_t>(bufferLength)]);
    if (buffer == nullptr)
        return 1;
    std::fill(buffer.get(), buffer.get() + bufferLength, 0.0f);
    for (int v = 0; v < kVoices; ++v)
    {
        SignalBuffer& b = outputs[v];
        b = SignalBuffer();
        b.controlRate = 0;
        // Higher voices start earlier in the buffer, and reach leaves room for their history. With
        // history 9 reach is 41: voice 0 starts at 41, voice 31 at 10, and its oldest history
        // sample is at 1.
        b.data = buffer.get() + reach - v;
        b.history = history;
        b.length = block;
        gates[v] = 18;
    }
    setSampleRate(44100.0f);
    colour = kWhite;
    // A fixed seed makes the stream repeat after each prepare(). It must lie between 0 and 1 and
    // must not be 0, where the map would stay.
    chaos = 0.1;
    std::fill(pink, pink + 7, 0.0);
    highpassState = 0.0;
    active = 0;
    clearPending = 0;
    users = 0;
    return 0;
}

void solvNoise::setSampleRate(float newRate) noexcept
{
    rate = newRate;
    const double ratio = 44100.0 / static_cast<double>(newRate);
    whiteGain = shared_synth::whiteNoiseGain(newRate);
    // The high-pass keeps its corner (some 70 Hz) in hertz: a fixed pole per sample put it at
    // 300 Hz at 192 kHz. At 44.1 kHz the ratio is 1 and both values are the constants exactly.
    highpassFeedback = std::pow(kHighpassFeedback, ratio);
    // Scaling the input with the pole keeps the low-pass gain near 1 at DC. At 88.2 kHz the
    // feedback is about 0.99499 and the input 0.005, a gain of about 0.998.
    highpassInput = kHighpassInput * ratio;
}

void solvNoise::release() noexcept
{
    buffer.reset();
    for (SignalBuffer& b : outputs)
        b.data = nullptr;
}

int solvNoise::command(int code, const Record& r) noexcept
{
    if (code == kGateCommand)
        gates[std::clamp(r.voice, 0, voiceCount - 1)] = r.gate;
    else if (code == kColourCommand)
        colour = r.colour;
    return 0;
}

SignalBuffer* solvNoise::attachOutput(int voice) noexcept
{
    if (buffer == nullptr)
        return nullptr;
    ++users;
    active = 1;
    clearPending = 1;
    return &outputs[std::clamp(voice, 0, kVoices - 1)];
}

void solvNoise::releaseOutput(int /*voice*/) noexcept
{
    if (users > 0 && --users == 0)
        active = 0;
}

void solvNoise::process() noexcept
{
    if (buffer == nullptr)
        return;
    float* b = buffer.get();
    if (active == 0)
    {
        if (clearPending != 0)
        {
            clearPending = 0;
            std::fill(b, b + bufferLength, 0.0f);
        }
        return;
    }
    // The newest reach samples move to the front before new ones are written, which gives the
    // delayed windows and histories their past.
    std::copy(b + bufferLength - reach, b + bufferLength, b);
    for (int j = 0; j < block; ++j)
    {
        // The product x(1 - x) is at most 0.25, so a factor just below 4 keeps the state under 1,
        // from which it would fall to 0 and stick. From 0.1 the first step gives about 0.36, so w
        // is about -0.28.
        chaos = kChaosFactor * 4.0 * chaos * (1.0 - chaos);
        const double w = 2.0 * chaos - 1.0;
        // A 1/f slope whose corners move with the rate keeps its density per hertz: the pink
        // is made from the unscaled white.
        double s = w * whiteGain;
        if (colour != kWhite)
            s = shared_synth::pinkStep(pink, w);
        // This state is a one-pole low-pass. Subtracting it from the sample below leaves the
        // high-passed noise.
        highpassState =
            shared_synth::flushTiny(highpassFeedback * highpassState + highpassInput * s);
        b[reach + j] = static_cast<float>((s - highpassState) * kOutputScale);
    }
}

} // namespace solvane
