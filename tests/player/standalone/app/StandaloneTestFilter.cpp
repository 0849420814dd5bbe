/*
 * Plays a sine through the standalone shell and counts what the shell does to the filter, so that
 * tests can check the order of its calls. Preparations, blocks and the making of the editor are
 * each compared with the initialised flag at the moment they happen. The counters are atomics
 * because the audio callbacks update them while the timer and tests read them. Destruction turns
 * them into a report, kept in a variable that outlives the filter and optionally written to a
 * file.
 */
#include "tests/player/standalone/app/StandaloneTestFilter.h"

#include "keyboard/StandaloneFlag.h"
#include "platform/SafeFileWriter.h"
#include "player/standalone/PluginFilterFactory.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

AudioFilterBase* createPluginFilter()
{
    return new StandaloneTestFilter();
}

namespace
{
// Each destroyed filter overwrites this, so a test has to read it before another filter goes away.
juce::String lastDestroyedReport;

class TestEditor : public AudioFilterEditor
{
public:
    TestEditor()
    {
        label.setText("Wavorium test filter", juce::dontSendNotification);
        addAndMakeVisible(label);
        setSize(320, 120);
    }
    void resized() override { label.setBounds(getLocalBounds().reduced(10)); }

private:
    juce::Label label;
};
} // namespace

StandaloneTestFilter::StandaloneTestFilter()
{
    sawStandaloneFlagAtConstruction = Standalone::isStandalone();
    startTimer(100);
}

StandaloneTestFilter::~StandaloneTestFilter()
{
    // The timer stops first so that no callback meets a half-destroyed filter, and the editor
    // check comes before makeReport because the report includes its result.
    stopTimer();
    editorActiveAtDestruction = getActiveEditor() != nullptr;
    lastDestroyedReport = makeReport();
    // An unset variable and an empty one both mean that no file is written.
    if (const char* path = std::getenv("WAVORIUM_TEST_REPORT"); path != nullptr && *path != 0)
        SafeFileWriter::writeText(juce::File(juce::String::fromUTF8(path)), lastDestroyedReport);
}

juce::String StandaloneTestFilter::lastReport()
{
    return lastDestroyedReport;
}

juce::String StandaloneTestFilter::makeReport() const
{
    juce::String r;
    r << "standaloneFlag=" << (sawStandaloneFlagAtConstruction ? 1 : 0) << "\n"
      << "prepares=" << prepares.load() << "\n"
      << "releases=" << releases.load() << "\n"
      << "blocks=" << blocks.load() << "\n"
      << "midiEvents=" << midiEvents.load() << "\n"
      << "sampleRate=" << juce::String(preparedRate.load(), 0) << "\n"
      << "blockSize=" << preparedBlockSize.load() << "\n"
      << "inputChannels=" << lastInputChannels.load() << "\n"
      << "outputChannels=" << lastOutputChannels.load() << "\n"
      << "editorActiveAtDestruction=" << (editorActiveAtDestruction ? 1 : 0) << "\n"
      << "preparesBeforeInitialisation=" << preparesBeforeInitialisation.load() << "\n"
      << "blocksBeforeInitialisation=" << blocksBeforeInitialisation.load() << "\n"
      << "initialisedBeforeEditor=" << (initialisedBeforeEditor.load() ? 1 : 0) << "\n";
    return r;
}

void StandaloneTestFilter::fillInPluginDescription(FilterDescription& d)
{
    d.uniqueId = 0x57547374; // 'WTst'
    d.numInputChannels = 0;
    d.numOutputChannels = 2;
    d.isSynth = true;
    d.wantsMidiInput = true;
}

void StandaloneTestFilter::prepareToPlay(double rate, int32_t samplesPerBlock)
{
    preparedRate.store(rate);
    preparedBlockSize.store(samplesPerBlock);
    phase = 0.0;
    // Radians per sample: at 48000 Hz this is 2π · 440 / 48000, about 0.0576, or roughly 109
    // samples per cycle. The rate must not be zero.
    phaseStep = juce::MathConstants<double>::twoPi * sineHz / rate;
    ++prepares;
    if (!initialised.load())
        ++preparesBeforeInitialisation;
}

void StandaloneTestFilter::releaseResources()
{
    ++releases;
}

// The input's samples are never read; only its channel count is recorded. With accumulate set, the
// sine is added to what the output already holds, otherwise it replaces it.
void StandaloneTestFilter::processBlock(const juce::AudioSampleBuffer& input,
                                        juce::AudioSampleBuffer& output, bool accumulate,
                                        juce::MidiBuffer& midi)
{
    const int n = output.getNumSamples();
    const float gain = sineLevel * level.load();
    double p = phase;
    for (int i = 0; i < n; ++i)
    {
        const float s = gain * static_cast<float>(std::sin(p));
        // The phase advances once per sample frame, outside the channel loop, so all channels
        // carry the same signal at the right pitch.
        p += phaseStep;
        for (int c = 0; c < output.getNumChannels(); ++c)
        {
            float* out = output.getWritePointer(c);
            out[i] = accumulate ? out[i] + s : s;
        }
    }
    // Carrying the phase over keeps the sine continuous between blocks, and wrapping it keeps the
    // value small, so precision doesn't fade on long runs.
    phase = std::fmod(p, juce::MathConstants<double>::twoPi);

    midiEvents += midi.getNumEvents();
    lastInputChannels.store(input.getNumChannels());
    lastOutputChannels.store(output.getNumChannels());
    ++blocks;
    if (!initialised.load())
        ++blocksBeforeInitialisation;
}

AudioFilterEditor* StandaloneTestFilter::createEditor()
{
    // Taken at the moment the editor is requested; a further editor overwrites the earlier answer.
    initialisedBeforeEditor.store(initialised.load());
    return new TestEditor();
}

// Polls the block counter so that the audio callback never has to print. The line appears once per
// filter, at the first tick that finds 50 or more blocks.
void StandaloneTestFilter::timerCallback()
{
    if (streamingPrinted || blocks.load() < streamingReportBlocks)
        return;
    streamingPrinted = true;
    std::printf("test filter: audio streaming, %d blocks, %d outputs\n", blocks.load(),
                lastOutputChannels.load());
    // Output to a pipe is usually buffered in blocks; without the flush a watching test might not
    // see the line until the program ends.
    std::fflush(stdout);
}
