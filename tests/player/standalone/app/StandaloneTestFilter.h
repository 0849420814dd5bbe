#pragma once

// The filter of the test builds of the standalone program: a quiet 440 Hz sine
// on every output, counters of what the shell did to it, and answers to the
// shell's menu hooks. When destroyed it writes a report to the file named by
// WAVORIUM_TEST_REPORT (when set), one "key=value" line per counter, and
// records the same in lastReport() for in-process tests. A message-thread timer
// prints one line once audio blocks have streamed, so that a test watching the
// program's output knows audio runs.

#include "player/standalone/StandaloneFilterHooks.h"
#include "plugin_filter/AudioFilterBase.h"

#include <atomic>

class StandaloneTestFilter : public AudioFilterBase,
                             public StandaloneFilterHooks,
                             private juce::Timer
{
public:
    static constexpr int streamingReportBlocks = 50;
    static constexpr float sineLevel = 0.1f;
    static constexpr double sineHz = 440.0;

    StandaloneTestFilter();
    ~StandaloneTestFilter() override;

    void fillInPluginDescription(FilterDescription& description) override;
    void prepareToPlay(double sampleRate, int32_t blockSize) override;
    void releaseResources() override;
    void processBlock(const juce::AudioSampleBuffer& input, juce::AudioSampleBuffer& output,
                      bool accumulate, juce::MidiBuffer& midi) override;
    AudioFilterEditor* createEditor() override;
    int32_t getNumParameters() override { return 1; }
    juce::String getParameterName(int32_t) override { return "Level"; }
    float getParameter(int32_t) override { return level.load(); }
    juce::String getParameterText(int32_t) override { return juce::String(level.load(), 2); }
    void setParameter(int32_t, float value) override { level.store(value); }
    int32_t getNumberOfPrograms() override { return 1; }
    int32_t getCurrentProgram() override { return 0; }
    void setCurrentProgram(int32_t) override {}
    juce::String getProgramName(int32_t) override { return "Test"; }
    void changeProgramName(int32_t, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock& destination) override { destination.reset(); }
    void setStateInformation(const void*, int32_t) override {}

    void initialiseBeforeAudio() override { initialised.store(true); }
    void requestKeyboardSearch() override { ++keyboardSearches; }
    void toggleOptionsPage() override { ++optionsToggles; }

    // What the shell did, readable from tests in the same process.
    bool sawStandaloneFlagAtConstruction = false;
    std::atomic<int> prepares{0}, releases{0}, blocks{0}, midiEvents{0};
    std::atomic<int> lastOutputChannels{0}, lastInputChannels{0};
    std::atomic<double> preparedRate{0.0};
    std::atomic<int> preparedBlockSize{0};
    int keyboardSearches = 0, optionsToggles = 0;
    bool editorActiveAtDestruction = false;
    // Preparations and blocks that came before the shell's initialiseBeforeAudio (the
    // player's initialisation, in the real filter), and whether that came before the
    // editor was made.
    std::atomic<bool> initialised{false}, initialisedBeforeEditor{false};
    std::atomic<int> preparesBeforeInitialisation{0}, blocksBeforeInitialisation{0};

    juce::String makeReport() const;
    // The report of the last test filter destroyed in this process.
    static juce::String lastReport();

private:
    void timerCallback() override;

    std::atomic<float> level{1.0f};
    double phase = 0.0, phaseStep = 0.0;
    bool streamingPrinted = false;
};
