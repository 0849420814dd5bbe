// The VST 2 shell seen from a host: a plug-in file made of the shell's entry, the wrapper
// and a small test filter, loaded by our host through the binary interface.

#include "tests/support/AudioAnalysis.h"
#include "tools/vsthost/VstPluginHost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace
{
juce::File shellPluginFile()
{
    return juce::File(WAVORIUM_SHELL_TEST_PLUGIN_PATH);
}

// Returns a value, so it can't use ASSERT_NE, which needs a void function; a failed load is
// reported here and callers must still stop on null.
std::unique_ptr<VstPluginHost> loadShell(const VstHostSettings& settings = VstHostSettings())
{
    juce::String error;
    auto host = VstPluginHost::load(shellPluginFile(), error, settings);
    EXPECT_NE(host, nullptr) << error;
    return host;
}

// The test filter reports what it saw as its state text, one key=value per line.
juce::StringPairArray stateOf(VstPluginHost& host)
{
    // A new chunk is fetched on each call, so the result is a snapshot: read it again after
    // changing anything. A line timeSig=7/8 becomes key timeSig with value 7/8, and lines without
    // an equals sign are skipped.
    const juce::MemoryBlock chunk = host.getChunk();
    juce::StringArray lines;
    lines.addLines(chunk.toString());
    juce::StringPairArray state;
    for (const auto& line : lines)
        if (line.contains("="))
            state.set(line.upToFirstOccurrenceOf("=", false, false),
                      line.fromFirstOccurrenceOf("=", false, false));
    return state;
}

int stateInt(VstPluginHost& host, const char* key)
{
    return stateOf(host)[key].getIntValue();
}
} // namespace

TEST(JuceVSTWrapper, DescribesTheFilterAsAnEffect)
{
    auto host = loadShell();
    ASSERT_NE(host, nullptr);
    AEffect* e = host->getEffect();
    EXPECT_EQ(e->magic, kEffectMagic);
    EXPECT_EQ(e->uniqueID, vstFourCC('t', 'f', 'w', 'v'));
    EXPECT_NE(e->flags & effFlagsIsSynth, 0);
    EXPECT_NE(e->flags & effFlagsCanReplacing, 0);
    EXPECT_NE(e->flags & effFlagsProgramChunks, 0);
    EXPECT_NE(e->flags & effFlagsHasEditor, 0);
    EXPECT_EQ(e->flags & effFlagsNoSoundInStop, 0);
    EXPECT_EQ(e->numInputs, 0);
    EXPECT_EQ(e->numOutputs, 2);
    EXPECT_EQ(e->numParams, 3);
    EXPECT_EQ(e->numPrograms, 0);
    EXPECT_EQ(e->initialDelay, 0);

    EXPECT_EQ(host->getEffectName(), "Wavorium");
    EXPECT_EQ(host->getVendorString(), "Velmora");
    EXPECT_EQ(host->getProductString(), "Wavorium");
    EXPECT_EQ(host->getVendorVersion(), 2510);
    EXPECT_EQ(host->getPlugCategory(), kPlugCategSynth);
    EXPECT_EQ(host->getVstVersion(), kVstVersion);
    EXPECT_EQ(host->getParameterName(0), "Level");
    EXPECT_EQ(host->getParameterName(2), "A Rather"); // 8 characters
    EXPECT_EQ(host->getParameterDisplay(0), "0.80");
    EXPECT_EQ(host->dispatch(effKeysRequired), 1); // the filter needs no keys
    EXPECT_EQ(host->dispatch(effCanBeAutomated, 1), 1);

    char text[64];
    std::strcpy(text, "untouched");
    EXPECT_EQ(host->dispatch(effGetProgramNameIndexed, 0, 0, text), 0); // no programs

    struct Case
    {
        const char* text;
        VstInt32 answer;
    };
    // 1 is yes, -1 no and 0 unknown. Spelling counts: receiveVstMidiEvents gets 1, while the
    // singular receiveVstMidiEvent is unknown and gets 0.
    for (const Case c :
         {Case{"receiveVstEvents", 1}, Case{"receiveVstMidiEvents", 1},
          Case{"receiveVstMidiEvent", 0}, Case{"sendVstEvents", -1}, Case{"sendVstMidiEvent", -1},
          Case{"receiveVstTimeInfo", 1}, Case{"conformsToWindowRules", 1}, Case{"bypass", 0}})
        EXPECT_EQ(host->canDo(c.text), c.answer) << c.text;
}

