#pragma once

// Helpers for the Dovrel synthesis tests: a prepared engine with an audible basic voice path,
// and rendering through the FIFO in the player's 44-sample calls.

#include "engines/dovrel/synth/DovrelSignalIds.h"
#include "engines/dovrel/synth/DovrelSynth.h"

#include <memory>
#include <vector>

namespace dovrel
{

namespace dovrel_test
{
struct Stereo
{
    std::vector<float> left;
    std::vector<float> right;
};

// The engine is large (32 voices of modules): always on the heap.
inline std::unique_ptr<DovrelSynth> makeSynth(float sampleRate = 44100.0f)
{
    auto synth = std::make_unique<DovrelSynth>();
    if (synth->prepare() != 0)
        return nullptr;
    if (sampleRate != 44100.0f)
        synth->setSampleRate(sampleRate);
    return synth;
}

// Oscillator A's saw into amplifier 0 under envelope 0 (sustain 1) for the given voices, coarse
// 1 (the pitch is then 261.62 Hz at key 60), output gain 1.
inline void makeAudible(DovrelSynth& synth, int voices = 1)
{
    for (int v = 0; v < voices; ++v)
    {
        synth.connectBasicVoicePath(v);
        DovrelVoice& voice = synth.voicePool().voice(v);
        voice.envelopes[0].setSustain(1.0f);
        voice.envelopes[0].setAttack(1.0f);
        voice.envelopes[0].setDecay(1.0f);
        voice.envelopes[0].setRelease(5.0f);
        voice.setCoarse(0, 0, 0.5f);
    }
    synth.setOutputGain(1.0f);
}

// Renders n samples in calls of `call` samples, as the player does (repeat until full).
inline Stereo render(DovrelSynth& synth, int n, int call = 44)
{
    Stereo out;
    out.left.assign(static_cast<size_t>(n), 0.0f);
    out.right.assign(static_cast<size_t>(n), 0.0f);
    int done = 0;
    while (done < n)
    {
        const int chunkEnd = std::min(n, done + call);
        int inChunk = done;
        while (inChunk < chunkEnd)
        {
            int count = chunkEnd - inChunk;
            int more = 0;
            synth.processReplacing(count, out.left.data() + inChunk, out.right.data() + inChunk,
                                   more);
            if (count <= 0)
                break;
            inChunk += count;
        }
        done = chunkEnd;
    }
    return out;
}

// Frequency from the downward zero crossings of a falling ramp (interpolated to a fraction of
// a sample), averaged over every period of the signal: accurate to a small fraction of a cent
// over a second of sound, where an autocorrelation lag of a sawtooth is not.
inline double frequencyByFallingCrossings(const std::vector<float>& x, double rate)
{
    double first = -1.0;
    double last = -1.0;
    long periods = 0;
    for (size_t i = 1; i < x.size(); ++i)
    {
        if (x[i - 1] > 0.0f && x[i] <= 0.0f)
        {
            const double t = static_cast<double>(i - 1) +
                             static_cast<double>(x[i - 1]) / static_cast<double>(x[i - 1] - x[i]);
            if (first < 0.0)
                first = t;
            else
            {
                last = t;
                ++periods;
            }
        }
    }
    return periods > 0 ? static_cast<double>(periods) * rate / (last - first) : 0.0;
}

inline std::vector<float> tail(const std::vector<float>& v, size_t n)
{
    return std::vector<float>(v.end() - static_cast<std::ptrdiff_t>(n), v.end());
}
} // namespace dovrel_test
} // namespace dovrel
