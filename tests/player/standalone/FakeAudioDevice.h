/*
 * Stands in for sound hardware by running no thread of its own: a callback registered with start()
 * is called only from inside render(), on the caller's thread. The device type hands out such
 * devices by name, all with the same channel counts, rate and block size, and remembers the newest
 * so that a test can reach it. A device is opened first, which settles its active channels, then
 * started, then rendered block by block. Rendering before open() would offer the callback no
 * channels.
 */
#pragma once

// An audio device and device type that exist only in the test: the test drives
// the audio callback itself, block by block, on its own thread, with as many
// channels as it likes.

#include <juce_audio_devices/juce_audio_devices.h>

#include <vector>

class FakeAudioDevice : public juce::AudioIODevice
{
public:
    FakeAudioDevice(const juce::String& deviceName, const juce::String& deviceTypeName, int inputs,
                    int outputs, double rate, int blockSize)
        : juce::AudioIODevice(deviceName, deviceTypeName)
        , numInputs(inputs)
        , numOutputs(outputs)
        , sampleRate(rate)
        , bufferSize(blockSize)
    {
    }

    // A callback still registered gets audioDeviceStopped() from here, so it has to outlive the
    // device or be stopped earlier.
    ~FakeAudioDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override { return channelNames("out", numOutputs); }
    juce::StringArray getInputChannelNames() override { return channelNames("in", numInputs); }
    juce::Array<double> getAvailableSampleRates() override { return {sampleRate}; }
    juce::Array<int> getAvailableBufferSizes() override { return {bufferSize}; }
    int getDefaultBufferSize() override { return bufferSize; }

    // The requested rate and block size are ignored; the constructor's values stay in force. The
    // empty string returned means success to JUCE.
    juce::String open(const juce::BigInteger& inputs, const juce::BigInteger& outputs, double,
                      int) override
    {
        activeInputs = inputs;
        // Drops requested channels the device lacks: with two inputs, a request for bits 0 to 3
        // leaves bits 0 and 1.
        activeInputs.setRange(numInputs, 256, false);
        activeOutputs = outputs;
        activeOutputs.setRange(numOutputs, 256, false);
        opened = true;
        return {};
    }

    void close() override
    {
        stop();
        opened = false;
    }

    bool isOpen() override { return opened; }

    // Like real devices, starting announces itself to the callback first.
    void start(juce::AudioIODeviceCallback* newCallback) override
    {
        if (newCallback != nullptr)
            newCallback->audioDeviceAboutToStart(this);
        // Stored only after the announcement, so isPlaying() is still false while the callback
        // prepares.
        callback = newCallback;
    }

    void stop() override
    {
        // The pointer is cleared before the callback hears of it, so a nested or repeated stop()
        // finds null and does not announce the stop twice.
        auto* old = callback;
        callback = nullptr;
        if (old != nullptr)
            old->audioDeviceStopped();
    }

    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return bufferSize; }
    double getCurrentSampleRate() override { return sampleRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    // Runs one block through the started callback; the active output channels are
    // pre-filled with `fill` so that untouched samples show.
    void render(int numSamples, float fill = 9.0f)
    {
        // Active channels are packed: with output bits 0 and 2 set, the callback gets two buffers,
        // and index 1 is device channel 2.
        const int ins = activeInputs.countNumberOfSetBits();
        const int outs = activeOutputs.countNumberOfSetBits();
        // At least one channel is allocated even when none is active; the callback is still told
        // the true count, zero.
        inputData.setSize(juce::jmax(1, ins), numSamples);
        inputData.clear();
        outputData.setSize(juce::jmax(1, outs), numSamples);
        for (int c = 0; c < outputData.getNumChannels(); ++c)
            juce::FloatVectorOperations::fill(outputData.getWritePointer(c), fill, numSamples);

        // Pointers are collected after both setSize() calls, which may move the sample storage.
        std::vector<const float*> inPointers;
        for (int c = 0; c < ins; ++c)
            inPointers.push_back(inputData.getReadPointer(c));
        std::vector<float*> outPointers;
        for (int c = 0; c < outs; ++c)
            outPointers.push_back(outputData.getWritePointer(c));

        // With no callback started, the outputs simply keep the fill value.
        if (callback != nullptr)
            callback->audioDeviceIOCallbackWithContext(inPointers.data(), ins, outPointers.data(),
                                                       outs, numSamples, {});
    }

    // Left as the last render() made them, for tests to inspect; the next call overwrites both.
    juce::AudioBuffer<float> inputData, outputData;

private:
    static juce::StringArray channelNames(const juce::String& prefix, int count)
    {
        juce::StringArray names;
        for (int i = 0; i < count; ++i)
            names.add(prefix + " " + juce::String(i + 1));
        return names;
    }

    int numInputs, numOutputs;
    double sampleRate;
    int bufferSize;
    juce::BigInteger activeInputs, activeOutputs;
    bool opened = false;
    juce::AudioIODeviceCallback* callback = nullptr;
};

// A device type with a fixed list of devices (empty: "no server answers", "no
// card").
class FakeAudioDeviceType : public juce::AudioIODeviceType
{
public:
    FakeAudioDeviceType(const juce::String& deviceTypeName, juce::StringArray names, int inputs = 2,
                        int outputs = 2, double rate = 44100.0, int blockSize = 256)
        : juce::AudioIODeviceType(deviceTypeName)
        , deviceNames(std::move(names))
        , numInputs(inputs)
        , numOutputs(outputs)
        , sampleRate(rate)
        , bufferSize(blockSize)
    {
    }

    void scanForDevices() override { ++scans; }
    juce::StringArray getDeviceNames(bool wantInputNames) const override
    {
        // A type without inputs lists no input devices, though its outputs still appear.
        if (wantInputNames && numInputs == 0)
            return {};
        return deviceNames;
    }
    int getDefaultDeviceIndex(bool) const override { return 0; }
    int getIndexOfDevice(juce::AudioIODevice* device, bool) const override
    {
        // Matches by name alone; null or an unlisted name gives -1.
        return device != nullptr ? deviceNames.indexOf(device->getName()) : -1;
    }
    bool hasSeparateInputsAndOutputs() const override { return true; }

    juce::AudioIODevice* createDevice(const juce::String& outputName,
                                      const juce::String& inputName) override
    {
        // One device serves both directions, and the output name wins: "A" with input "B" creates
        // "A".
        const auto name = outputName.isNotEmpty() ? outputName : inputName;
        if (!deviceNames.contains(name))
            return nullptr;
        // The caller owns the result. This pointer does not keep it alive and must not be used
        // once the device is deleted; a failed request leaves it unchanged.
        lastCreated =
            new FakeAudioDevice(name, getTypeName(), numInputs, numOutputs, sampleRate, bufferSize);
        return lastCreated;
    }

    int scans = 0;
    FakeAudioDevice* lastCreated = nullptr; // owned by the device manager

private:
    juce::StringArray deviceNames;
    int numInputs, numOutputs;
    double sampleRate;
    int bufferSize;
};