TEST(JuceVSTWrapper, ExportsTheEntryUnderThreeNames)
{
    juce::DynamicLibrary lib;
    ASSERT_TRUE(lib.open(shellPluginFile().getFullPathName()));
    void* vstMain = lib.getFunction("VSTPluginMain");
    ASSERT_NE(vstMain, nullptr);
    // Older hosts look the entry up as main; all three names must lead to the same function, not
    // merely exist.
    EXPECT_EQ(lib.getFunction("main"), vstMain);
    EXPECT_EQ(lib.getFunction("MAIN"), vstMain);
}

TEST(JuceVSTWrapper, NoEffectForAHostThatAnswersVersionZero)
{
    VstHostSettings settings;
    // Zero is what the host answers when asked for its version; the load must then end without an
    // effect.
    settings.versionAnswer = 0;
    juce::String error;
    EXPECT_EQ(VstPluginHost::load(shellPluginFile(), error, settings), nullptr);
}

TEST(JuceVSTWrapper, ResumePreparesTheFilterOnTheMessageThread)
{
    VstHostSettings settings;
    settings.sampleRate = 48000.0;
    settings.blockSize = 256;
    auto host = loadShell(settings);
    ASSERT_NE(host, nullptr);
    host->start();
    auto state = stateOf(*host);
    EXPECT_GE(state["prepares"].getIntValue(), 1);
    EXPECT_EQ(state["preparedOnMessageThread"], "1");
    EXPECT_EQ(state["rate"].getDoubleValue(), 48000.0);
    EXPECT_EQ(state["block"], "256");
    // The host asked for the chunk from its own thread; the filter answered on its own.
    EXPECT_EQ(state["stateOnMessageThread"], "1");

    // A sample-rate change while playing prepares again at once.
    const int before = state["prepares"].getIntValue();
    host->setSampleRate(96000.0);
    state = stateOf(*host);
    EXPECT_EQ(state["prepares"].getIntValue(), before + 1);
    EXPECT_EQ(state["rate"].getDoubleValue(), 96000.0);

    host->stop();
    // One release over the whole run: the second prepare, caused by the new rate, did not release
    // first.
    EXPECT_EQ(stateInt(*host, "releases"), 1);
}

