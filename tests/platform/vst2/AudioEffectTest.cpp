// The plug-in base classes seen from outside: a small instrument of our own, built on
// AudioEffectX as a shared library, loaded by our host and driven through the binary
// interface, by a good host and by a bad one.

#include "platform/vst2/AudioEffect.h"
#include "tests/support/AudioAnalysis.h"
#include "tools/vsthost/VstPluginHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Sent as the value argument of the calls that query() makes. The synth's vendorSpecific picks its
// answer by index alone and does not look at this value.
constexpr VstInt32 kQuery = vstFourCC('W', 'T', 's', 'q');

juce::File testSynthFile()
{
    return juce::File(WAVORIUM_TEST_SYNTH_PATH);
}

// Uses EXPECT rather than ASSERT because a fatal assertion cannot leave a function that returns a
// value. A failed load is therefore only recorded and null comes back, so a caller has to test the
// pointer before using it. A call asks for a new instance, with its counters and parameters at
// their starting values.
std::unique_ptr<VstPluginHost> loadSynth(const VstHostSettings& settings = VstHostSettings())
{
    juce::String error;
    auto host = VstPluginHost::load(testSynthFile(), error, settings);
    EXPECT_NE(host, nullptr) << error;
    return host;
}

// The index selects what the synth does: 0 to 8 read one of its counters or last-seen values, 100
// and 101 make it call the host, and other numbers give 0. Only 100 uses opt, as the new value of
// parameter 0.
VstIntPtr query(VstPluginHost& host, VstInt32 what, float opt = 0.0f)
{
    return host.dispatch(effVendorSpecific, what, kQuery, nullptr, opt);
}

// Reads channel 0 alone, which is enough because the synth writes the same sample to both outputs.
// Output without channels counts as silence instead of being indexed.
double channelRms(const std::vector<std::vector<float>>& out)
{
    return out.empty() ? 0.0 : audio_analysis::rms(out[0]);
}

// The rate is fixed at 44100 whatever rate the plug-in was told, so a synth that renders for
// another rate shows up as a shifted pitch. The sample rate test depends on this.
double pitchOf(const std::vector<float>& samples)
{
    return audio_analysis::estimatePitchHz(samples.data(), samples.size(), 44100.0);
}
} // namespace

TEST(AudioEffect, IdentityThroughTheBinaryInterface)
{
    auto host = loadSynth();
    ASSERT_NE(host, nullptr);
    AEffect* e = host->getEffect();
    EXPECT_EQ(e->magic, kEffectMagic);
    EXPECT_EQ(e->uniqueID, vstFourCC('W', 't', 'S', 'y'));
    // The three flags set here come from isSynth(), canProcessReplacing() and programsAreChunks()
    // in the synth's constructor.
    EXPECT_NE(e->flags & effFlagsIsSynth, 0);
    EXPECT_NE(e->flags & effFlagsCanReplacing, 0);
    EXPECT_NE(e->flags & effFlagsProgramChunks, 0);
    EXPECT_EQ(e->flags & effFlagsHasEditor, 0);
    EXPECT_EQ(e->numParams, 3);
    EXPECT_EQ(e->numPrograms, 1);
    EXPECT_EQ(e->numInputs, 2);
    EXPECT_EQ(e->numOutputs, 2);
    EXPECT_EQ(host->getEffectName(), "Wavorium Test Synth");
    EXPECT_EQ(host->getVendorString(), "Wavorium Tests");
    EXPECT_EQ(host->getProductString(), "TestSynth");
    EXPECT_EQ(host->getVendorVersion(), 1000);
    EXPECT_EQ(host->getVstVersion(), kVstVersion);
    EXPECT_EQ(host->getPlugCategory(), kPlugCategSynth);
    EXPECT_EQ(host->dispatch(effIdentify), vstFourCC('N', 'v', 'E', 'f'));
    EXPECT_EQ(host->canDo("receiveVstEvents"), 1);
    // One letter short of a known text. The synth compares whole strings, so a prefix has to be
    // answered with a firm no, which is -1 and not the 0 of "don't know".
    EXPECT_EQ(host->canDo("receiveVstEvent"), -1);
    EXPECT_EQ(host->dispatch(effCanBeAutomated, 2), 1);
    EXPECT_EQ(host->dispatch(effCanBeAutomated, 3), 0); // no such parameter

    VstPinProperties pin{};
    // Pin indices start at 0 and labels at 1, so index 1 gives "Out 2". Index 2 is one past the
    // last output, and the input query answers 0 because the synth describes no input pins,
    // although it announces two inputs.
    EXPECT_EQ(host->dispatch(effGetOutputProperties, 1, 0, &pin), 1);
    EXPECT_STREQ(pin.label, "Out 2");
    EXPECT_EQ(pin.flags, kVstPinIsActive | kVstPinIsStereo);
    EXPECT_EQ(host->dispatch(effGetOutputProperties, 2, 0, &pin), 0);
    EXPECT_EQ(host->dispatch(effGetInputProperties, 0, 0, &pin), 0);
}

