#pragma once

// Helpers for the chorus and delay tests: block-wise processing of the units on their own,
// and an engine with an audible voice path.

#include "engines/dovrel/synth/DelayLine.h"
#include "engines/dovrel/synth/DovrelChorus.h"
#include "engines/dovrel/synth/DovrelModule.h"
#include "engines/dovrel/synth/DovrelSynth.h"
#include "tests/engines/dovrel/synth/DovrelTestSupport.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

namespace dovrel
{

namespace dovrel_fx_test
{
// Page faults the calling thread has taken so far.
inline long threadMinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// Blocks of one value through the line.
inline void feedLine(DelayLine& line, int blocks, float value)
{
    float block[kBlockSize];
    for (int b = 0; b < blocks; ++b)
    {
        std::fill(block, block + kBlockSize, value);
        line.process(block);
    }
}

inline size_t roundUpToBlock(size_t n)
{
    return (n + kBlockSize - 1) / kBlockSize * kBlockSize;
}

// Processes x in place, padded with zeros to whole blocks.
inline void processLine(DelayLine& line, std::vector<float>& x)
{
    x.resize(roundUpToBlock(x.size()), 0.0f);
    for (size_t i = 0; i < x.size(); i += kBlockSize)
        line.process(x.data() + i);
}

inline void processChorus(DovrelChorus& chorus, std::vector<float>& left, std::vector<float>& right)
{
    const size_t n = roundUpToBlock(std::max(left.size(), right.size()));
    left.resize(n, 0.0f);
    right.resize(n, 0.0f);
    for (size_t i = 0; i < n; i += kBlockSize)
        chorus.process(left.data() + i, right.data() + i);
}

// Silence through the line until a time change and every glide have finished.
inline void settle(DelayLine& line, int maxBlocks = 4000)
{
    float block[kBlockSize] = {};
    for (int b = 0; b < maxBlocks; ++b)
    {
        if (line.getCrossfadePosition() == 1.0f && line.getTimeMs() == line.getTimeTargetMs() &&
            line.getWet() == line.getWetTarget() && line.getFeedback() == line.getFeedbackTarget())
            return;
        std::fill(block, block + kBlockSize, 0.0f);
        line.process(block);
    }
}

inline void settle(DovrelChorus& chorus, float seconds)
{
    std::vector<float> l(static_cast<size_t>(seconds * chorus.getSampleRate()), 0.0f);
    std::vector<float> r(l.size(), 0.0f);
    processChorus(chorus, l, r);
}

inline std::vector<float> impulse(size_t n, size_t at = 0, float value = 1.0f)
{
    std::vector<float> x(n, 0.0f);
    x[at] = value;
    return x;
}

// ---------------------------------------------------------------------------------------------
// The whole engine

using dovrel_test::makeAudible;
using dovrel_test::makeSynth;
using dovrel_test::Stereo;

// n samples in the player's 44-sample calls, appended to out.
inline void render(DovrelSynth& synth, size_t n, Stereo& out)
{
    const size_t start = out.left.size();
    out.left.resize(start + n, 0.0f);
    out.right.resize(start + n, 0.0f);
    size_t done = 0;
    while (done < n)
    {
        int count = static_cast<int>(std::min<size_t>(44, n - done));
        int more = 0;
        synth.processReplacing(count, out.left.data() + start + done,
                               out.right.data() + start + done, more);
        if (count <= 0)
            break;
        done += static_cast<size_t>(count);
    }
}

inline std::vector<float> slice(const std::vector<float>& x, size_t from, size_t to)
{
    return std::vector<float>(x.begin() + static_cast<std::ptrdiff_t>(from),
                              x.begin() + static_cast<std::ptrdiff_t>(std::min(to, x.size())));
}
} // namespace dovrel_fx_test
} // namespace dovrel
