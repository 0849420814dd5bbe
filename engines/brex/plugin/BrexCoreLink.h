#pragma once

// Engine B's side of the core seam: the operations of bxmCore the plug-in calls beyond the
// shared ones, so that tests can put a recording stand-in where the real core sits. BrexCore
// is the real one, over an embedded bxmCore.
//
// Threads as the core states them: connect, disconnect and queryModule from the thread that
// changes parameters (CBrex keeps those apart from the render with its exclusive section); the
// process calls and pushInput on the audio thread. All are noexcept and allocate nothing.

#include "engine_framework/CoreLink.h"
#include "engines/brex/synth/bxmCommand.h"
#include "engines/brex/synth/bxmCore.h"

namespace brex
{

class BrexCoreLink : public CoreLink<bxmCommand>
{
public:
    virtual int connect(int destination, int source) noexcept = 0;
    virtual void disconnect(int destination) noexcept = 0;
    virtual int getConnection(int destination) const noexcept = 0;
    // Up to frames frames at left/right; frames takes the number produced.
    virtual int processReplacing(int& frames, float* left, float* right, int& more) noexcept = 0;
    virtual int processAccumulating(int& frames, float* left, float* right, int& more) noexcept = 0;
    virtual int pushInput(int frames, const float* left, const float* right) noexcept = 0;
    // The vowel filter's formant 0..3 as its last vowel set it (Hz, dB, Q).
    virtual BrexVowelFilter::Formant queryModule(int formant) const noexcept = 0;
};

class BrexCore final : public OwnCore<BrexCoreLink, bxmCore>
{
public:
    int prepare(const bxmCommand& record) override { return core.initialise(record); }
    void release() noexcept override { core.releaseModules(); }
    int connect(int destination, int source) noexcept override
    {
        return core.connect(destination, source);
    }
    void disconnect(int destination) noexcept override { core.disconnect(destination); }
    int getConnection(int destination) const noexcept override
    {
        return core.getConnection(destination);
    }
    int processReplacing(int& frames, float* left, float* right, int& more) noexcept override
    {
        return core.processReplacing(frames, left, right, more);
    }
    int processAccumulating(int& frames, float* left, float* right, int& more) noexcept override
    {
        return core.processAccumulating(frames, left, right, more);
    }
    int pushInput(int frames, const float* left, const float* right) noexcept override
    {
        return core.pushInput(frames, left, right);
    }
    BrexVowelFilter::Formant queryModule(int formant) const noexcept override
    {
        return core.queryModule(formant);
    }
};

} // namespace brex
