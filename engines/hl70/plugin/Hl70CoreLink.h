#pragma once

// Engine C's side of the core seam: the operations of hl70Core the plug-in calls beyond the
// shared ones, so that tests can put a recording stand-in where the real core sits.
// Hl70OwnCore is the real one, over an embedded hl70Core.
//
// Threads as the core states them: the link operations from the thread that changes
// parameters (Hl70 keeps those apart from the render with its exclusive section); the render
// calls on the audio thread. All are noexcept and allocate nothing.

#include "engine_framework/CoreLink.h"
#include "engines/hl70/synth/hl70Core.h"
#include "engines/hl70/synth/hl70CoreRecord.h"

namespace hl70
{

class Hl70CoreLink : public CoreLink<Hl70CommandRecord>
{
public:
    // 0 linked; 1 left out (not ready, no source, no free slot).
    virtual int connectModulation(int source, int input, int voice) noexcept = 0;
    virtual void disconnectModulation(int input, int source, int voice) noexcept = 0;
    // Up to frames frames into outputs from offset; frames takes the number written.
    virtual int processReplacing(int& frames, float* const* outputs, int offset,
                                 int& more) noexcept = 0;
    virtual int processAccumulating(int& frames, float* const* outputs, int offset,
                                    int& more) noexcept = 0;
};

class Hl70OwnCore final : public OwnCore<Hl70CoreLink, hl70Core>
{
public:
    int prepare(const Hl70CommandRecord& record) override { return core.prepare(record); }
    void release() noexcept override { core.releaseUnits(); }
    int connectModulation(int source, int input, int voice) noexcept override
    {
        return core.connectModulation(source, input, voice);
    }
    void disconnectModulation(int input, int source, int voice) noexcept override
    {
        core.disconnectModulation(input, source, voice);
    }
    int processReplacing(int& frames, float* const* outputs, int offset,
                         int& more) noexcept override
    {
        return core.processReplacing(frames, outputs, offset, more);
    }
    int processAccumulating(int& frames, float* const* outputs, int offset,
                            int& more) noexcept override
    {
        return core.processAccumulating(frames, outputs, offset, more);
    }
};

} // namespace hl70