TEST(JuceVSTWrapper, AHostThatNeverResumesStillGetsSoundPreparedOffTheAudioThread)
{
    auto host = loadShell();
    ASSERT_NE(host, nullptr);
    host->dispatch(effOpen);

    // The first call asks the message thread to resume and is silent itself.
    host->noteOn(69, 127);
    EXPECT_EQ(audio_analysis::peak(host->render(512)[0]), 0.0);

    double level = 0.0;
    // Preparation happens on another thread, so its moment is unknown: up to 1000 tries with 5 ms
    // after each silent one, about 5 s at least before giving up. The note is sent again each time
    // so that the first block with sound has its own note-on.
    for (int attempt = 0; attempt < 1000 && level == 0.0; ++attempt)
    {
        host->noteOn(69, 127);
        level = audio_analysis::rms(host->render(512)[0]);
        if (level == 0.0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Level 0.8 × velocity 1 sine: rms 0.566, within 1 %.
    EXPECT_NEAR(level, 0.5657, 0.0057);
    const auto state = stateOf(*host);
    // Still one prepare, however many silent blocks came before it.
    EXPECT_EQ(state["prepares"], "1");
    EXPECT_EQ(state["preparedOnMessageThread"], "1");
    EXPECT_EQ(state["rate"].getDoubleValue(), 44100.0);
}

TEST(JuceVSTWrapper, AccumulatingCallsAddAndLeaveBuffersAloneBeforeResume)
{
    auto host = loadShell();
    ASSERT_NE(host, nullptr);
    // The buffers start at 0.25 rather than 0, so that writing silence over them would show.
    // Before resume the value must stay; afterwards, without a note, 0.25 + 0 is still 0.25.
    const auto& untouched = host->renderAccumulating(64, 0.25f);
    EXPECT_EQ(untouched[0][10], 0.25f);

    host->start();
    const auto& silentAdd = host->renderAccumulating(64, 0.25f); // no note: adds zero
    EXPECT_FLOAT_EQ(silentAdd[1][10], 0.25f);
}

TEST(JuceVSTWrapper, SysexAndShortMessagesReachTheFilterWithTheirLengths)
{
    auto host = loadShell();
    ASSERT_NE(host, nullptr);
    host->start();
    // Nine bytes, two of them zero, so the length must come from the event's byte count and not
    // from a terminator.
    host->queueSysex(0, {0xF0, 0x00, 0x20, 0x6B, 0x7F, 0x42, 0x02, 0x00, 0xF7});
    host->queueMidi(1, 0xC0, 5, 99); // program change: two bytes, whatever follows
    host->queueMidi(2, 0x90, 60, 100);
    host->queueMidi(3, 0x05, 1, 2);    // no status byte: dropped
    host->queueSysex(4, {0x12, 0x34}); // not a system-exclusive message: dropped
    host->render(64);
    EXPECT_EQ(host->lastEventsAnswer(), 1);
    auto state = stateOf(*host);
    EXPECT_EQ(state["sysex"], "1");
    EXPECT_EQ(state["lastSysexBytes"], "9");
    EXPECT_EQ(state["twoByte"], "1");
    EXPECT_EQ(state["threeByte"], "1");

    // A hand-made list: a null entry, a sysex event without data, an unknown type.
    VstMidiSysexEvent empty{};
    empty.type = kVstSysExType;
    // Claims 100 bytes while its data pointer stays null, so the length alone must not be
    // believed.
    empty.dumpBytes = 100;
    VstEvent unknown{};
    unknown.type = 99;
    // VstEvents declares two entries; one more pointer's room makes space for the third, and
    // alignas lets the byte array be used as a VstEvents.
    alignas(VstEvents) unsigned char storage[sizeof(VstEvents) + sizeof(VstEvent*)] = {};
    auto* list = reinterpret_cast<VstEvents*>(storage);
    list->numEvents = 3;
    VstEvent** slots = list->events;
    slots[0] = nullptr;
    slots[1] = reinterpret_cast<VstEvent*>(&empty);
    slots[2] = &unknown;
    EXPECT_EQ(host->dispatch(effProcessEvents, 0, 0, list), 1);
    host->render(64);
    // The count runs on across blocks, so 1 is the message from the first block and the empty
    // event added nothing.
    EXPECT_EQ(stateInt(*host, "sysex"), 1);
}

TEST(JuceVSTWrapper, TransportFromTheHostsTimeInformation)
{
    struct Case
    {
        const char* what;
        int32_t smpteCode;
        // In 1/80 of a frame: 2000 is 25 frames, which at 25 fps is 1.0 s; 1920 is 24 frames, 1.0
        // s at 24 fps; 80 is one frame, 1.0 s at 1 fps.
        int32_t smpteOffset;
        bool playing;
        bool recording;
        int expectedFrameRate;
        double expectedEditOrigin;
        const char* expectedPlaying;
    };
    // Codes 7 and 13 come with an offset of 2000, but without a known rate it can't be turned into
    // seconds, so the origin must be 0 and the rate 99, JUCE's value for unknown.
    const Case cases[] = {
        {"25 fps, offset 2000", 1, 2000, true, false, 1, 1.0, "1"},
        {"24 fps, offset 1920", 0, 1920, true, false, 0, 1.0, "1"},
        {"film 16 mm counts 1 fps", 6, 80, false, false, 6, 1.0, "0"},
        {"code 7 has no table entry", 7, 2000, true, false, 99, 0.0, "1"},
        {"code 13 has no table entry", 13, 2000, true, false, 99, 0.0, "1"},
        {"no SMPTE", -1, 0, true, false, 99, 0.0, "1"},
        {"recording counts as playing", -1, 0, false, true, 99, 0.0, "1"},
    };
    for (const auto& c : cases)
    {
        VstHostSettings settings;
        // 97 bpm and 7/8 differ from the usual 120 and 4/4, so a built-in fallback could not pass
        // for the host's answer.
        settings.tempo = 97.0;
        settings.timeSigNumerator = 7;
        settings.timeSigDenominator = 8;
        settings.smpteFrameRate = c.smpteCode;
        settings.smpteOffset = c.smpteOffset;
        settings.playing = c.playing;
        settings.recording = c.recording;
        auto host = loadShell(settings);
        ASSERT_NE(host, nullptr);
        host->start();
        host->render(32);
        const auto state = stateOf(*host);
        EXPECT_EQ(state["positionKnown"], "1") << c.what;
        EXPECT_EQ(state["bpm"].getDoubleValue(), 97.0) << c.what;
        EXPECT_EQ(state["timeSig"], "7/8") << c.what;
        EXPECT_EQ(state["frameRate"].getIntValue(), c.expectedFrameRate) << c.what;
        EXPECT_NEAR(state["editOrigin"].getDoubleValue(), c.expectedEditOrigin, 1e-9) << c.what;
        EXPECT_EQ(state["playing"], c.expectedPlaying) << c.what;
    }
}

TEST(JuceVSTWrapper, NoTransportWithoutTimeInformationOrItsSampleRate)
{
    // First pass: the host gives no time information. Second pass: it does, but with sample rate
    // 0, which can't turn a sample position into seconds. positionKnown must be 0 in both.
    for (const bool answer : {false, true})
    {
        VstHostSettings settings;
        settings.answerTimeInfo = answer;
        settings.timeInfoSampleRate = 0.0; // matters only when there is an answer
        auto host = loadShell(settings);
        ASSERT_NE(host, nullptr);
        host->start();
        host->render(32);
        EXPECT_EQ(stateOf(*host)["positionKnown"], "0") << "answer " << answer;
    }
}

TEST(JuceVSTWrapper, StateChunkRoundTripsAndBadChunksChangeNothing)
{
    auto first = loadShell();
    ASSERT_NE(first, nullptr);
    first->setParameter(0, 0.3f);
    first->setParameter(1, 0.9f);
    const juce::MemoryBlock chunk = first->getChunk();
    ASSERT_GT(chunk.getSize(), 0u);

    auto second = loadShell();
    ASSERT_NE(second, nullptr);
    // The answer is 0 even for a chunk that was taken, so the parameter values are the proof.
    EXPECT_EQ(second->setChunk(chunk.getData(), chunk.getSize()), 0);
    EXPECT_FLOAT_EQ(second->getParameter(0), 0.3f);
    EXPECT_FLOAT_EQ(second->getParameter(1), 0.9f);

    juce::MemoryBlock garbage(300);
    // A fixed pattern gives the same bytes on each run. Only the low byte is kept: 7, 138, then
    // 269 becomes 13.
    for (size_t i = 0; i < garbage.getSize(); ++i)
        garbage[i] = static_cast<char>(i * 131 + 7);
    // These three go in as raw dispatches, so pointer and size can contradict each other. None may
    // disturb the values set by the good chunk above.
    second->dispatch(effSetChunk, 0, 0, const_cast<void*>(chunk.getData()));  // zero size
    second->dispatch(effSetChunk, 0, 100, nullptr);                           // no data
    second->dispatch(effSetChunk, 0, -5, const_cast<void*>(chunk.getData())); // negative size
    second->setChunk(garbage.getData(), garbage.getSize());                   // garbage
    EXPECT_FLOAT_EQ(second->getParameter(0), 0.3f);
    EXPECT_FLOAT_EQ(second->getParameter(1), 0.9f);
    EXPECT_EQ(second->dispatch(effGetChunk, 0, 0, nullptr), 0);
}

TEST(JuceVSTWrapper, BlocksOfOneAndLargerThanAnnounced)
{
    VstHostSettings settings;
    // Announces 512, then goes far below and far above it: 1024 blocks of one frame, then one of
    // 8192, 16 times the announced size.
    settings.blockSize = 512;
    auto host = loadShell(settings);
    ASSERT_NE(host, nullptr);
    host->start();
    host->noteOn(69, 127);
    std::vector<float> ones;
    for (int i = 0; i < 1024; ++i)
        ones.push_back(host->render(1)[0][0]);
    const auto big = host->render(8192);
    EXPECT_TRUE(audio_analysis::allFinite(ones));
    EXPECT_TRUE(audio_analysis::allFinite(big[0]));
    EXPECT_NEAR(audio_analysis::rms(big[0]), 0.5657, 0.0057);
    EXPECT_GT(audio_analysis::rms(ones), 0.5);
    // The filter got the whole 8192 in one call; had the wrapper cut it into announced blocks,
    // this would read 512.
    EXPECT_EQ(stateInt(*host, "maxBlock"), 8192);
}

TEST(JuceVSTWrapper, FilterCallbacksReachTheHost)
{
    auto host = loadShell();
    ASSERT_NE(host, nullptr);
    host->start();
    host->queueMidi(0, 0xB0, 7, 127); // the test filter reports this as a parameter change
    host->queueMidi(0, 0xB0, 8, 0);   // and this as a gesture and a display update
    host->render(32);
    EXPECT_EQ(host->getObservations().automateIndex.load(), 0);
    EXPECT_FLOAT_EQ(host->getObservations().automateValue.load(), 1.0f);
    EXPECT_FLOAT_EQ(host->getParameter(0), 1.0f); // the automated set reaches the filter
    // Exactly one of each for the two controllers together, so the plain parameter change opens no
    // gesture.
    EXPECT_EQ(host->hostCallCount(audioMasterBeginEdit), 1);
    EXPECT_EQ(host->hostCallCount(audioMasterEndEdit), 1);
    EXPECT_EQ(host->hostCallCount(audioMasterUpdateDisplay), 1);
    EXPECT_GE(host->hostCallCount(audioMasterWantMidi), 1);
}

TEST(JuceVSTWrapper, TwoInstancesShareOneMessageThread)
{
    auto a = loadShell();
    auto b = loadShell();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    a->start();
    b->start();
    a.reset(); // closing one leaves the other working
    b->noteOn(69, 127);
    EXPECT_GT(audio_analysis::rms(b->render(1024)[0]), 0.5);
    // The new rate makes b prepare again after a has gone, so the flag read below speaks of a
    // message thread that survived the first close.
    b->setSampleRate(48000.0);
    EXPECT_EQ(stateOf(*b)["preparedOnMessageThread"], "1");
}