TEST(AudioEffect, ParameterTextsAreBoundedAndRangeChecked)
{
    auto host = loadSynth();
    ASSERT_NE(host, nullptr);
    AEffect* e = host->getEffect();

    EXPECT_EQ(host->getParameterName(0), "Gain");
    EXPECT_EQ(host->getParameterDisplay(0), "0.500");
    EXPECT_EQ(host->getParameterLabel(0), "dB");

    // The plug-in writes a name of over 100 characters: the host sees 64 and a zero.
    char buffer[200];
    // The filler is neither zero nor a character of the name, so each byte the call touches can be
    // told from one it left alone. Bytes 0 to 63 take the text and byte 64 the terminator; from 65
    // on the filler must survive.
    std::memset(buffer, 0x7F, sizeof(buffer));
    host->dispatch(effGetParamName, 2, 0, buffer);
    EXPECT_EQ(std::strlen(buffer), 64u);
    for (size_t i = 65; i < sizeof(buffer); ++i)
        ASSERT_EQ(buffer[i], 0x7F) << "written past the text at byte " << i;

    struct Case
    {
        VstInt32 opcode;
        VstInt32 index;
    };
    // The synth indexes its name table and its parameters without a check when asked for texts, so
    // an index outside 0 to 2 must be stopped by the base before it gets there.
    for (const Case c : {Case{effGetParamName, 3}, Case{effGetParamName, -1},
                         Case{effGetParamDisplay, 99}, Case{effGetParamLabel, -5}})
    {
        // Filled anew for each case, so the empty text has to be written by this very call; a call
        // that merely returned 0 would leave an 'x' in front.
        std::memset(buffer, 'x', sizeof(buffer));
        EXPECT_EQ(host->dispatch(c.opcode, c.index, 0, buffer), 0);
        EXPECT_EQ(buffer[0], 0) << "opcode " << c.opcode << " index " << c.index;
    }

    EXPECT_EQ(e->getParameter(e, 3), 0.0f);
    EXPECT_EQ(e->getParameter(e, -1), 0.0f);
    e->setParameter(e, 3, 0.9f); // ignored
    // The synth stores any value it is given for a valid index. That the gain still reads 0.5
    // afterwards shows that the base held back both the NaN and the infinity.
    e->setParameter(e, 0, std::numeric_limits<float>::quiet_NaN());
    e->setParameter(e, 0, std::numeric_limits<float>::infinity());
    EXPECT_EQ(e->getParameter(e, 0), 0.5f);
    e->setParameter(e, 0, 0.25f);
    EXPECT_EQ(e->getParameter(e, 0), 0.25f);
}

