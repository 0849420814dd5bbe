// The deliverable against hosts that misbehave: null pointers, empty and damaged chunks,
// calls before any resume, blocks of one sample and blocks larger than announced, and a
// sample rate that is no rate. None of it may crash; every call gets a defined answer, and
// the player keeps working afterwards.

#include "tests/vst_shell/WavoriumPluginSupport.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

using namespace WavoriumPluginTest;

namespace
{
// A player over the staged engines, resumed, its start-up switch (if any) completed.
std::unique_ptr<VstPluginHost> startedPlayer(const VstHostSettings& settings = {})
{
    auto host = loadPlayer(settings);
    if (host != nullptr)
    {
        host->start();
        host->render(64);
        host->render(64);
    }
    return host;
}

double pitchOf(const std::vector<float>& samples)
{
    return audio_analysis::estimatePitchHz(samples.data(), samples.size(), 44100.0);
}
} // namespace

TEST(WavoriumPluginBadHost, NullPointersGetDefinedAnswers)
{
    ScopedTestEnvironment env;
    stageInstallation(env);
    auto host = startedPlayer();
    ASSERT_NE(host, nullptr);
    AEffect* e = host->getEffect();

    // No effect at all.
    EXPECT_EQ(e->dispatcher(nullptr, effGetVstVersion, 0, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(e->getParameter(nullptr, 0), 0.0f);
    e->setParameter(nullptr, 0, 1.0f);
    float* noOutputs[2] = {nullptr, nullptr};
    e->processReplacing(nullptr, noOutputs, noOutputs, 16);
    e->process(nullptr, noOutputs, noOutputs, 16);

    // Opcodes that read or write through the pointer, given none.
    for (VstInt32 opcode :
         {effSetProgramName, effGetProgramName, effGetParamLabel, effGetParamDisplay,
          effGetParamName, effEditGetRect, effGetChunk, effSetChunk, effProcessEvents,
          effString2Parameter, effGetProgramNameIndexed, effGetInputProperties,
          effGetOutputProperties, effGetEffectName, effGetVendorString, effGetProductString,
          effCanDo, effGetMidiProgramName, effGetCurrentMidiProgram})
        EXPECT_EQ(host->dispatch(opcode, 0, 16, nullptr), 0) << "opcode " << opcode;
    EXPECT_EQ(host->dispatch(9999), 0); // unknown opcode

    // Missing channel pointers: nothing written, nothing read.
    std::vector<float> left(64, 1.0f), right(64, 1.0f);
    e->processReplacing(e, nullptr, nullptr, 64);
    float* oneMissing[2] = {left.data(), nullptr};
    e->processReplacing(e, nullptr, oneMissing, 64);
    EXPECT_EQ(audio_analysis::peak(left), 0.0) << "a replacing call writes silence or nothing";
    std::fill(left.begin(), left.end(), 1.0f);
    float* outs[2] = {left.data(), right.data()};
    e->processReplacing(e, nullptr, outs, 0);
    e->processReplacing(e, nullptr, outs, -5);
    EXPECT_EQ(left[0], 1.0f);
    EXPECT_EQ(right[0], 1.0f);

    // Event lists with holes: a null event, a short message without a status byte, a
    // system-exclusive event without its bytes, a negative count.
    struct
    {
        VstEvents list;
        VstEvent* more[4];
    } events{};
    VstMidiEvent dataOnly{};
    dataOnly.type = kVstMidiType;
    dataOnly.byteSize = sizeof(VstMidiEvent);
    dataOnly.midiData[0] = 0x45;
    VstMidiSysexEvent emptySysex{};
    emptySysex.type = kVstSysExType;
    emptySysex.byteSize = sizeof(VstMidiSysexEvent);
    emptySysex.dumpBytes = 100;
    emptySysex.sysexDump = nullptr;
    events.list.numEvents = 3;
    events.list.events[0] = nullptr;
    events.list.events[1] = reinterpret_cast<VstEvent*>(&dataOnly);
    events.more[0] = reinterpret_cast<VstEvent*>(&emptySysex);
    EXPECT_EQ(host->dispatch(effProcessEvents, 0, 0, &events.list), 1);
    events.list.numEvents = -7;
    EXPECT_EQ(host->dispatch(effProcessEvents, 0, 0, &events.list), 1);

    // Still a working instrument.
    host->noteOn(69, 100);
    const auto out = host->renderSamples(8192);
    EXPECT_NEAR(channelRms(out), kSineRms, kSineRms * 0.01);
    EXPECT_NEAR(audio_analysis::centsBetween(pitchOf(out[0]), 440.0), 0.0, 1.0);
}

TEST(WavoriumPluginBadHost, EmptyAndDamagedChunksChangeNothing)
{
    ScopedTestEnvironment env;
    stageInstallation(env);
    writePreferences(0.6, "S2");
    auto host = startedPlayer();
    ASSERT_NE(host, nullptr);
    host->setParameter(1, 0.3f);
    const juce::MemoryBlock good = host->getChunk();
    const auto goodState = chunkElement(good);
    ASSERT_NE(goodState, nullptr);
    ASSERT_EQ(goodState->getStringAttribute("preset_identifier"), "S2");

    juce::MemoryBlock garbage(300);
    for (size_t i = 0; i < garbage.getSize(); ++i)
        garbage[i] = static_cast<char>(i * 131 + 7);
    // A zlib header followed by bytes that do not inflate.
    juce::MemoryBlock badStream(garbage);
    badStream[0] = static_cast<char>(0x78);
    badStream[1] = static_cast<char>(0x9C);
    const juce::MemoryBlock truncated(good.getData(), good.getSize() / 2);
    // Well-formed streams of the wrong element, and of a state naming no known preset.
    const auto otherElement = PlayerDataStream::toMemory(juce::XmlElement("WavoriumPreferences"));
    juce::XmlElement unknown(*goodState);
    unknown.setAttribute("preset_identifier", "NO-SUCH-PRESET");
    unknown.setAttribute("tune", 0.1);
    const auto unknownPreset = PlayerDataStream::toMemory(unknown);

    struct Case
    {
        const char* what;
        const void* data;
        VstIntPtr size;
    };
    const Case cases[] = {
        {"zero size", good.getData(), 0},
        {"no data", nullptr, 100},
        {"negative size", good.getData(), -5},
        {"one byte", good.getData(), 1},
        {"garbage", garbage.getData(), static_cast<VstIntPtr>(garbage.getSize())},
        {"zlib header, garbage", badStream.getData(), static_cast<VstIntPtr>(badStream.getSize())},
        {"truncated", truncated.getData(), static_cast<VstIntPtr>(truncated.getSize())},
        {"other element", otherElement.getData(), static_cast<VstIntPtr>(otherElement.getSize())},
        {"unknown preset", unknownPreset.getData(),
         static_cast<VstIntPtr>(unknownPreset.getSize())},
    };
    for (const auto& c : cases)
    {
        // Our own copy: the plug-in may not write into the host's bytes.
        juce::MemoryBlock bytes;
        if (c.data != nullptr && c.size > 0)
            bytes.append(c.data, static_cast<size_t>(c.size));
        void* ptr =
            c.data == nullptr ? nullptr : (c.size > 0 ? bytes.getData() : garbage.getData());
        EXPECT_EQ(host->dispatch(effSetChunk, 0, c.size, ptr), 0) << c.what;
        host->render(64);
        host->render(64);
        EXPECT_EQ(host->getChunk(), good) << c.what;
        EXPECT_FLOAT_EQ(host->getParameter(1), 0.3f) << c.what;
    }
    EXPECT_EQ(host->dispatch(effGetChunk, 0, 0, nullptr), 0);
    // The preset chunk form answers the same block.
    EXPECT_EQ(host->getChunk(true), good);
}

TEST(WavoriumPluginBadHost, CallsBeforeResumeAreSilentAndSoundFollows)
{
    ScopedTestEnvironment env;
    stageInstallation(env);
    auto host = loadPlayer();
    ASSERT_NE(host, nullptr);
    AEffect* e = host->getEffect();

    // Not initialised yet: no state to give, none taken.
    EXPECT_EQ(host->getChunk().getSize(), 0u);
    const auto state = PlayerDataStream::toMemory(juce::XmlElement("WavoriumChunk"));
    EXPECT_EQ(host->setChunk(state.getData(), state.getSize()), 0);

    // Processing without open or resume: a replacing call writes silence, an accumulating
    // call leaves the host's buffers alone.
    std::vector<float> left(256, 1.0f), right(256, 1.0f);
    float* outs[2] = {left.data(), right.data()};
    e->processReplacing(e, nullptr, outs, 256);
    EXPECT_EQ(audio_analysis::peak(left), 0.0);
    EXPECT_EQ(audio_analysis::peak(right), 0.0);
    std::fill(left.begin(), left.end(), 0.5f);
    e->process(e, nullptr, outs, 256);
    EXPECT_EQ(left[0], 0.5f);
    EXPECT_EQ(left[255], 0.5f);
    // Parameters asked before the initialisation get the defaults meanwhile.
    const float early = host->getParameter(0);
    EXPECT_TRUE(std::isfinite(early));
    EXPECT_GE(early, 0.0f);
    EXPECT_LE(early, 1.0f);

    // The wrapper resumes on its own message thread; sound follows within a bounded wait.
    double level = 0.0;
    for (int attempt = 0; attempt < 300 && level < 0.1; ++attempt)
    {
        host->noteOn(69, 100);
        level = channelRms(host->render(512));
        if (level < 0.1)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_GT(level, 0.1) << "no sound without an explicit resume";
    const auto out = host->renderSamples(8192);
    EXPECT_NEAR(channelRms(out), kSineRms, kSineRms * 0.01);
    EXPECT_NEAR(audio_analysis::centsBetween(pitchOf(out[0]), 440.0), 0.0, 1.0);
    EXPECT_GT(host->getChunk().getSize(), 0u);
}

TEST(WavoriumPluginBadHost, BlocksOfOneAndLargerThanAnnouncedGiveTheSameSignal)
{
    ScopedTestEnvironment env;
    stageInstallation(env);
    VstHostSettings settings;
    settings.blockSize = 512;
    std::vector<std::vector<float>> results;
    for (int32_t block : {1, 512, 4096, 16384})
    {
        auto host = startedPlayer(settings);
        ASSERT_NE(host, nullptr);
        host->noteOn(57, 100);
        std::vector<float> out;
        while (out.size() < 16384)
        {
            const auto& b = host->render(block);
            out.insert(out.end(), b[0].begin(), b[0].end());
        }
        EXPECT_TRUE(audio_analysis::allFinite(out)) << "block " << block;
        results.push_back(out);
    }
    EXPECT_NEAR(audio_analysis::rms(results[0]), kSineRms, kSineRms * 0.01);
    EXPECT_NEAR(audio_analysis::centsBetween(pitchOf(results[0]), noteHz(57)), 0.0, 1.0);
    // Bit-identical: nothing of the player's rendering depends on the host's block size.
    for (size_t i = 1; i < results.size(); ++i)
        EXPECT_EQ(results[0], results[i]) << "block size case " << i;
}

TEST(WavoriumPluginBadHost, ASampleRateThatIsNoRateFallsBackTo44100)
{
    ScopedTestEnvironment env;
    stageInstallation(env);
    // The host announces no usable rate, through effSetSampleRate and through its own
    // answer to audioMasterGetSampleRate alike.
    for (double rate : {0.0, -48000.0})
    {
        VstHostSettings settings;
        settings.sampleRate = rate;
        auto host = startedPlayer(settings);
        ASSERT_NE(host, nullptr);
        host->noteOn(69, 100);
        const auto out = host->renderSamples(8192);
        ASSERT_TRUE(audio_analysis::allFinite(out[0])) << rate;
        // The engine renders at 44100 Hz: 440 Hz measured at that rate, within 1 cent.
        EXPECT_NEAR(audio_analysis::centsBetween(pitchOf(out[0]), 440.0), 0.0, 1.0) << rate;
        EXPECT_NEAR(channelRms(out), kSineRms, kSineRms * 0.01) << rate;
    }

    // A resumed player told "not a number", infinity, or a rate outside 8 kHz to 384 kHz
    // keeps the rate it had.
    auto host = startedPlayer();
    ASSERT_NE(host, nullptr);
    for (float bad : {std::numeric_limits<float>::quiet_NaN(),
                      std::numeric_limits<float>::infinity(), 1e9f, 4000.0f, 400000.0f})
        host->dispatch(effSetSampleRate, 0, 0, nullptr, bad);
    host->noteOn(69, 100);
    const auto out = host->renderSamples(8192);
    ASSERT_TRUE(audio_analysis::allFinite(out[0]));
    EXPECT_NEAR(audio_analysis::centsBetween(pitchOf(out[0]), 440.0), 0.0, 1.0);
}

TEST(WavoriumPluginBadHost, EventsTimedOutsideTheirBlock)
{
    ScopedTestEnvironment env;
    stageInstallation(env);
    auto host = startedPlayer();
    ASSERT_NE(host, nullptr);

    // Events with offsets past the end of a short block, and before its start.
    host->noteOn(69, 100, 0, 5000);
    host->noteOn(70, 100, 0, -300);
    host->queueMidi(64, 0xB0, 64, 127);
    const auto& first = host->render(16);
    EXPECT_EQ(host->lastEventsAnswer(), 1);
    EXPECT_TRUE(audio_analysis::allFinite(first[0]));
    EXPECT_LE(audio_analysis::peak(first[0]), 0.25 + 1e-6);
    for (int32_t frames : {1, 7, 44, 45})
    {
        host->noteOn(60 + frames % 12, 100, 0, frames * 10);
        const auto& out = host->render(frames);
        EXPECT_TRUE(audio_analysis::allFinite(out[0])) << frames;
        EXPECT_LE(audio_analysis::peak(out[0]), 0.25 + 1e-6) << frames;
    }

    // Whatever became of them, a note played properly afterwards sounds as it should.
    host->queueMidi(0, 0xB0, 123, 0);
    host->render(64);
    host->noteOn(69, 100);
    const auto out = host->renderSamples(8192);
    EXPECT_NEAR(audio_analysis::centsBetween(pitchOf(out[0]), 440.0), 0.0, 1.0);
    EXPECT_NEAR(channelRms(out), kSineRms, kSineRms * 0.01);
}
