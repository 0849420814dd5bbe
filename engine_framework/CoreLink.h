#pragma once

// The seam between an engine's plug-in class and its synthesis core: the operations every
// core answers (set up from a command record, commands, voices reset, release), so that tests
// can put a recording stand-in where the real core sits. An engine's own link adds the
// operations only its core has; OwnCore is the real side, holding the core and forwarding the
// calls whose names every core shares.
//
// Threads as the cores state them: prepare and release on the message thread; command and
// resetVoices from the thread that changes parameters (the plug-in keeps those apart from the
// render with its exclusive section). All but prepare are noexcept and allocate nothing.

template <typename Record>
class CoreLink
{
public:
    using CommandRecord = Record;

    virtual ~CoreLink() = default;

    virtual int prepare(const Record& record) = 0;
    virtual void release() noexcept = 0;
    virtual int command(int code, Record& record) noexcept = 0;
    virtual void resetVoices() noexcept = 0;
};

template <typename Link, typename Core>
class OwnCore : public Link
{
public:
    int command(int code, typename Link::CommandRecord& record) noexcept override
    {
        return core.command(code, record);
    }
    void resetVoices() noexcept override { core.resetVoices(); }

    Core& get() noexcept { return core; }

protected:
    Core core;
};
