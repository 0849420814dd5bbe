#pragma once

// A filter that records what its host side does to it: preparation, blocks
// (channel counts, lengths, MIDI with positions), parameters. Each output
// channel k is filled with outputLevel(k), so a test can see which device
// channel got which filter channel.

#include "plugin_filter/AudioFilterBase.h"

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

class RecordingFilter : public AudioFilterBase
{
public:
    struct MidiEvent
    {
        int position;
        std::vector<juce::uint8> bytes;
    };
    struct Block
    {
        int numInputs, numOutputs, numSamples;
        bool inputsSilent;
        std::vector<MidiEvent> midi;
    };

    static float outputLevel(int channel) { return 0.125f * static_cast<float>(channel + 1); }

    FilterDescription wanted; // what fillInPluginDescription reports
    int prepares = 0, releases = 0;
    double preparedRate = 0.0;
    int preparedBlockSize = 0;
    std::vector<Block> blocks;
    std::vector<std::pair<int32_t, float>> parametersSet;
    bool checkLockOnNextBlock = false;
    bool lockWasHeld = false;
    // Runs first thing in every block, on the audio thread.
    std::function<void()> atBlockStart;

    void fillInPluginDescription(FilterDescription& d) override { d = wanted; }
    void prepareToPlay(double rate, int32_t samplesPerBlock) override
    {
        ++prepares;
        preparedRate = rate;
        preparedBlockSize = samplesPerBlock;
    }
    void releaseResources() override { ++releases; }

    void processBlock(const juce::AudioSampleBuffer& input, juce::AudioSampleBuffer& output, bool,
                      juce::MidiBuffer& midi) override
    {
        if (atBlockStart)
            atBlockStart();
        Block b{input.getNumChannels(), output.getNumChannels(), output.getNumSamples(), true, {}};
        for (int c = 0; c < input.getNumChannels(); ++c)
            if (input.getMagnitude(c, 0, input.getNumSamples()) != 0.0f)
                b.inputsSilent = false;
        for (const auto m : midi)
            b.midi.push_back(
                {m.samplePosition, std::vector<juce::uint8>(m.data, m.data + m.numBytes)});
        blocks.push_back(std::move(b));

        for (int c = 0; c < output.getNumChannels(); ++c)
            juce::FloatVectorOperations::fill(output.getWritePointer(c), outputLevel(c),
                                              output.getNumSamples());

        if (checkLockOnNextBlock)
        {
            checkLockOnNextBlock = false;
            // Another thread cannot enter the lock while the host holds it around
            // this call.
            std::thread other(
                [this]
                {
                    lockWasHeld = !getCallbackLock().tryEnter();
                    if (!lockWasHeld)
                        getCallbackLock().exit();
                });
            other.join();
        }
    }

    AudioFilterEditor* createEditor() override { return nullptr; }
    int32_t getNumParameters() override { return 8; }
    juce::String getParameterName(int32_t) override { return {}; }
    float getParameter(int32_t) override { return 0.0f; }
    juce::String getParameterText(int32_t) override { return {}; }
    void setParameter(int32_t index, float value) override
    {
        parametersSet.emplace_back(index, value);
    }
    int32_t getNumberOfPrograms() override { return 1; }
    int32_t getCurrentProgram() override { return 0; }
    void setCurrentProgram(int32_t) override {}
    juce::String getProgramName(int32_t) override { return {}; }
    void changeProgramName(int32_t, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int32_t) override {}
};