TEST(AudioEffect, ProgramNamesAndIndices)
{
    auto host = loadSynth();
    ASSERT_NE(host, nullptr);

    // A host text without its terminator reaches the plug-in cut to 24 characters.
    char unterminated[40];
    // All 40 bytes are 'n' with no zero among them. The synth takes strlen of what it receives, so
    // the base must pass on a terminated copy; query 5 returns that length as the synth measured
    // it, before its own cut.
    std::memset(unterminated, 'n', sizeof(unterminated));
    host->dispatch(effSetProgramName, 0, 0, unterminated);
    EXPECT_EQ(query(*host, 5), kVstMaxProgNameLen);
    EXPECT_EQ(host->getProgramName(), juce::String::repeatedString("n", 24));

    char text[64] = {};
    EXPECT_EQ(host->dispatch(effGetProgramNameIndexed, 0, 0, text), 1);
    EXPECT_EQ(std::strlen(text), 24u);
    // Old text is put in first, so that a refused index must clear the buffer and cannot leave the
    // earlier name to be taken for an answer.
    std::strcpy(text, "stale");
    EXPECT_EQ(host->dispatch(effGetProgramNameIndexed, 1, 0, text), 0);
    EXPECT_STREQ(text, "");

    host->dispatch(effSetProgram, 0, 5); // only program 0 exists
    EXPECT_EQ(host->dispatch(effGetProgram), 0);
    host->dispatch(effSetProgram, 0, -1);
    EXPECT_EQ(host->dispatch(effGetProgram), 0);
}

TEST(AudioEffect, ChunkRoundTripsIntoASecondInstance)
{
    auto first = loadSynth();
    ASSERT_NE(first, nullptr);
    // These values differ from the synth's defaults of 0.5 and 0, as the name differs from "Init",
    // so finding them in the second instance proves that the chunk carried them.
    first->setParameter(0, 0.75f);
    first->setParameter(1, 0.125f);
    char name[] = "Bright Lead";
    first->dispatch(effSetProgramName, 0, 0, name);
    const juce::MemoryBlock chunk = first->getChunk();
    // 4 bytes of magic, 4 of version, 3 parameters of 4 bytes and 24 bytes of name make 44.
    ASSERT_EQ(chunk.getSize(), 44u);

    auto second = loadSynth();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->setChunk(chunk.getData(), chunk.getSize()), 0);
    EXPECT_EQ(second->getParameter(0), 0.75f);
    EXPECT_EQ(second->getParameter(1), 0.125f);
    EXPECT_EQ(second->getProgramName(), "Bright Lead");
    // Byte equality holds because the synth stores the parameters' exact bits and zeroes the
    // unused part of the name field before it writes the name.
    EXPECT_EQ(second->getChunk(), chunk);
}

TEST(AudioEffect, BadChunksLeaveTheStateAlone)
{
    auto host = loadSynth();
    ASSERT_NE(host, nullptr);
    host->setParameter(0, 0.6f);
    const juce::MemoryBlock good = host->getChunk();
    ASSERT_EQ(good.getSize(), 44u);

    // A fixed pattern, so a failure can be repeated. Its first byte is 0xA5 while a real chunk
    // starts with 0x57, so the synth refuses it at the magic number.
    juce::MemoryBlock garbage(44);
    for (size_t i = 0; i < garbage.getSize(); ++i)
        garbage[i] = static_cast<char>(0xA5 ^ (i * 37));
    juce::MemoryBlock truncated(good.getData(), 43);
    juce::MemoryBlock oversized(good);
    // The added space is zeroed and the first 44 bytes stay a valid chunk, which leaves the size
    // as the only reason to refuse it.
    oversized.setSize(1000, true);
    juce::MemoryBlock nanValue(good);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Offset 8 is parameter 0, right behind the magic number and the version. Header and size stay
    // correct, so only the check of the values can catch this one.
    nanValue.copyFrom(&nan, 8, 4);

    struct Case
    {
        const char* what;
        const void* data;
        VstIntPtr size;
    };
    const Case cases[] = {
        {"null data, size announced", nullptr, 44}, {"zero size", good.getData(), 0},
        {"negative size", good.getData(), -44},     {"garbage", garbage.getData(), 44},
        {"truncated", truncated.getData(), 43},     {"oversized", oversized.getData(), 1000},
        {"NaN parameter", nanValue.getData(), 44},
    };
    for (const auto& c : cases)
    {
        // The dispatcher takes a plain void pointer, hence the cast; the synth's setChunk only
        // reads through it.
        host->dispatch(effSetChunk, 0, c.size, const_cast<void*>(c.data));
        // Checked after each case, against both the one value and the whole chunk, so a partial
        // load is pinned to the case that caused it.
        EXPECT_EQ(host->getParameter(0), 0.6f) << c.what;
        EXPECT_EQ(host->getChunk(), good) << c.what;
    }
    // The synth counts a call before it looks at the arguments, so all seven cases are expected to
    // arrive there, the null one included.
    EXPECT_EQ(query(*host, 6), static_cast<VstIntPtr>(std::size(cases)));
    // The base never hands a null pointer with a non-zero size to the plug-in.
    EXPECT_EQ(query(*host, 8), 0);

    EXPECT_EQ(host->dispatch(effGetChunk, 0, 0, nullptr), 0);
}

