#pragma once

// The engine-independent layer of engine F's plug-in filter: owns the synthesis kernel, the
// MIDI controller manager, the cached parameter values and the transport record, and
// renders in the kernel's 32-sample blocks.
//
// Threads:
//  - audio thread: processBlock (inside the callback lock the shell holds): transport,
//    MIDI manager, MIDI routing into the kernel's direct entries, block production;
//  - engine F's message thread: initialise, prepareToPlay, setParameter, names, state, and
//    KernelIdle (50 ms), which drains the kernel's reports, moves host-side kernel messages
//    on, and applies what the audio thread handed over (learned controllers, controller
//    values, parameter values the player set from its audio thread). Every edit of the
//    kernel therefore has one producer: this thread.
// The cached values are atomics: read from any thread, written on the message thread (and
// by queueParameterFromAudio on the render thread, so that a read right after sees it).

#include "engines/meridan/plugin/VelmoraMidiManager.h"
#include "engines/meridan/synth/SoftwareKernel.h"
#include "engines/shared/SpscRing.h"
#include "plugin_filter/AudioFilterBase.h"

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <memory>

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

    // Render thread, outside processBlock: a parameter value set from the player's audio
    // thread; cached at once and applied on the message thread.
    void queueParameterFromAudio(int32_t index, float value) noexcept;
    // Message thread: a pitch-wheel position (-1..1) for the audio thread to apply before
    // its next block (the kernel's bend entry runs its commands at once: audio thread only).
    void queuePitchWheel(float bend) noexcept;
    // Message thread: what KernelIdle does every 50 ms.
    void idle();

    SoftwareKernel* getKernel() const noexcept { return kernel.get(); }
    VelmoraMidiManager& getMidiManager() noexcept { return midiManager; }
    const PlayPosition& getPosition() const noexcept { return position; }
    int getLeftover() const noexcept { return leftover; }
    uint64_t getKernelBlocksRendered() const noexcept { return kernelBlocks; }
    void setLoading(bool on) noexcept { loading.store(on); }

protected:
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
    // has not caught up, the events wait here in their order, for at most kMaxHeldBlocks
    // control blocks (the host side moves messages on every idle tick).
    static constexpr int kMaxHeldEvents = 512;
    static constexpr int kMaxHeldBlocks = 512;
    std::array<VelmoraMidiManager::Event, kMaxHeldEvents> heldEvents{};
    int heldCount = 0;
    int heldBlocks = 0;
    uint64_t kernelBlocks = 0;

    struct ParameterValue
    {
        int32_t index = 0;
        float value = 0.0f;
    };
    shared_synth::SpscRing<ParameterValue, 1024> audioParameters; // render thread -> message thread
    // Message thread -> audio thread: the latest 14-bit bend value, -1 when none waits.
    // A newer value overwrites one not yet applied (only the latest position matters).
    std::atomic<int> pendingBend{-1};
};
} // namespace meridan
