/*
 * Connects one filter to the audio device and the MIDI inputs. Starting the device sizes the
 * scratch buffer, resets the MIDI collector and prepares the filter; stopping undoes this. In
 * between, incoming MIDI waits in the collector until the next block, which is cut into pieces
 * that fit the scratch buffer, and each piece is rendered by the filter under its callback lock.
 * The prepared flag gates both the MIDI and the audio path.
 */
#include "player/standalone/AudioFilterStreamer.h"

namespace
{
// Room reserved up front for one block's MIDI, so that ordinary traffic never
// makes the audio thread grow a buffer.
constexpr size_t reservedMidiBytes = 8192;
} // namespace

AudioFilterStreamer::AudioFilterStreamer(AudioFilterBase& filterToUse,
                                         juce::AudioDeviceManager& manager)
    : filter(filterToUse)
    , deviceManager(manager)
{
    scratch.setSize(1, stoppedScratchSamples);
    scratch.clear();
    blockMidi.ensureSize(reservedMidiBytes);
    midiCollector.ensureStorageAllocated(reservedMidiBytes);
    filter.setCallbacks(this);
}

AudioFilterStreamer::~AudioFilterStreamer()
{
    // Callbacks that someone else has installed since then stay in place.
    if (filter.getCallbacks() == this)
        filter.setCallbacks(nullptr);
}

void AudioFilterStreamer::audioDeviceAboutToStart(juce::AudioIODevice* device)
{
    const double deviceRate = device != nullptr ? device->getCurrentSampleRate() : 0.0;
    sampleRate = deviceRate > 0.0 ? deviceRate : fallbackSampleRate;

    if (prepared.load())
        return;

    const int blockSize = device != nullptr ? device->getCurrentBufferSizeSamples() : 0;
    const int outputs = juce::jlimit(0, maxChannels - 1, filter.getNumOutputChannels());
    // One channel more than the outputs, because channel 0 is the silent input. An announced block
    // of 512 gives 2048 samples, one of 2000 gives 4000.
    scratch.setSize(outputs + 1, juce::jmax(minScratchSamples, 2 * blockSize));
    scratch.clear();
    // Must precede setting the flag: from then on the MIDI thread may queue messages, which need
    // the collector's sample rate.
    midiCollector.reset(sampleRate);
    prepared.store(true);
    filter.prepareToPlay(sampleRate, blockSize);
}

void AudioFilterStreamer::audioDeviceStopped()
{
    // A stop without a matching start does nothing, so the filter's resources are released once
    // per preparation.
    if (!prepared.load())
        return;

    prepared.store(false);
    filter.releaseResources();
    // Also drops messages still queued, so they do not sound at the next start.
    midiCollector.reset(sampleRate > 0.0 ? sampleRate : fallbackSampleRate);
    scratch.setSize(1, stoppedScratchSamples);
    scratch.clear();
}

void AudioFilterStreamer::handleIncomingMidiMessage(juce::MidiInput*,
                                                    const juce::MidiMessage& message)
{
    // Before the device starts the collector has no sample rate to place messages
    // with.
    if (prepared.load() && filter.acceptsMidi())
        midiCollector.addMessageToQueue(message);
}

void AudioFilterStreamer::audioDeviceIOCallbackWithContext(
    const float* const* inputChannelData, int numInputChannels, float* const* outputChannelData,
    int numOutputChannels, int numSamples, const juce::AudioIODeviceCallbackContext&)
{
    if (!prepared.load() || numSamples <= 0)
    {
        // The device plays whatever its buffers hold, so an unprepared block must still write
        // silence.
        for (int i = 0; i < numOutputChannels; ++i)
            if (outputChannelData[i] != nullptr)
                juce::FloatVectorOperations::clear(outputChannelData[i], juce::jmax(0, numSamples));
        return;
    }

    // A device may deliver a longer block than it announced; the scratch channels
    // are sized for the announced one, so such a block is rendered in pieces that
    // fit.
    const int chunk = scratch.getNumSamples();
    // With 2048 scratch samples, a block of 5000 is rendered as 2048, 2048 and 904.
    for (int offset = 0; offset < numSamples; offset += chunk)
        renderChunk(inputChannelData, numInputChannels, outputChannelData, numOutputChannels,
                    offset, juce::jmin(chunk, numSamples - offset));
}

void AudioFilterStreamer::renderChunk(const float* const* inputChannelData, int numInputChannels,
                                      float* const* outputChannelData, int numOutputChannels,
                                      int offset, int numSamples) noexcept
{
    // The collector adds to the buffer, so the previous piece's events must go first; clearing
    // keeps the reserved storage.
    blockMidi.clear();
    midiCollector.removeNextBlockOfMessages(blockMidi, numSamples);

    const int wantedInputs = juce::jlimit(0, maxChannels, filter.getNumInputChannels());
    const int wantedOutputs =
        juce::jlimit(0, scratch.getNumChannels() - 1, filter.getNumOutputChannels());

    // Null device channels are skipped and the rest move up, so the filter's channel numbers may
    // differ from the device's.
    int numIns = 0;
    for (int i = 0; i < numInputChannels && numIns < wantedInputs; ++i)
        if (inputChannelData[i] != nullptr)
            inputChannels[numIns++] = inputChannelData[i] + offset;
    // All missing inputs can share channel 0 because outputs never use it.
    while (numIns < wantedInputs)
        inputChannels[numIns++] = scratch.getReadPointer(0);

    int numOuts = 0;
    for (int i = 0; i < numOutputChannels; ++i)
    {
        if (outputChannelData[i] == nullptr)
            continue;
        if (numOuts < wantedOutputs)
            outputChannels[numOuts++] = outputChannelData[i] + offset;
        else
            juce::FloatVectorOperations::clear(outputChannelData[i] + offset, numSamples);
    }
    // If the filter wants 4 outputs and the device has 2, the last two go to scratch channels 1
    // and 2 and are not heard. The limit on wantedOutputs keeps s within the buffer.
    for (int s = 1; numOuts < wantedOutputs; ++s)
        outputChannels[numOuts++] = scratch.getWritePointer(s);

    // The filter only reads its input: the const is restored by the parameter
    // type.
    const juce::AudioSampleBuffer input(const_cast<float* const*>(inputChannels), numIns,
                                        numSamples);
    juce::AudioSampleBuffer output(outputChannels, numOuts, numSamples);

    // Whoever holds this lock keeps the filter from rendering meanwhile.
    const juce::ScopedLock lock(filter.getCallbackLock());
    filter.processBlock(input, output, false, blockMidi);
}

bool AudioFilterStreamer::getCurrentPositionInfo(PlayPosition&)
{
    // False tells the filter there is no position; the passed structure is left untouched.
    return false;
}

void AudioFilterStreamer::informHostOfParameterChange(int32_t index, float newValue)
{
    filter.setParameter(index, newValue);
}

void AudioFilterStreamer::beginParameterGesture(int32_t) {}

void AudioFilterStreamer::endParameterGesture(int32_t) {}

void AudioFilterStreamer::updateHostDisplay() {}