TEST(AudioEffect, NullPointersGetDefinedAnswers)
{
    auto host = loadSynth();
    ASSERT_NE(host, nullptr);
    AEffect* e = host->getEffect();

    // With a valid effect this opcode answers kVstVersion, so the 0 comes from the missing effect
    // and not from the question.
    EXPECT_EQ(e->dispatcher(nullptr, effGetVstVersion, 0, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(e->getParameter(nullptr, 0), 0.0f);
    e->setParameter(nullptr, 0, 1.0f);
    float* outs[2] = {nullptr, nullptr};
    e->processReplacing(nullptr, outs, outs, 16);

    // Opcodes that read from or write to the pointer they are given. Several of the synth's
    // overrides use theirs unchecked, such as processEvents reading numEvents or getChunk storing
    // its address, so the null has to be turned away before the synth is called.
    for (VstInt32 opcode :
         {effSetProgramName, effGetProgramName, effGetParamLabel, effGetParamDisplay,
          effGetParamName, effEditGetRect, effGetChunk, effProcessEvents, effString2Parameter,
          effGetProgramNameIndexed, effGetInputProperties, effGetOutputProperties, effGetEffectName,
          effGetVendorString, effGetProductString, effCanDo, effGetMidiProgramName,
          effGetCurrentMidiProgram})
        EXPECT_EQ(host->dispatch(opcode, 0, 0, nullptr), 0) << "opcode " << opcode;

    EXPECT_EQ(host->dispatch(effEditOpen, 0, 0, nullptr), 0); // no editor
    EXPECT_EQ(host->dispatch(9999), 0);                       // unknown opcode
}

TEST(AudioEffect, ProcessingWithMissingChannelsWritesOnlySilence)
{
    auto host = loadSynth();
    ASSERT_NE(host, nullptr);
    // Started first, so that silence here cannot be put down to a plug-in that has not been
    // resumed.
    host->start();
    AEffect* e = host->getEffect();

    // The outputs begin at 1.0, so silence counts only if it is actually written.
    std::vector<float> left(64, 1.0f), right(64, 1.0f), in(64, 0.0f);
    float* ins[2] = {in.data(), in.data()};

    e->processReplacing(e, ins, nullptr, 64);

    // One output is absent, yet the one that exists must still be cleared; otherwise the host
    // would play whatever the buffer held.
    float* oneMissing[2] = {left.data(), nullptr};
    e->processReplacing(e, ins, oneMissing, 64);
    EXPECT_EQ(audio_analysis::peak(left), 0.0);

    std::fill(left.begin(), left.end(), 1.0f);
    float* outs[2] = {left.data(), right.data()};
    e->processReplacing(e, nullptr, outs, 64); // announced inputs missing
    EXPECT_EQ(audio_analysis::peak(left), 0.0);
    EXPECT_EQ(audio_analysis::peak(right), 0.0);

    std::fill(left.begin(), left.end(), 1.0f);
    e->process(e, ins, outs, 64);         // accumulating with nothing to add: untouched
    e->processReplacing(e, ins, outs, 0); // zero and negative frames do nothing
    e->processReplacing(e, ins, outs, -5);
    EXPECT_EQ(left[0], 1.0f);
    // Query 4 is the largest block the synth has seen. A single 64-frame call getting through
    // would have made it 64.
    EXPECT_EQ(query(*host, 4), 0); // no call reached the plug-in's processReplacing
}

TEST(AudioEffect, CallsBeforeResumeAreSilentThenSoundFollows)
{
    auto host = loadSynth();
    ASSERT_NE(host, nullptr);
    // Opened but not started, so resume() has not run and the synth's processReplacing takes its
    // silent branch and counts the call.
    host->dispatch(effOpen);
    host->noteOn(69, 127);
    EXPECT_EQ(channelRms(host->render(256)), 0.0);
    EXPECT_EQ(query(*host, 1), 1);

    host->start();
    // 4410 frames at 44100 Hz are 0.1 s, exactly 44 periods of 440 Hz, so no partial period
    // disturbs the rms. The note is sent again so that it arrives after the start.
    host->noteOn(69, 127);
    // Gain 0.5 × velocity 1 sine: rms 0.5/√2 ≈ 0.354, within 1 %.
    EXPECT_NEAR(channelRms(host->render(4410)), 0.3536, 0.0035);
}

TEST(AudioEffect, BlockSizesOfOneAndAboveTheAnnouncedGiveTheSameSignal)
{
    VstHostSettings settings;
    settings.blockSize = 512;
    std::vector<std::vector<float>> results;
    // 4096 is a multiple of each size, so the loop below takes 4096, 8 and 1 rounds and the three
    // results are equally long, as the comparison of whole vectors needs.
    for (int32_t block : {1, 512, 4096})
    {
        auto host = loadSynth(settings);
        ASSERT_NE(host, nullptr);
        host->start();
        host->noteOn(57, 100);
        std::vector<float> out;
        while (out.size() < 4096)
        {
            const auto& b = host->render(block);
            out.insert(out.end(), b[0].begin(), b[0].end());
        }
        // The largest block the synth saw equals the one asked for, so 4096 frames arrived in one
        // piece although 512 were announced.
        EXPECT_EQ(query(*host, 4), block);
        results.push_back(out);
    }
    // Guards against comparing silence with silence. Velocity 100 at gain 0.5 gives a peak of
    // about 0.394 and an rms of about 0.28.
    EXPECT_GT(audio_analysis::rms(results[0]), 0.1);
    EXPECT_EQ(results[0], results[1]); // bit-identical: no state tied to the block size
    EXPECT_EQ(results[0], results[2]);
}

TEST(AudioEffect, MidiAndSysexReachThePlugin)
{
    auto host = loadSynth();
    ASSERT_NE(host, nullptr);
    host->start();
    host->noteOn(69, 127);
    // Six bytes ending in 0xF7, which queries 0 and 7 read back below as the byte count and the
    // last byte received.
    host->queueSysex(0, {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7});
    const auto out = host->renderSamples(8192);
    EXPECT_EQ(host->lastEventsAnswer(), 1);
    // Pitch within 1 cent of 440 Hz.
    EXPECT_NEAR(audio_analysis::centsBetween(pitchOf(out[0]), 440.0), 0.0, 1.0);
    EXPECT_EQ(query(*host, 0), 6);
    EXPECT_EQ(query(*host, 7), 0xF7);
    // One note event in total: the note-on was delivered once and the sysex was not taken for a
    // note.
    EXPECT_EQ(query(*host, 3), 1);

    host->noteOff(69);
    // Exactly zero, because the synth handles the events before it renders, so the note-off
    // silences the whole block.
    EXPECT_EQ(channelRms(host->render(256)), 0.0);

    // A hand-made list with null entries and an unknown type.
    VstEvent unknown{};
    unknown.type = 42;
    // Adds room for one more pointer behind the struct, since the list needs three entries. The
    // alignment is what allows the bytes to be used as a VstEvents.
    alignas(VstEvents) unsigned char storage[sizeof(VstEvents) + sizeof(VstEvent*)] = {};
    auto* list = reinterpret_cast<VstEvents*>(storage);
    list->numEvents = 3;
    VstEvent** slots = list->events;
    slots[0] = nullptr;
    slots[1] = &unknown;
    slots[2] = nullptr;
    // The synth skips null entries and types it does not know, and still answers 1.
    EXPECT_EQ(host->dispatch(effProcessEvents, 0, 0, list), 1);
}

TEST(AudioEffect, HostCallsFromThePlugin)
{
    VstHostSettings settings;
    settings.tempo = 133.0;
    auto host = loadSynth(settings);
    ASSERT_NE(host, nullptr);
    host->start();
    // One block has to be rendered first, because the synth asks for the tempo only from
    // processReplacing.
    host->render(64);
    // The synth returns the tempo in thousandths, as the answer is an integer: 133.0 becomes
    // 133000.
    EXPECT_EQ(query(*host, 2), 133000);
    EXPECT_GE(host->hostCallCount(audioMasterWantMidi), 1);
    EXPECT_GE(host->hostCallCount(audioMasterGetTime), 1);

    // The synth changes its own parameter and tells the host in one step, so the new value must
    // show both in the host's record and in the plug-in.
    EXPECT_EQ(query(*host, 100, 0.8f), 1);
    EXPECT_EQ(host->getObservations().automateIndex.load(), 0);
    EXPECT_EQ(host->getObservations().automateValue.load(), 0.8f);
    EXPECT_EQ(host->getParameter(0), 0.8f);

    // begin/end edit, display update, can-host-do, host vendor, host version.
    EXPECT_EQ(query(*host, 101), 63);
}

TEST(AudioEffect, SampleRatesThatAreNotPositiveNumbersAreIgnored)
{
    auto host = loadSynth();
    ASSERT_NE(host, nullptr);
    host->start();
    // Nor rates outside those the engines are played at: 1e9 overflows an oscillator.
    for (float bad : {0.0f, -48000.0f, std::numeric_limits<float>::quiet_NaN(),
                      std::numeric_limits<float>::infinity(), 1e9f, 7999.0f, 384001.0f})
    {
        host->dispatch(effSetSampleRate, 0, 0, nullptr, bad);
        // The combined opcode takes the block size from the value and the rate from opt. A valid
        // 512 goes with each bad rate, so the rate must be judged separately.
        host->dispatch(effSetBlockSizeAndSampleRate, 0, 512, nullptr, bad);
    }
    host->dispatch(effSetBlockSize, 0, 0);
    host->dispatch(effSetBlockSize, 0, -1);
    host->noteOn(69, 127);
    auto out = host->renderSamples(8192);
    // Still rendering for 44100 Hz: 440 Hz within 1 cent.
    EXPECT_NEAR(audio_analysis::centsBetween(pitchOf(out[0]), 440.0), 0.0, 1.0);

    // Changed while the note is held: the synth divides by the rate anew in each block, so half
    // the rate doubles its phase step.
    host->dispatch(effSetSampleRate, 0, 0, nullptr, 22050.0f);
    out = host->renderSamples(8192);
    // The plug-in now renders for 22050 Hz, so at 44100 Hz the tone is an octave up.
    EXPECT_NEAR(audio_analysis::centsBetween(pitchOf(out[0]), 880.0), 0.0, 1.0);

    // The ends of the range are rates like any other.
    host->dispatch(effSetSampleRate, 0, 0, nullptr, 8000.0f);
    out = host->renderSamples(8192);
    // The expected pitch is 440 × 44100 / 8000 = 2425.5 Hz.
    EXPECT_NEAR(audio_analysis::centsBetween(pitchOf(out[0]), 440.0 * 44100.0 / 8000.0), 0.0, 1.0);
    host->dispatch(effSetSampleRate, 0, 0, nullptr, 384000.0f);
    // Sent right after an accepted rate: the refusal must keep 384000, which puts the tone at
    // about 50.5 Hz, and not fall back to an earlier one.
    host->dispatch(effSetSampleRate, 0, 0, nullptr, 1e9f);
    out = host->renderSamples(8192);
    EXPECT_NEAR(audio_analysis::centsBetween(pitchOf(out[0]), 440.0 * 44100.0 / 384000.0), 0.0,
                1.0);
}

TEST(AudioEffect, PluginRefusesAHostThatAnswersVersionZero)
{
    VstHostSettings settings;
    // The synth's entry point asks for the host's version before it creates anything and returns
    // null when the answer is 0, which load() has to report as an error.
    settings.versionAnswer = 0;
    juce::String error;
    EXPECT_EQ(VstPluginHost::load(testSynthFile(), error, settings), nullptr);
    EXPECT_TRUE(error.contains("no effect")) << error;
}

TEST(VstPluginHost, ReportsFilesItCannotUse)
{
    juce::String error;
    EXPECT_EQ(VstPluginHost::load(juce::File("/nonexistent/plugin.so"), error), nullptr);
    EXPECT_TRUE(error.contains("no such")) << error;

    // The file exists but has no library in it, so the failure must come from loading it and not
    // from the check that it is there.
    juce::TemporaryFile notALibrary(".so");
    ASSERT_TRUE(notALibrary.getFile().replaceWithText("not a shared object"));
    EXPECT_EQ(VstPluginHost::load(notALibrary.getFile(), error), nullptr);
    EXPECT_TRUE(error.contains("cannot load")) << error;
}

TEST(VstAbi, VersionFlagsAndFrameRateCodes)
{
    // Host and plug-in exchange these as bare integers and may be built separately, so a changed
    // constant would still compile but be misread on the other side.
    EXPECT_EQ(kVstVersion, 2400);
    EXPECT_EQ(effFlagsHasClip, 2);
    EXPECT_EQ(effFlagsHasVu, 4);
    EXPECT_EQ(effFlagsCanMono, 8);
    EXPECT_EQ(effFlagsProgramChunks, 32);
    EXPECT_EQ(effFlagsIsSynth, 256);
    EXPECT_EQ(effFlagsNoSoundInStop, 512);
    EXPECT_EQ(effFlagsCanDoubleReplacing, 4096);
    EXPECT_EQ(kPlugCategShell, 10);
    EXPECT_EQ(kVstSmpteFilm35mm, 7);
    EXPECT_EQ(kVstSmpte60fps, 13);
    EXPECT_EQ(kVstSysExType, 6);
    // 0xEE00 has six bits set, one for each of the six flags, so no two of them share a bit.
    EXPECT_EQ(kVstTempoValid | kVstPpqPosValid | kVstBarsValid | kVstTimeSigValid | kVstSmpteValid |
                  kVstClockValid,
              0xEE00);
}

TEST(VstAbi, CopyStringIsBoundedAndTerminated)
{
    struct Case
    {
        const char* source;
        size_t maxChars;
        const char* expected;
    };
    // The limit counts characters without the terminator: "Wavorium" with 3 gives "Wav" and takes
    // four bytes. A limit of 0 still writes the terminator, and a null source counts as an empty
    // text.
    const Case cases[] = {
        {"Wavorium", 64, "Wavorium"},
        {"Wavorium", 3, "Wav"},
        {"", 8, ""},
        {nullptr, 8, ""},
        {"abc", 0, ""},
    };
    for (const auto& c : cases)
    {
        char buffer[16];
        std::memset(buffer, 'x', sizeof(buffer));
        vstCopyString(buffer, c.source, c.maxChars);
        EXPECT_STREQ(buffer, c.expected);
        // The byte behind the terminator must keep its filler, index 4 for "Wav". This also rules
        // out padding with zeros up to the limit, which for a limit of 64 would run beyond the
        // 16-byte buffer.
        EXPECT_EQ(buffer[std::strlen(c.expected) + 1], 'x') << "wrote past the terminator";
    }
    vstCopyString(nullptr, "abc", 3); // no destination: nothing happens
}
