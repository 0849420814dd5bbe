#pragma once

// The engine-independent layer of engine F's plug-in filter: owns the synthesis kernel, the
// MIDI controller manager, the cached parameter values and the transport record, and
// renders in the kernel's 32-sample blocks.
//
// Threads:
//  - audio thread: processBlock (inside the callback lock the shell holds): transport,
//    MIDI manager, the parameter changes posted since the last block, MIDI routing into
//    the kernel's direct entries and the controller assignments, block production;
//  - engine F's message thread: initialise, prepareToPlay, names, state, preset work, and
//    KernelIdle (50 ms), which drains the kernel's reports, moves host-side kernel messages
//    on, applies learned controllers, and takes posted changes while no audio runs;
//  - any thread: setParameter and getParameter.
// The program (the host side's mirror of the kernel and the parameter table over it) has
// one owner at a time. The render owns it inside its guard bracket, once the kernel has
// run every message posted before (its edits then run in the kernel at once, without the
// ring: nothing allocates or waits). Whole-program work (a state, a preset, a chunk read)
// owns it inside an exclusive section of the guard on its own thread: the render then
// still renders what the kernel has, holds its events, and leaves posted changes for a
// later block. A single parameter change from any other place is posted to the inbox and
// never waits: the next render that owns the program takes it, or the idle tick when no
// audio runs. Reads answer the posted value until it is taken, then the cached one.

#include "engine_framework/ParameterInbox.h"
#include "engine_framework/RenderGuard.h"
#include "engines/meridan/plugin/VelmoraMidiManager.h"
#include "engines/meridan/synth/SoftwareKernel.h"
#include "engines/shared/SpscRing.h"
#include "plugin_filter/AudioFilterBase.h"

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <memory>
#include <thread>

