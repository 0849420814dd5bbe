// A small plug-in filter for the VST 2 shell's tests, built with the shell's entry into a
// plug-in file of its own. It plays a sine for the last note held and reports what it saw
// (preparations and their thread, MIDI, the host's transport) in its state text, which a
// host can read as the effect's chunk.
//
// State text: "WTF1" then one "key=value" per line. setStateInformation takes "level" and
// "bright" from a text with that first line and ignores anything else.

#include "plugin_filter/AudioFilterBase.h"
#include "plugin_filter/CreatePluginFilter.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cmath>

namespace
{
constexpr const char* kStateMagic = "WTF1";

// The audio side only notes figures and getStateInformation writes them out, so a host learns what
// reached the filter by reading one chunk. Nothing resets the counters, so they cover the object's
// lifetime.
class TestFilter : public AudioFilterBase
{
public:
    void fillInPluginDescription(FilterDescription& d) override
    {
        // Shifts bind tighter than the bitwise or, so 't' lands in the top byte and 'v' in the
        // lowest.
        d.uniqueId = 't' << 24 | 'f' << 16 | 'w' << 8 | 'v';
        d.numInputChannels = 0;
        d.numOutputChannels = 2;
        d.latency = 0;
        d.isSynth = true;
        d.wantsMidiInput = true;
        d.producesMidiOutput = false;
        d.noTail = false;
        d.editorWantsKeys = false;
    }

    void prepareToPlay(double rate, int32_t block) override
    {
        // Counts repeated preparations as well; the thread, rate and block size kept are those of
        // the latest one. Frequency and amplitude are left alone, so a held note goes on from
        // phase 0.
        ++prepares;
        preparedOnMessageThread = juce::MessageManager::existsAndIsCurrentThread();
        preparedRate = rate;
        preparedBlock = block;
        phase = 0.0;
    }
    void releaseResources() override { ++releases; }

    void processBlock(const juce::AudioSampleBuffer&, juce::AudioSampleBuffer& output,
                      bool accumulate, juce::MidiBuffer& midi) override
    {
        ++blocks;
        maxBlock = std::max(maxBlock, output.getNumSamples());
        // The block's events are applied before its first sample and their positions are ignored:
        // a note placed at sample 300 sounds from sample 0, and the last note event decides what
        // the block plays.
        for (const auto meta : midi)
        {
            const auto m = meta.getMessage();
            // SysEx is sorted out first, so a SysEx message of three bytes is not counted as a
            // short message too.
            if (m.isSysEx())
            {
                ++sysexMessages;
                lastSysexBytes = meta.numBytes;
            }
            else if (meta.numBytes == 2)
                ++twoByteMessages;
            else if (meta.numBytes == 3)
                ++threeByteMessages;

            if (m.isNoteOn())
            {
                // Velocity 100 gives 100/127 = 0.787, which at the default level of 0.8 makes a
                // sine with a peak of about 0.63. A note-on with velocity 0 counts as a note-off
                // in JUCE and ends up in the next branch, which silences whatever key is sounding.
                frequency = juce::MidiMessage::getMidiNoteInHertz(m.getNoteNumber());
                amplitude = m.getFloatVelocity();
            }
            else if (m.isNoteOff())
                amplitude = 0.0;
            else if (m.isController() && m.getControllerNumber() == 7)
                sendParameterToHost(0, m.getControllerValue() / 127.0f);
            else if (m.isController() && m.getControllerNumber() == 8)
            {
                // Controller 8, at whatever value, opens and closes a gesture on parameter 1
                // without a change of value between, then asks for a display update.
                getCallbacks()->beginParameterGesture(1);
                getCallbacks()->endParameterGesture(1);
                getCallbacks()->updateHostDisplay();
            }
        }

        PlayPosition p;
        positionKnown = getCallbacks() != nullptr && getCallbacks()->getCurrentPositionInfo(p);
        // When the host gives no position, the last known one stays in place, so the state text
        // must be read together with positionKnown.
        if (positionKnown)
            position = p;

        // The step is in cycles per sample, e.g. 440 / 44100 = 0.00998. The fallback rate avoids a
        // division by zero before a sample rate is set.
        const double increment = frequency / (getSampleRate() > 0 ? getSampleRate() : 44100.0);
        for (int i = 0; i < output.getNumSamples(); ++i)
        {
            const auto v = static_cast<float>(
                std::sin(2.0 * juce::MathConstants<double>::pi * phase) * amplitude * level);
            for (int c = 0; c < output.getNumChannels(); ++c)
            {
                // With accumulate set, the sine is added to what the buffer already holds;
                // otherwise it overwrites it.
                if (accumulate)
                    output.addSample(c, i, v);
                else
                    output.setSample(c, i, v);
            }
            phase += increment;
            // Subtracting 1 rather than setting 0 keeps the fraction, so the wave runs on without
            // a jump. One subtraction is enough at usual rates: note 127 is about 12544 Hz, or
            // 0.28 cycles per sample at 44100.
            if (phase >= 1.0)
                phase -= 1.0;
        }
    }

