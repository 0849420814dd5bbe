#pragma once

// The seam between Hl70 and engine C's synthesis core: the operations the plug-in calls, so
// that tests can put a recording stand-in where the real core sits. Hl70OwnCore is the real
// one, over an embedded hl70Core.
//
// Threads as the core states them: prepare and releaseUnits on the message thread; command,
// the link operations and resetVoices from the thread that changes parameters (Hl70 keeps
// those apart from the render with its exclusive section); the render calls on the audio
// thread. All but prepare are noexcept and allocate nothing.

#include "engines/hl70/synth/hl70Core.h"
#include "engines/hl70/synth/hl70CoreRecord.h"

namespace hl70
{

class Hl70CoreLink
{
public:
    virtual ~Hl70CoreLink() = default;

    virtual int prepare(const Hl70CommandRecord& record) = 0;
    virtual void releaseUnits() noexcept = 0;
    virtual int command(int code, Hl70CommandRecord& record) noexcept = 0;
    // 0 linked; 1 left out (not ready, no source, no free slot).
    virtual int connectModulation(int source, int input, int voice) noexcept = 0;
    virtual void disconnectModulation(int input, int source, int voice) noexcept = 0;
    // Up to frames frames into outputs from offset; frames takes the number written.
    virtual int processReplacing(int& frames, float* const* outputs, int offset,
                                 int& more) noexcept = 0;
    virtual int processAccumulating(int& frames, float* const* outputs, int offset,
                                    int& more) noexcept = 0;
    virtual void resetVoices() noexcept = 0;
};

class Hl70OwnCore final : public Hl70CoreLink
{
public:
    int prepare(const Hl70CommandRecord& record) override { return core.prepare(record); }
    void releaseUnits() noexcept override { core.releaseUnits(); }
    int command(int code, Hl70CommandRecord& record) noexcept override
    {
        return core.command(code, record);
    }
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
    void resetVoices() noexcept override { core.resetVoices(); }

    hl70Core& get() noexcept { return core; }

private:
    hl70Core core;
};

} // namespace hl70