namespace meridan
{
class VelmoraAudioFilter : public AudioFilterBase,
                           public SoftwareKernelListener,
                           public MidiParameterSink
{
public:
    static constexpr int kNumParameters = 1010;
    static constexpr int kShellParameters = 211;
    static constexpr int kIdleIntervalMs = 50;
    static constexpr int kHurriedIntervalMs = 1;

    VelmoraAudioFilter();
    ~VelmoraAudioFilter() override;

    // Maps an upper-part index to the same parameter of part 0 (upper) or 1 (lower).
    static int partParameterIndex(int part, int index) noexcept;
    // trunc(steps x value) clamped to 0 .. steps - 1.
    static int stepIndex(int steps, float value) noexcept;

    // AudioFilterBase
    void fillInPluginDescription(FilterDescription& description) override;
    void prepareToPlay(double rate, int32_t estimatedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock(const juce::AudioSampleBuffer& input, juce::AudioSampleBuffer& output,
                      bool accumulateOutput, juce::MidiBuffer& midiMessages) override;
    AudioFilterEditor* createEditor() override { return nullptr; }
    int32_t getNumParameters() override { return kShellParameters; }
    juce::String getParameterName(int32_t index) override;
    float getParameter(int32_t index) override;
    juce::String getParameterText(int32_t index) override;
    void setParameter(int32_t index, float newValue) override;
    int32_t getNumberOfPrograms() override { return 0; }
    int32_t getCurrentProgram() override { return 0; }
    void setCurrentProgram(int32_t) override {}
    juce::String getProgramName(int32_t) override { return {}; }
    void changeProgramName(int32_t, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int32_t) override {}

    // Own operations.
    virtual std::unique_ptr<SoftwareKernel> createKernel() = 0;
    virtual bool initialise(const juce::File& midiPrefsFile);
    virtual void setDefaultMidiMapping() {}
    virtual bool isGlobalParameter(int32_t) { return true; }
    virtual juce::String getParameterLongName(int32_t index);

    // SoftwareKernelListener: engine F does nothing with the reports.
    void moduleData(int, int, int, const uint8_t*, int) override {}
    void parameterDisplay(int, int, int, int, float) override {}

    // MidiParameterSink, audio thread inside processBlock: a controller assignment's value.
    void controllerValue(int32_t index, float value) noexcept override;
    // Message thread: a pitch-wheel position (-1..1) for the audio thread to apply before
    // its next block (the kernel's bend entry runs its commands at once: audio thread only).
    void queuePitchWheel(float bend) noexcept;
    // Any thread but the audio thread: holds the render away from the program while it
    // lives (whole-program work, a read of the program). Sections nest.
    RenderGuard::ExclusiveSection ownProgram() noexcept
    {
        return RenderGuard::ExclusiveSection(guard);
    }
    RenderGuard& getRenderGuard() noexcept { return guard; }
    // Message thread: what KernelIdle does every 50 ms.
    void idle();
    // After work that posted many messages: idles every millisecond until none waits on the
    // host side any more.
    void hurryIdle();
    // Message thread, while no audio runs: the kernel runs every message posted so far here
    // and now, host-side ones included, so that the first block a host renders (the engine
    // the player switches to, a host starting playback) plays its notes at once instead of
    // holding them until an idle tick has moved the rest on. False, and nothing done, while
    // audio runs.
    bool catchUpWithoutAudio();

    SoftwareKernel* getKernel() const noexcept { return kernel.get(); }
    VelmoraMidiManager& getMidiManager() noexcept { return midiManager; }
    const PlayPosition& getPosition() const noexcept { return position; }
    int getLeftover() const noexcept { return leftover; }
    uint64_t getKernelBlocksRendered() const noexcept { return kernelBlocks; }
    void setLoading(bool on) noexcept { loading.store(on); }

protected:
    // The one place a single change meets the program: its owner's thread, inside the
    // render bracket (direct kernel edits) or inside a section.
    virtual void applyParameter(int32_t index, float value, bool fromRender);
    // The owner's thread: every posted change, in index order.
    void takePosted(bool fromRender);
    // Audio thread inside the bracket: whether the render may edit the program now.
    bool renderMayEdit() noexcept;

    class KernelIdle : public juce::Timer
    {
    public:
        explicit KernelIdle(VelmoraAudioFilter& f)
            : filter(f)
        {
        }
        void timerCallback() override { filter.idle(); }

    private:
        VelmoraAudioFilter& filter;
    };

    void routeEvent(const VelmoraMidiManager::Event& e) noexcept;
    // Audio thread, before a control block's events: whether the kernel has run every
    // message posted so far, after running what waits in its ring.
    bool kernelCaughtUp() noexcept;
    void produce(juce::AudioSampleBuffer& output, int start, int count, bool accumulate) noexcept;
    // Audio thread, while the kernel is lent: silence, and the block's events held.
    void holdWhileLent(juce::AudioSampleBuffer& output, bool accumulate,
                       juce::MidiBuffer& midiMessages) noexcept;
    void updateTransport() noexcept;

    std::unique_ptr<SoftwareKernel> kernel;
    VelmoraMidiManager midiManager;
    std::array<std::atomic<float>, kNumParameters> cache;
    std::unique_ptr<KernelIdle> idleTimer;
    PlayPosition position = PlayPosition::defaultTransport();
    std::atomic<bool> loading{false};
    float outputBlocks[2][kBlockLength] = {};
    int leftover = 0;
    // A restored state or a loaded preset stops the parts and builds them again through
    // posted messages; a note routed ahead of them would be ended by them. While the kernel
    // has not caught up, the events wait here in their order, until kMaxHeldBlocks control
    // blocks and kMaxHeldMs have both passed. The host side moves messages on every idle
    // tick, in real time: a host rendering faster than that (an offline bounce, a block
    // right after the player started) must not see its notes go ahead of the preset.
    static constexpr int kMaxHeldEvents = 512;
    static constexpr int kMaxHeldBlocks = 512;
    static constexpr int64_t kMaxHeldMs = 2000;
    std::array<VelmoraMidiManager::Event, kMaxHeldEvents> heldEvents{};
    int heldCount = 0;
    int heldBlocks = 0;
    int64_t heldSinceMs = 0;
    uint64_t kernelBlocks = 0;

    RenderGuard guard;
    ParameterInbox inbox{kNumParameters};
    // The thread initialise ran on: engine F's message thread.
    std::thread::id messageThread;
    // Written by the audio thread: whether this block's render entered the bracket.
    std::atomic<bool> renderOwns{false};
    // The kernel lent to the message thread (catchUpWithoutAudio). The render raises
    // kernelInRender before it looks at kernelLent and keeps off the kernel while that is
    // up; the message thread raises kernelLent, then waits until no render is inside (at
    // most the one block a host may just have started). Both sequentially consistent, so
    // one side always sees the other. A render that finds the kernel lent outputs silence
    // and holds its events for the next block.
    std::atomic<bool> kernelInRender{false};
    std::atomic<bool> kernelLent{false};
    // Message thread -> audio thread: the latest 14-bit bend value, -1 when none waits.
    // A newer value overwrites one not yet applied (only the latest position matters).
    std::atomic<int> pendingBend{-1};
};
} // namespace meridan