    AudioFilterEditor* createEditor() override { return nullptr; }
    int32_t getNumParameters() override { return 3; }
    juce::String getParameterName(int32_t index) override
    {
        // The third name has 18 characters, well over the 8 of the format's parameter names.
        static const char* names[] = {"Level", "Brightness", "A Rather Long Name"};
        return index >= 0 && index < 3 ? names[index] : "";
    }
    float getParameter(int32_t index) override
    {
        // Parameter 2 has a name but no value behind it: it reads as 0, and setParameter ignores
        // writes to it.
        return index == 0 ? level : index == 1 ? bright : 0.0f;
    }
    juce::String getParameterText(int32_t index) override
    {
        return juce::String(getParameter(index), 2);
    }
    void setParameter(int32_t index, float value) override
    {
        if (index == 0)
            level = value;
        else if (index == 1)
            bright = value;
    }
    int32_t getNumberOfPrograms() override { return 0; }
    int32_t getCurrentProgram() override { return 0; }
    void setCurrentProgram(int32_t) override {}
    juce::String getProgramName(int32_t) override { return {}; }
    void changeProgramName(int32_t, const juce::String&) override {}

    void getStateInformation(juce::MemoryBlock& dest) override
    {
        juce::String s;
        // The first line must be exactly this text, because setStateInformation compares it before
        // reading on.
        s << kStateMagic << "\n";
        s << "level=" << level << "\n";
        s << "bright=" << bright << "\n";
        s << "prepares=" << prepares.load() << "\n";
        s << "releases=" << releases << "\n";
        s << "preparedOnMessageThread=" << (preparedOnMessageThread ? 1 : 0) << "\n";
        s << "rate=" << preparedRate << "\n";
        s << "block=" << preparedBlock << "\n";
        s << "blocks=" << blocks << "\n";
        s << "maxBlock=" << maxBlock << "\n";
        s << "sysex=" << sysexMessages << "\n";
        s << "lastSysexBytes=" << lastSysexBytes << "\n";
        s << "twoByte=" << twoByteMessages << "\n";
        s << "threeByte=" << threeByteMessages << "\n";
        s << "positionKnown=" << (positionKnown ? 1 : 0) << "\n";
        s << "bpm=" << position.bpm << "\n";
        s << "frameRate=" << position.frameRate << "\n";
        s << "editOrigin=" << position.editOriginTime << "\n";
        s << "playing=" << (position.isPlaying ? 1 : 0) << "\n";
        s << "recording=" << (position.isRecording ? 1 : 0) << "\n";
        // Asked at this moment rather than stored, so it tells which thread is fetching the state.
        s << "stateOnMessageThread=" << (juce::MessageManager::existsAndIsCurrentThread() ? 1 : 0)
          << "\n";
        s << "timeSig=" << position.timeSigNumerator << "/" << position.timeSigDenominator << "\n";
        // The byte count leaves out the terminating zero, so the chunk is plain text of exactly
        // that length.
        dest.append(s.toRawUTF8(), s.getNumBytesAsUTF8());
    }

    void setStateInformation(const void* data, int32_t size) override
    {
        const juce::String text = juce::String::fromUTF8(static_cast<const char*>(data), size);
        juce::StringArray lines;
        lines.addLines(text);
        // Returning here leaves level and bright as they were, for empty data as well as for
        // foreign text.
        if (lines.isEmpty() || lines[0] != kStateMagic)
            return;
        // The filter's own chunk can be fed back: the first line and the counters match neither
        // prefix, so only the two values are restored.
        for (const auto& line : lines)
        {
            // Values are clamped, so "level=1.7" becomes 1.0. Text that is not a number reads as
            // 0.
            if (line.startsWith("level="))
                level = juce::jlimit(0.0f, 1.0f,
                                     line.fromFirstOccurrenceOf("=", false, false).getFloatValue());
            else if (line.startsWith("bright="))
                bright = juce::jlimit(
                    0.0f, 1.0f, line.fromFirstOccurrenceOf("=", false, false).getFloatValue());
        }
    }

private:
    float level = 0.8f, bright = 0.5f;
    std::atomic<int> prepares{0};
    int releases = 0, blocks = 0, maxBlock = 0;
    bool preparedOnMessageThread = false;
    double preparedRate = 0.0;
    int32_t preparedBlock = 0;
    int sysexMessages = 0, lastSysexBytes = 0, twoByteMessages = 0, threeByteMessages = 0;
    bool positionKnown = false;
    PlayPosition position;
    double phase = 0.0, frequency = 440.0, amplitude = 0.0;
};
} // namespace

// Stands outside the unnamed namespace so that the shell's entry can link to it. No pointer is
// kept here; the caller owns the new filter.
AudioFilterBase* createPluginFilter()
{
    return new TestFilter();
}
