#pragma once

// Engine F's filter for the chunk and state fuzzers: one initialised filter for the whole
// run (building one reads the installation and takes about half a second, which held the
// fuzzers to two inputs a second), brought back to its start-up state before each input
// from the state it saved when new, and a few rendered blocks afterwards so that the
// kernel applies whatever the loaded records told it, a held note included.
//
// No message loop runs: the fuzzer's thread is engine F's message thread, so the filter's
// calls run inline and its idle timer never fires.

#include "engines/meridan/plugin/MeridanAudioFilter.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace meridan_fuzz
{
inline const meridan::VelmoraFindFolder& folder()
{
    static const meridan::VelmoraFindFolder f = []
    {
        // A folder that holds nothing: the default controller assignments apply.
        setenv("VELMORA_REGISTRY", "/nonexistent/wavorium-fuzz-registry.xml", 1);
        setenv("VELMORA_NONINTERACTIVE", "1", 1);
        // The chunk reader reports every skipped word on the standard output; libFuzzer
        // reports on the standard error.
        if (std::freopen("/dev/null", "w", stdout) == nullptr)
            std::abort();
        return meridan::VelmoraFindFolder("Meridan-6");
    }();
    return f;
}

inline std::unique_ptr<meridan::MeridanAudioFilter> makeFilter()
{
    auto filter = std::make_unique<meridan::MeridanAudioFilter>(folder());
    if (!filter->initialise())
        std::abort();
    filter->prepareToPlay(44100.0, 256);
    return filter;
}

inline void play(meridan::MeridanAudioFilter& filter);

// The run's filter, with the state it had when new restored: what one input loaded does
// not carry over into the next.
inline meridan::MeridanAudioFilter& sharedFilter()
{
    struct Shared
    {
        std::unique_ptr<meridan::MeridanAudioFilter> filter = makeFilter();
        juce::MemoryBlock startState;
    };
    static Shared shared = []
    {
        Shared s;
        s.filter->getStateInformation(s.startState);
        return s;
    }();
    shared.filter->setStateInformation(shared.startState.getData(),
                                       static_cast<int32_t>(shared.startState.getSize()));
    play(*shared.filter);
    return *shared.filter;
}

// Renders until the kernel has taken every posted message (at most a bounded number of
// blocks), then once more with a note held.
inline void play(meridan::MeridanAudioFilter& filter)
{
    juce::AudioSampleBuffer in(0, 256), out(2, 256);
    juce::MidiBuffer none;
    for (int b = 0; b < 64; ++b)
    {
        auto* kernel = filter.getKernel();
        kernel->drainMessages();
        if (kernel->messageRing().pendingCount() == 0 && kernel->waitingMessages() == 0)
            break;
        filter.processBlock(in, out, false, none);
    }
    juce::MidiBuffer note;
    note.addEvent(juce::MidiMessage::noteOn(1, 60, 0.8f), 0);
    filter.processBlock(in, out, false, note);
    filter.idle();
}
} // namespace meridan_fuzz
