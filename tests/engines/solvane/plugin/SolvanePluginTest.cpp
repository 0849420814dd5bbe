/*
 * Drives the plug-in as a host would, through parameters, chunks, MIDI events and render calls,
 * and checks the results at three points: the stored program record, the commands and cords the
 * tap sees, and the rendered samples. Tests that look at commands usually clear the tap just
 * before the action, so that earlier traffic is not counted. Parameter changes show in the tap at
 * once, while notes wait in a queue until a render delivers them. Parameter indices and program
 * slots are separate numberings; a raw slot number appears where the record itself is under test.
 * Cords are made and removed for 32 voices at a time, hence the recurring count of 32.
 */
#include "tests/engines/solvane/plugin/SolvanePluginFixture.h"

#include "tests/support/AllocationCounter.h"

#include "engines/solvane/plugin/SolvCurves.h"
#include "engines/solvane/plugin/SolvParameterTable.h"
#include "tests/support/AudioAnalysis.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>

namespace solvane_test
{
namespace
{
using solvane::Solvane;
using solvane::solvaneLib;
using solvane::SolvProgram;
using T = solvane::SolvParameterTable;
namespace curves = solvane::SolvCurves;

// Renders in host-sized blocks and joins them without a gap, the last block being whatever
// remains: 44100 frames at 256 are 172 full blocks and one of 68. The right channel is rendered
// but dropped, so callers judge the left one only. Queued events have offsets within a block, so
// they fall in the first block rendered.
std::vector<float> renderFrames(Solvane& s, int frames, int block = 256)
{
    std::vector<float> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
    for (int done = 0; done < frames; done += block)
    {
        const int n = std::min(block, frames - done);
        float* outputs[2] = {left.data() + done, right.data() + done};
        s.processReplacing(nullptr, outputs, n);
    }
    return left;
}

// Makes one render call and throws the samples away, for tests that need its side effects: queued
// events delivered, the host tempo read, a ramp moved on. The length matters to event tests, as an
// offset at or past it is not reached.
void renderBlock(Solvane& s, int frames = 128)
{
    std::vector<float> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
    float* outputs[2] = {left.data(), right.data()};
    s.processReplacing(nullptr, outputs, frames);
}

// Copies the text into a string, so that EXPECT_EQ compares characters and not pointers.
std::string display(Solvane& s, int index)
{
    return static_cast<VstInstInterface&>(s).getParameterDisplay(index);
}
} // namespace

// ---------------------------------------------------------------------------------------
// Identity, names and the program record

TEST_F(SolvanePluginTest, AnswersItsIdentity)
{
    auto s = makeInstance(true);
    char text[256] = {};
    EXPECT_EQ(s->getAeffect()->numParams, 42);
    EXPECT_EQ(s->getAeffect()->uniqueID, 0x00534F4C);
    s->getEffectName(text);
    EXPECT_STREQ(text, "solvane");
    s->getVendorString(text);
    EXPECT_STREQ(text, "Velmora");
    s->getProductString(text);
    EXPECT_STREQ(text, "Solvane K.V.");
    EXPECT_EQ(s->getVendorVersion(), 1600);
    // The query parameter is a plain char pointer, so the texts sit in writable arrays; a string
    // literal would not convert to it. By VST convention 1 means yes and -1 means no, where 0
    // would mean "don't know".
    char yes[] = "receiveVstMidiEvent";
    char no[] = "sendVstEvents";
    EXPECT_EQ(s->canDo(yes), 1);
    EXPECT_EQ(s->canDo(no), -1);
    EXPECT_FLOAT_EQ(s->getVu(), 0.5f);
    const SessionPaths* paths = s->getSessionPaths();
    EXPECT_EQ(paths->getRegistryKey(), "Software\\Velmora\\Wavorium\\solvane");
    EXPECT_EQ(paths->getBankFileExtension(), ".solvbank");
    EXPECT_EQ(paths->getStoreCode(), 0x61737570u);   // 'asup'
    EXPECT_EQ(paths->getCreatorCode(), 0x56736F6Cu); // 'Vsol'
    VstPinProperties pin{};
    // Pin indices start at 0 but the label counts from 1, so index 1 is "solvane 2". Index 2 is
    // past the stereo pair and is refused.
    EXPECT_TRUE(s->getOutputProperties(1, &pin));
    EXPECT_STREQ(pin.label, "solvane 2");
    EXPECT_FALSE(s->getOutputProperties(2, &pin));
}

TEST_F(SolvanePluginTest, NamesItsParameters)
{
    auto s = makeInstance();
    char text[64] = {};
    struct Case
    {
        int index;
        const char* shortName;
        const char* longName;
    };
    // The two names are looked up independently: 150 has a long name but only the "param N"
    // fallback as its short one, 14 has a short name and no long one, and 42 has neither. Trailing
    // spaces belong to the texts and are compared exactly.
    for (const Case& c :
         {Case{0, "Volume", "General Level"}, Case{42, "param 42", ""},
          Case{150, "param 150", "Wave Lfo"}, Case{36, "Mod1Am", "Amount Mod1"},
          Case{41, "Mod6Am", "Amount Mod6"}, Case{109, "param 109", "Arpegiator Octave "},
          Case{117, "param 117", "PitchBend Coarse "}, Case{14, "exp", ""},
          Case{147, "param 147", ""}, Case{163, "param 163", ""}})
    {
        s->getParameterName(c.index, text);
        EXPECT_STREQ(text, c.shortName) << c.index;
        EXPECT_STREQ(static_cast<VstInstInterface&>(*s).getParameterLongName(c.index), c.longName)
            << c.index;
    }
    char key[40] = {};
    // The buffer size goes in with the buffer. An index with no key, such as 12, is reported by
    // the return value, so the text must not be read after a false.
    EXPECT_TRUE(T::keyOf(36, key, sizeof key));
    EXPECT_STREQ(key, "MODULATION01_AMOUNT");
    EXPECT_TRUE(T::keyOf(163, key, sizeof key));
    EXPECT_STREQ(key, "MODULATION06_INPUT");
    EXPECT_FALSE(T::keyOf(12, key, sizeof key));
}

TEST_F(SolvanePluginTest, StartsFromTheDefaultProgramOnEveryChannel)
{
    auto s = makeInstance();
    // This is a reference to the live record, indexed by slot, while getParameter takes a
    // parameter index. The name "defaut" is compared exactly as the engine stores it.
    const SolvProgram& p = s->getProgramRecord();
    EXPECT_STREQ(p.name, "defaut");
    EXPECT_FLOAT_EQ(p.slots[0], 0.5f);
    EXPECT_FLOAT_EQ(p.slots[14], 1.0f);
    EXPECT_FLOAT_EQ(p.slots[48], 38.0f);
    EXPECT_FLOAT_EQ(p.slots[129], 1.0f);
    EXPECT_EQ(s->getMidiChannelFilter(), 0);
    EXPECT_FLOAT_EQ(s->getParameter(112), 0.0f);
    EXPECT_FLOAT_EQ(s->getParameter(50), 0.0f);
    EXPECT_FLOAT_EQ(s->getParameter(164), 0.0f);
    // Some parameters hold a code and not a 0..1 position: the 7 is stored and read back as it is,
    // with no scaling or clamping to 1.
    s->setParameter(T::kVoiceCount, 7.0f);
    EXPECT_FLOAT_EQ(s->getParameter(T::kVoiceCount), 7.0f);
    s->setParameter(50, 0.7f); // no slot: nothing stored, nothing sent
    EXPECT_FLOAT_EQ(s->getParameter(50), 0.0f);
}

TEST_F(SolvanePluginTest, TheChunkIsTheWholeRecord)
{
    auto s = makeInstance();
    void* data = nullptr;
    ASSERT_EQ(s->getChunk(&data, false), 740);
    // The chunk is the live record itself, not a copy, and the engine keeps ownership. Later
    // parameter changes show through the pointer, so a caller that wants a snapshot must copy the
    // bytes first.
    EXPECT_EQ(data, &s->getProgramRecord());

    // A short chunk: the default program beyond it.
    SolvProgram source{};
    for (float& v : source.slots)
        v = 0.25f;
    std::snprintf(source.path, sizeof source.path, "Bank/Sub/Preset");
    std::snprintf(source.name, sizeof source.name, "Mine");
    // Eight bytes are two floats, so slots 0 and 1 come from the chunk; slot 2 and the name come
    // from the default program.
    s->setChunk(&source, 8, false);
    EXPECT_FLOAT_EQ(s->getProgramRecord().slots[1], 0.25f);
    EXPECT_FLOAT_EQ(s->getProgramRecord().slots[2], 0.5f);
    EXPECT_STREQ(s->getProgramRecord().name, "defaut");

    // A longer one is cut at 740 bytes; unterminated texts stay in their fields.
    std::vector<uint8_t> big(900, 'x');
    // 592 bytes are the 148 float slots. The path and name after them stay filled with 'x' and
    // carry no terminator, which is the case the next lengths check.
    std::memcpy(big.data(), &source, 592);
    s->setChunk(big.data(), static_cast<VstInt32>(big.size()), false);
    EXPECT_FLOAT_EQ(s->getProgramRecord().slots[100], 0.25f);
    // The last byte of a full field is given up to the terminator: 97 + 1 for the path and 49 + 1
    // for the name. With the slots this makes up the record: 592 + 98 + 50 = 740.
    EXPECT_EQ(std::strlen(s->getProgramRecord().path), 97u);
    EXPECT_EQ(std::strlen(s->getProgramRecord().name), 49u);
    EXPECT_EQ(std::strlen(s->getBankName()), 23u); // a path without "/" is cut to a name
    EXPECT_STREQ(s->getSubBankName(), "");

    // The slots reach the core: a chunk re-sends the program.
    tap.clear();
    // Now the texts are valid as well, and the path "Bank/Sub/Preset" splits at its slashes into
    // the three names read below.
    std::memcpy(big.data(), &source, 740);
    s->setChunk(big.data(), 740, false);
    EXPECT_STREQ(s->getProgramRecord().name, "Mine");
    EXPECT_STREQ(s->getBankName(), "Bank");
    EXPECT_STREQ(s->getSubBankName(), "Sub");
    EXPECT_STREQ(s->getPresetName(), "Preset");
    EXPECT_GT(tap.count(39), 0);
    EXPECT_GT(tap.count(55), 0);
}

// Loading a chunk fixes the level that the limit is measured from, and moving the parameter
// afterwards can at most double that gain. A stored 0.2 is a gain of 0.45, or -6.94 dB, so the top
// of the control gives 0.9, or -0.92 dB. Twice zero would leave a silent program silent for good,
// so there the top is a gain of 0.25, or -12.04 dB.
TEST_F(SolvanePluginTest, GeneralLevelRisesAtMost6DbAboveTheLoadedProgram)
{
    auto s = makeInstance();
    const int32_t slot = solvane::SolvParameterTable::slotOf(solvane::SolvParameterTable::kVolume);
    struct Case
    {
        float stored, value;
        const char* text;
    };
    for (const Case& c : {Case{0.2f, 1.0f, "-0.92 dB"},   // twice the program's 0.45
                          Case{0.2f, 0.2f, "-6.94 dB"},   // at its own value, as stored
                          Case{0.2f, 0.1f, "-12.96 dB"},  // below, the curve as it was
                          Case{0.6f, 1.0f, "0.00 dB"},    // the curve's own top where lower
                          Case{0.0f, 1.0f, "-12.04 dB"}}) // a program stored silent
    {
        // The copy still carries the level set in the previous round, so its slot has to be
        // overwritten before the chunk is loaded again; the load then gives the limit its new
        // starting point.
        SolvProgram source = s->getProgramRecord();
        source.slots[slot] = c.stored;
        s->setChunk(&source, sizeof source, false);
        s->setParameter(solvane::SolvParameterTable::kVolume, c.value);
        EXPECT_STREQ(s->getParameterDisplay(solvane::SolvParameterTable::kVolume), c.text)
            << c.stored << " " << c.value;
    }
}

TEST_F(SolvanePluginTest, HostileChunkValuesPlayFiniteAudio)
{
    // Every slot of a whole chunk holds the value; the program then plays a chord.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float cases[] = {nan, inf, -inf, 1.0e30f, -1.0e30f, -1.0f, 3.0e38f};
    for (const float value : cases)
    {
        // Puts the value in the failure message, as the checks below would otherwise not say which
        // case they belong to.
        SCOPED_TRACE(value);
        // A new instance for each value keeps what one of them left in the filters or envelopes
        // out of the next case.
        auto s = makeInstance();
        SolvProgram chunk{};
        for (float& v : chunk.slots)
            v = value;
        std::snprintf(chunk.path, sizeof chunk.path, "Bank/Sub/Preset");
        std::snprintf(chunk.name, sizeof chunk.name, "Hostile");
        // The load is accepted, not refused: bad values are dealt with slot by slot, and the
        // program must still be playable afterwards.
        ASSERT_EQ(s->setChunk(&chunk, sizeof chunk, false), 0);

        // What a parameter reads is admitted: normalised within 0..1, the others finite.
        for (int32_t i = 0; i < T::kIndexCount; ++i)
        {
            const float p = s->getParameter(i);
            EXPECT_TRUE(std::isfinite(p)) << "parameter " << i;
            if (i < T::kHostParameterCount)
            {
                // Written as two comparisons that must both hold, so that a NaN fails here too;
                // every comparison with NaN is false.
                EXPECT_TRUE(p >= 0.0f && p <= 1.0f) << "parameter " << i << " " << p;
            }
            // The text itself is not checked. The call is there because formatting an extreme
            // value must also come through.
            display(*s, i);
        }
        EventList events;
        for (const int note : {48, 60, 64, 67})
            events.add(0x90, note, 100, 0);
        s->processEvents(events.get());
        const auto out = renderFrames(*s, 8192);
        EXPECT_TRUE(audio_analysis::allFinite(out));
        // The limit of 16 is far above a normal level of about 1. It is there to catch a filter or
        // feedback path that runs away while its samples are still finite.
        EXPECT_LT(audio_analysis::peak(out), 16.0);
    }
}

TEST_F(SolvanePluginTest, AValidChunkReadsBackByteForByte)
{
    // A chunk the engine wrote, with codes beyond 0..1 where a parameter carries one (matrix
    // routes, the voice count, the MIDI channel) and a slot no parameter reads.
    auto source = makeInstance();
    source->setParameter(T::kMatrixOn, 1.0f);
    source->setParameter(T::kMatrixOutput1, 11.0f);
    source->setParameter(T::kMatrixInput1, 4.0f);
    source->setParameter(T::kVoiceCount, 8.0f);
    source->setParameter(T::kMidiChannel, 16.0f);
    source->setParameter(T::kCutoff, 0.3f);
    void* data = nullptr;
    ASSERT_EQ(source->getChunk(&data, false), 740);
    // The copy has to be taken here, because data points into the source's live record and is
    // reused below for the second instance.
    SolvProgram chunk{};
    std::memcpy(&chunk, data, sizeof chunk);
    // No parameter reads slot 30, so there is no range to admit it by; the load must leave the odd
    // value alone for the chunk to come back the same.
    chunk.slots[30] = -5.0f;

    auto s = makeInstance();
    s->setChunk(&chunk, sizeof chunk, false);
    ASSERT_EQ(s->getChunk(&data, false), 740);
    // Comparing bytes is stricter than comparing floats: it would notice 0.0 turned into -0.0, and
    // bytes changed behind the terminators of the path and name.
    EXPECT_EQ(std::memcmp(data, &chunk, sizeof chunk), 0);
}

// ---------------------------------------------------------------------------------------
// The engine object

TEST_F(SolvanePluginTest, EngineObjectPerformanceSettings)
{
    solvaneLib lib(nullptr);
    ASSERT_NE(lib.getInstance(), nullptr);
    // The engine object reports 152 parameters, where the plug-in above tells the host about 42.
    EXPECT_EQ(lib.getNumParameters(), 152);
    EXPECT_EQ(lib.getPerfParamInfo(1), 3072);
    EXPECT_EQ(lib.getPerfParamInfo(2), 7);
    EXPECT_EQ(lib.getPerfParamInfo(3), 0x1FBBFC00);
    EXPECT_EQ(lib.getPerfParamInfo(4), 0x1FBBFC00);
    EXPECT_EQ(lib.getPerfParamInfo(5), -1);
    EXPECT_EQ(lib.getPerfParamInfo(6), 0);

    // Settings are whole numbers mapped onto parameters: 12 lands on the top of the bend range,
    // 1.0, and is turned back into 12 when read.
    lib.setPerfParam(1, 12);
    EXPECT_FLOAT_EQ(lib.getParameter(T::kBendRange), 1.0f);
    EXPECT_EQ(lib.getPerfParam(1), 12);
    // One setting drives two parameters, polyphony and unison. The voice loop further down relies
    // on unison still being on from here.
    lib.setPerfParam(2, 1);
    EXPECT_FLOAT_EQ(lib.getParameter(T::kPolyphony), 1.0f);
    EXPECT_FLOAT_EQ(lib.getParameter(T::kUnison), 1.0f);
    EXPECT_EQ(lib.getPerfParam(2), 1);
    // Setting 5 can be written but not read: the write reaches the delay sync, while reading it
    // gives -1 before and after.
    lib.setPerfParam(5, 1);
    EXPECT_EQ(lib.getPerfParam(5), -1);
    EXPECT_FLOAT_EQ(lib.getParameter(T::kDelaySync), 1.0f);

    struct Case
    {
        int value;
        int voices;
    };
    // Up to 7 a value stands for one voice more than itself, so 0 is 1 voice and 7 is 8. The next
    // two jump to 16 and 32.
    for (const Case& c : {Case{7, 8}, Case{8, 16}, Case{9, 32}, Case{0, 1}})
    {
        lib.setPerfParam(3, c.value);
        EXPECT_EQ(lib.getPerfParam(3), c.value);
        int voices = 0;
        bool unison = false;
        EXPECT_TRUE(lib.getVoiceMode(&voices, &unison)); // unison is on
        EXPECT_EQ(voices, c.voices) << c.value;
    }
}

TEST_F(SolvanePluginTest, EngineObjectFixUpsUseFreeMatrixLines)
{
    solvaneLib lib(nullptr);
    // The fix-up looks for a free matrix line, switches the matrix on and routes input 5 to output
    // 11 at full amount. The result tells what happened: 1 when the line was added, 2 when nothing
    // was left to do because input 5 is in use.
    EXPECT_EQ(lib.checkParameters(), 1);
    EXPECT_FLOAT_EQ(lib.getParameter(T::kMatrixOn), 1.0f);
    EXPECT_FLOAT_EQ(lib.getParameter(T::kMatrixInput1), 5.0f);
    EXPECT_FLOAT_EQ(lib.getParameter(T::kMatrixOutput1), 11.0f);
    EXPECT_FLOAT_EQ(lib.getParameter(T::kMatrixAmount1), 1.0f);
    EXPECT_EQ(lib.checkParameters(), 2); // input 5 is already used
    EXPECT_EQ(lib.checkState(true, true), 2);
    EXPECT_FLOAT_EQ(lib.getParameter(T::kLfoRate), 0.6094271f);

    // Only one free line left: the LFO fix-up needs two and changes nothing.
    solvaneLib other(nullptr);
    for (int k = 0; k < 5; ++k)
    {
        other.setParameter(T::kMatrixInput1 + 2 * k, 1.0f);
        other.setParameter(T::kMatrixOutput1 + 2 * k, 2.0f);
    }
    // Read before the call, so that the check proves the fix-up gave up before touching the rate,
    // not halfway through.
    const float rate = other.getParameter(T::kLfoRate);
    EXPECT_EQ(other.resetParameters(), 2);
    EXPECT_FLOAT_EQ(other.getParameter(T::kLfoRate), rate);
    // With the modulation to the filter turned up the result changes from 2 to 3, although the
    // matrix is as full as before.
    other.setParameter(T::kModulationToFilter, 1.0f);
    EXPECT_EQ(other.resetParameters(), 3);
}

// ---------------------------------------------------------------------------------------
// Parameter-to-core mapping

// The table's targets hold: each row with a command reaches the core through it, and a row
// that addresses one of the three oscillators changes that oscillator alone.
TEST_F(SolvanePluginTest, EachRowReachesTheCoreThroughItsCommand)
{
    auto s = makeInstance();
    for (int32_t i = 0; i < T::kIndexCount; ++i)
    {
        // Rows without a slot store and send nothing, and rows without a command have nothing to
        // look for in the tap. The instance is shared by the whole loop, so the rows that do run
        // stay at 0.7 for those after them and for the oscillator cases below.
        const solvane::SolvParameterRow& row = T::row(i);
        if (row.slot < 0 || row.command == solvane::SolvParameterRow::kNoCommand)
            continue;
        tap.clear();
        s->setParameter(i, 0.7f);
        EXPECT_GT(tap.count(static_cast<int>(row.command)), 0) << "index " << i;
    }

    struct Case
    {
        int32_t index;
        int osc; // 1-3
        bool width;
    };
    for (const Case& c :
         {Case{T::kFineOsc2, 2, false}, Case{T::kFineOsc3, 3, false}, Case{T::kWidthOsc1, 1, true},
          Case{T::kWidthOsc2, 2, true}, Case{T::kWidthOsc3, 3, true}})
    {
        const solvane::solvCore& core = s->getCore();
        // The lambda holds the core by reference, so each call reads the present state; the values
        // from before the change have to be saved in an array.
        auto read = [&](int osc)
        { return c.width ? core.oscWidth(osc, 5) : core.oscPitch(osc, 5); };
        const float before[3] = {read(1), read(2), read(3)};
        // Goes to the far side of the present value, so the move is at least 0.4 wherever the
        // parameter stood. A fixed target could equal the current value and change nothing.
        s->setParameter(c.index, s->getParameter(c.index) < 0.5f ? 0.9f : 0.1f);
        for (int osc = 1; osc <= 3; ++osc)
            if (osc == c.osc)
                EXPECT_NE(read(osc), before[osc - 1]) << "index " << c.index;
            else
                EXPECT_EQ(read(osc), before[osc - 1]) << "index " << c.index << " osc " << osc;
    }
}

TEST_F(SolvanePluginTest, LoudnessDecayAtOneHolds)
{
    auto s = makeInstance();
    // 1.0 comes first, so that 0.999 also shows the hold being taken back.
    for (const float x : {1.0f, 0.999f})
    {
        tap.clear();
        s->setParameter(T::kLoudnessDecay, x);
        ASSERT_EQ(tap.count(55), 32);
        // The pointer leads into the tap's vector. It stays valid until the next command is
        // recorded or the tap is cleared, so it must not be kept across a setParameter.
        const auto* c = tap.last(55);
        EXPECT_EQ(c->record.selector, 1);
        EXPECT_EQ(c->record.voice, 31);
        if (x == 1.0f)
            EXPECT_LT(c->record.contourRelease, 0.0f);
        else
            EXPECT_GT(c->record.contourRelease, 0.0f);
        // The sign of the release alone marks the hold. Its size is the decay time in both cases,
        // so a reader of the record must take the sign off before using it as a time.
        EXPECT_FLOAT_EQ(std::fabs(c->record.contourRelease), c->record.contourDecay);
    }
}

TEST_F(SolvanePluginTest, VoiceCountStaysWithinOneTo32)
{
    auto s = makeInstance();
    s->setParameter(T::kPolyphony, 1.0f);
    struct Case
    {
        float slot;
        int voices;
    };
    // Values that are not a known step fall back to one voice and are not moved to the nearest
    // step: 8.5 gives neither the 16 voices of 8 nor the 32 of 9, and 40 does not give the
    // maximum.
    for (const Case& c : {Case{8.5f, 1}, Case{-3.0f, 1}, Case{-0.5f, 1}, Case{0.0f, 1},
                          Case{7.0f, 8}, Case{8.0f, 16}, Case{9.0f, 32}, Case{40.0f, 1}})
    {
        tap.clear();
        s->setParameter(T::kVoiceCount, c.slot);
        // last() returns null for a command that was not sent, so the test has to stop here before
        // the pointer is used.
        ASSERT_NE(tap.last(21), nullptr);
        EXPECT_EQ(tap.last(21)->record.voiceCount, c.voices) << c.slot;
        EXPECT_EQ(tap.last(82)->record.voiceMode, 1);
        EXPECT_EQ(s->getCore().getVoiceCount(), c.voices) << c.slot;
    }
}

TEST_F(SolvanePluginTest, MatrixRoutingOutOfRangeBecomesNone)
{
    auto s = makeInstance();
    s->setParameter(T::kMatrixOn, 1.0f);
    s->setParameter(T::kMatrixOutput1, 3.0f); // destination 7
    tap.clear();
    s->setParameter(T::kMatrixOutput1, 40.0f);
    // Outputs 0 to 31 are routes and 32 stands for none. The stored value becomes 32 as well, so
    // the bad 40 is not read back or saved. The old cord is taken out on all 32 voices and no new
    // one takes its place.
    EXPECT_FLOAT_EQ(s->getParameter(T::kMatrixOutput1), 32.0f);
    int removed = 0, made = 0;
    for (const Cord& c : tap.cords)
    {
        removed += !c.made && c.source == 19 && c.destination == 7 ? 1 : 0;
        made += c.made ? 1 : 0;
    }
    EXPECT_EQ(removed, 32);
    EXPECT_EQ(made, 0);

    // While the matrix is off nothing is made; switching it on makes all six lines.
    s->setParameter(T::kMatrixOn, 0.0f);
    tap.clear();
    s->setParameter(T::kMatrixInput1 + 10, 9.0f); // line 6 from the keyboard (source 11)
    EXPECT_TRUE(tap.cords.empty());
    s->setParameter(T::kMatrixOn, 1.0f);
    int line6 = 0;
    for (const Cord& c : tap.cords)
        line6 += c.made && c.source == 11 && c.destination == 50 ? 1 : 0;
    EXPECT_EQ(line6, 32);
}

TEST_F(SolvanePluginTest, MatrixRoutingTruncatesBeforeItsRangeCheck)
{
    // The value is cut to a whole number toward zero and then checked. So -0.5 becomes route 0 and
    // is valid, while -1.0 is not; 31.9 becomes 31. A valid value keeps its fraction in the store,
    // and an invalid one is replaced by the code for none: 32 for outputs, 12 for inputs. That is
    // why 12.5 reads back as 12.
    const struct
    {
        int32_t index;
        float value;
        int cordSource; // -1: no cord made
        int cordDestination;
        float stored;
    } cases[] = {
        {T::kMatrixOutput1, -0.5f, 19, 2, -0.5f},  // route 0
        {T::kMatrixOutput1, 31.9f, 19, 58, 31.9f}, // route 31
        {T::kMatrixOutput1, 32.0f, -1, 0, 32.0f},
        {T::kMatrixOutput1, -1.0f, -1, 0, 32.0f},
        {T::kMatrixOutput1, std::nanf(""), -1, 0, 32.0f},
        {T::kMatrixInput1, -0.5f, 3, 45, -0.5f},  // route 0
        {T::kMatrixInput1, 11.9f, 25, 45, 11.9f}, // route 11
        {T::kMatrixInput1, 12.5f, -1, 0, 12.0f},
    };
    for (const auto& c : cases)
    {
        auto s = makeInstance();
        s->setParameter(T::kMatrixOn, 1.0f);
        tap.clear();
        s->setParameter(c.index, c.value);
        int made = 0, expected = 0;
        for (const Cord& cord : tap.cords)
        {
            made += cord.made ? 1 : 0;
            expected +=
                cord.made && cord.source == c.cordSource && cord.destination == c.cordDestination
                    ? 1
                    : 0;
        }
        EXPECT_EQ(made, c.cordSource < 0 ? 0 : 32) << c.index << " " << c.value;
        // Together with the count above, this says that every cord made has the expected ends, not
        // just that one of them does.
        EXPECT_EQ(expected, made) << c.index << " " << c.value;
        EXPECT_FLOAT_EQ(s->getParameter(c.index), c.stored) << c.index << " " << c.value;
    }
}

TEST_F(SolvanePluginTest, WaveformZoneChangeResetsTheWidth)
{
    auto s = makeInstance();
    s->setParameter(T::kWaveOsc1, 0.45f); // sawtooth
    EXPECT_FLOAT_EQ(s->getParameter(T::kWidthOsc1), 0.5f);
    s->setParameter(T::kWidthOsc1, 0.3f);
    EXPECT_FLOAT_EQ(s->getParameter(T::kWidthOsc1), 0.5f); // the saw keeps its shape
    tap.clear();
    s->setParameter(T::kWaveOsc1, 0.55f); // square
    EXPECT_FLOAT_EQ(s->getParameter(T::kWidthOsc1), 0.48f);
    ASSERT_NE(tap.last(16), nullptr);
    EXPECT_EQ(tap.last(16)->record.wavePulse, 1);
    EXPECT_FLOAT_EQ(tap.last(16)->record.waveShape, 0.48f);
    // The width is moved off the square's 0.48 first. Both 0.55 and 0.6 are square, so no zone is
    // crossed and the 0.3 must survive.
    s->setParameter(T::kWidthOsc1, 0.3f);
    s->setParameter(T::kWaveOsc1, 0.6f); // still square: the width stays
    EXPECT_FLOAT_EQ(s->getParameter(T::kWidthOsc1), 0.3f);

    // A re-send keeps the stored width, whatever the last waveform was.
    s->setParameter(T::kWaveOsc1, 0.9f); // narrow
    EXPECT_FLOAT_EQ(s->getParameter(T::kWidthOsc1), 0.17f);
    void* data = nullptr;
    s->getChunk(&data, false);
    // A separate copy is edited, because the chunk pointer leads to the record that setChunk is
    // about to write.
    SolvProgram copy;
    std::memcpy(&copy, data, sizeof copy);
    copy.slots[3] = 0.55f; // square
    copy.slots[6] = 0.33f;
    // The waveform goes from narrow to square, a zone change that would give 0.48 if it came from
    // the parameter. A loaded program brings its own width, so 0.33 stays.
    s->setChunk(&copy, sizeof copy, false);
    EXPECT_FLOAT_EQ(s->getParameter(T::kWidthOsc1), 0.33f);
}

TEST_F(SolvanePluginTest, RangeStepsGiveSemitones)
{
    auto s = makeInstance();
    // Coarse is put at its top so that the range step shows as the largest interval: 48 semitones
    // in the lowest step, 12 in the one at 0.5.
    s->setParameter(T::kCoarseOsc3, 1.0f);
    tap.clear();
    s->setParameter(T::kRangeOsc3, 0.1f);
    ASSERT_NE(tap.last(6), nullptr);
    EXPECT_EQ(tap.last(6)->record.semitones, 48);
    EXPECT_EQ(tap.last(6)->record.enable, 1);
    EXPECT_EQ(tap.last(6)->record.range, 0);
    s->setParameter(T::kRangeOsc3, 0.5f);
    EXPECT_EQ(tap.last(6)->record.semitones, 12);
    EXPECT_EQ(tap.last(6)->record.enable, 0);
    s->setParameter(T::kCoarseOsc2, 0.0f);
    EXPECT_EQ(tap.last(5)->record.semitones, -12);
    EXPECT_EQ(tap.last(5)->record.range, 3);
}

TEST_F(SolvanePluginTest, SwitchCordsChangeOnce)
{
    auto s = makeInstance();
    tap.clear();
    s->setParameter(T::kOsc1On, 1.0f); // made at start already
    EXPECT_TRUE(tap.cords.empty());
    s->setParameter(T::kOsc1On, 0.0f);
    s->setParameter(T::kOsc1On, 0.0f);
    // Two calls but one set of cords: 32 and not 64, because a switch that is already off sends
    // nothing.
    EXPECT_EQ(tap.cords.size(), 32u);
    EXPECT_FALSE(tap.cords[0].made);
    EXPECT_EQ(tap.cords[0].destination, 18);
    EXPECT_EQ(tap.cords[0].source, 0);
}

TEST_F(SolvanePluginTest, GroupsFillTheirCommandWords)
{
    auto s = makeInstance();
    // Fetches the latest record of a command. A missing one is reported and replaced by an empty
    // record, so the test goes on without using a null pointer; ASSERT cannot be used in a lambda
    // that returns a value. The reference is good only until the next command is recorded.
    auto sent = [this](int code) -> const solvane::SolvCommandRecord&
    {
        static const solvane::SolvCommandRecord none{};
        const SentCommand* c = tap.last(code);
        EXPECT_NE(c, nullptr) << "command " << code;
        return c != nullptr ? c->record : none;
    };

    s->setParameter(T::kChorusType, 0.9f);
    EXPECT_EQ(sent(80).waveform, 2);
    s->setParameter(T::kArpMode, 0.0f);
    EXPECT_EQ(sent(96).arpMode, 4);
    s->setParameter(T::kArpHold, 0.5f);
    EXPECT_EQ(sent(96).arpHold, 2);
    s->setParameter(T::kArpOctave, 0.9f);
    EXPECT_EQ(sent(96).arpOctaves, 5);
    s->setParameter(T::kKeyboardTrack2, 1.0f);
    // Both keyboard switches travel in one command, so each change sends their joint amount: 8
    // with the second alone, 12 with both.
    EXPECT_EQ(sent(56).kind, 1);
    EXPECT_FLOAT_EQ(sent(56).amount2, 8.0f);
    s->setParameter(T::kKeyboardTrack1, 1.0f);
    EXPECT_FLOAT_EQ(sent(56).amount2, 12.0f);
    s->setParameter(T::kPinkNoise, 1.0f);
    EXPECT_EQ(sent(257).kind, 5);
    s->setParameter(T::kLfoWave, 0.4f);
    EXPECT_EQ(sent(262).waveform, 66); // saw up
    EXPECT_STREQ(static_cast<VstInstInterface&>(*s).getParameterLongName(150), "Wave Lfo");
    s->setParameter(T::kTune, 1.0f);
    // This is a frequency ratio: 2 to the power 3/12, or three semitones up.
    EXPECT_FLOAT_EQ(sent(258).value, 1.189207f);
    s->setParameter(T::kBendWheel, 0.0f);
    EXPECT_FLOAT_EQ(sent(86).bend, -1.0f);

    // Delay times: synced ones carry the division and the tempo.
    s->setParameter(T::kDelayTimeRight, 0.1f);
    EXPECT_EQ(sent(264).tempoSync, 0);
    EXPECT_FLOAT_EQ(sent(264).timeMs, 100.0f);
    s->setParameter(T::kDelaySync, 1.0f);
    EXPECT_EQ(sent(264).tempoSync, 1);
    // The parameter is still 0.1, but with sync on it is read as a division and no longer as 100
    // ms. Negative values divide: -8 is displayed as "Tempo/8.0". The 120 is the tempo in use when
    // there is no host.
    EXPECT_FLOAT_EQ(sent(264).division, -7.0f);
    EXPECT_FLOAT_EQ(sent(264).tempoBpm, 120.0f);

    // The detune step by voice mode.
    s->setParameter(T::kDetune, 0.2f);
    ASSERT_NE(tap.last(256), nullptr);
    EXPECT_FLOAT_EQ(sent(256).value, 0.1f);
    EXPECT_FLOAT_EQ(sent(274).value, 0.41f);
    // Detune itself does not move here. Its step depends on the voice mode, so changing the
    // polyphony has to send both detune commands again.
    s->setParameter(T::kPolyphony, 1.0f);
    EXPECT_FLOAT_EQ(sent(256).value, 0.3f);
    EXPECT_FLOAT_EQ(sent(274).value, 0.21f);

    // The external channel (none in the default program): feedback, then the input, each
    // replacing the other.
    tap.clear();
    s->setParameter(T::kExternalSource, 0.5f);
    ASSERT_EQ(tap.cords.size(), 32u);
    EXPECT_TRUE(tap.cords[0].made);
    EXPECT_EQ(tap.cords[0].source, 25);
    EXPECT_EQ(tap.cords[0].destination, 22);
    tap.clear();
    s->setParameter(T::kExternalSource, 0.9f);
    // 32 cords removed and 32 made. They alternate, the old source leaving a voice just before the
    // new one joins it, so no voice has both at once.
    ASSERT_EQ(tap.cords.size(), 64u);
    EXPECT_FALSE(tap.cords[0].made);
    EXPECT_EQ(tap.cords[0].source, 25);
    EXPECT_TRUE(tap.cords[1].made);
    EXPECT_EQ(tap.cords[1].source, 26);
    tap.clear();
    s->setParameter(T::kExternalSource, 0.0f);
    ASSERT_EQ(tap.cords.size(), 32u);
    EXPECT_FALSE(tap.cords[0].made);
    EXPECT_EQ(tap.cords[0].source, 26);
}

TEST_F(SolvanePluginTest, PositionsClampToTheirCounts)
{
    auto s = makeInstance();
    s->setPositionCounts(4, 3, 10);
    s->setParameter(T::kPresetPosition, 0.55f);
    // 0.55 of 10 presets is 5.5 and gives 6, so the position is not simply cut. At 1.0 the product
    // is 10, which is held at the last index, 9.
    EXPECT_EQ(s->getPresetIndex(), 6);
    s->setParameter(T::kPresetPosition, 1.0f);
    EXPECT_EQ(s->getPresetIndex(), 9);
    s->setParameter(T::kPresetPosition, -0.5f);
    EXPECT_EQ(s->getPresetIndex(), 0);
    s->setParameter(T::kBankPosition, 1.0f);
    EXPECT_EQ(s->getBankIndex(), 3); // the "All" bank
}

TEST_F(SolvanePluginTest, PositionsFollowTheStoresTree)
{
    store.addBank(0, "Factory FACTORY\n");
    store.addSubBank(0, 0, "Keys\n");
    store.addPresetName(0, 0, 0, "One\n");
    store.addPresetName(0, 0, 1, "Two\n");
    store.addBank(1, "Mine\n");
    store.addSubBank(1, 0, "Pads\n");
    store.addPresetName(1, 0, 0, "Three\n");
    auto s = makeInstance();
    solvaneLib lib(nullptr);
    // The number of banks leaves out the aggregated one, whose name is found one index past the
    // last real bank.
    EXPECT_EQ(lib.getNumBanks(), 2);
    char text[IVelmoraPlugin::kTextBufferSize] = {};
    lib.getBankName(text, 2);
    EXPECT_STREQ(text, "All");
    EXPECT_TRUE(lib.isFactoryBank(0));
    EXPECT_FALSE(lib.isFactoryBank(1));

    s->setParameter(T::kBankPosition, 1.0f);
    EXPECT_EQ(s->getBankIndex(), 2); // the aggregated "All" bank
    s->setParameter(T::kBankPosition, 0.0f);
    // Bank 0 has to be chosen first, as the preset position is scaled by the current bank. With
    // its two presets 0.6 gives 1.2, so index 1, and 0.2 gives 0.4, so index 0.
    s->setParameter(T::kPresetPosition, 0.6f);
    EXPECT_EQ(s->getPresetIndex(), 1);
    s->setParameter(T::kPresetPosition, 0.2f);
    EXPECT_EQ(s->getPresetIndex(), 0);
}

TEST_F(SolvanePluginTest, MessageThreadChangesStayApartFromTheRender)
{
    auto s = makeInstance();
    // The tap's vectors have no lock, and both threads would append to them.
    s->setCoreTap(nullptr);
    std::atomic<bool> stop{false};
    std::atomic<bool> finite{true};
    std::thread audio(
        [&]
        {
            std::vector<float> left(256), right(256);
            float* outputs[2] = {left.data(), right.data()};
            EventList events;
            events.add(0x90, 60, 100);
            events.add(0x80, 60, 0, 200);
            while (!stop.load())
            {
                s->processEvents(events.get());
                s->processReplacing(nullptr, outputs, 256);
                // Only the audio thread writes this flag, so the separate load and store cannot
                // lose an update. Once false it stays false.
                finite = finite.load() && audio_analysis::allFinite(left.data(), left.size());
            }
        });
    for (int i = 0; i < 300; ++i)
    {
        s->setParameter(T::kCutoff, static_cast<float>(i % 10) / 10.0f);
        s->setParameter(T::kWaveOsc1, static_cast<float>(i % 6) / 6.0f);
        s->setParameter(T::kMatrixOn, static_cast<float>(i % 2));
    }
    // Changed while the other thread is still rendering, which is the hardest case; the stop comes
    // after it.
    s->setSampleRate(48000.0f);
    stop.store(true);
    // The thread uses the flags and the instance by reference, so it has to end before the result
    // is read and before these go out of scope.
    audio.join();
    EXPECT_TRUE(finite.load());
}

// ---------------------------------------------------------------------------------------
// Curves and display texts

TEST(SolvaneCurves, TakeTheirPoints)
{
    EXPECT_FLOAT_EQ(curves::time(0.1f), 100.0f);
    EXPECT_NEAR(curves::time(1.0f), 5000.0f, 0.01f);
    EXPECT_NEAR(curves::cutoff(0.5f).value, 1044.0f, 0.01f);
    EXPECT_NEAR(curves::cutoff(0.5f).display, 0.0f, 1e-6f);
    // Positions outside 0..1 are held at the ends of the curve, here 20 and 20000.
    EXPECT_FLOAT_EQ(curves::cutoff(2.0f).value, 20000.0f);
    EXPECT_FLOAT_EQ(curves::cutoff(-1.0f).value, 20.0f);
    EXPECT_NEAR(curves::modAmount(0.5f), 0.0f, 1e-7f);
    EXPECT_FLOAT_EQ(curves::modAmount(1.2f), 1.0f);
    EXPECT_FLOAT_EQ(curves::modAmount(0.0f), -1.0f);
    EXPECT_FLOAT_EQ(curves::level(0.6f, false), 1.0f);
    EXPECT_FLOAT_EQ(curves::level(1.0f, true), 6.0f);
    EXPECT_FLOAT_EQ(curves::tune(0.5f), 1.0f);
    EXPECT_FLOAT_EQ(curves::fine(1.0f), 1.059463f);
    // One semitone down, as a ratio: 2 to the power -1/12. The line above is the same step up.
    EXPECT_FLOAT_EQ(curves::fine(0.0f), 0.9438743f);
    EXPECT_FLOAT_EQ(curves::sustain(1.0f).value, 1.0f);
    EXPECT_FLOAT_EQ(curves::tempoDivision(0.5f), 1.0f);
    EXPECT_FLOAT_EQ(curves::tempoDivision(0.0f), -8.0f);
    // The reversed curve reaches at 1.0 what the plain one has at 0.0.
    EXPECT_FLOAT_EQ(curves::reversedTempoDivision(1.0f), -8.0f);
    EXPECT_FLOAT_EQ(curves::lfoRate(1.0f), 50.0f);
    // A zone is the whole part of position times count: 0.5 × 6 is 3, and 0.45 × 6 = 2.7 gives 2.
    EXPECT_EQ(curves::zone(0.5f, 6), 3);
    EXPECT_EQ(curves::zone(0.45f, 6), 2);
    EXPECT_EQ(curves::roundHalfAway(-0.5f), -1);
}

TEST_F(SolvanePluginTest, DisplayTexts)
{
    auto s = makeInstance();
    struct Case
    {
        int index;
        float value;
        const char* text;
    };
    // The texts are compared to the letter, with their trailing spaces and spellings as the engine
    // writes them. One instance runs through the whole list, so a case sees the values set by
    // those before it.
    for (const Case& c : {Case{0, 0.0f, "-200 dB"},
                          Case{0, 0.6f, "0.00 dB"},
                          Case{0, 1.0f, "0.00 dB"}, // the general level stops at unity
                          Case{16, 1.0f, "+100 %"},
                          Case{16, 0.0f, "-100 %"},
                          Case{16, 0.5f, "+0.0000 % "},
                          Case{33, 1.0f, "Note Hold"},
                          Case{126, 0.45f, "sawtooth"},
                          Case{21, 0.3f, "0.0"},
                          Case{128, 0.2f, "inverted saw"},
                          Case{125, 0.1f, "LowMono"},
                          Case{123, 0.99f, "2'"},
                          Case{36, 0.5f, "0.0000 "},
                          Case{6, 0.25f, "Wet:25.00 % Dry:75.00 % "},
                          Case{105, 0.9f, "increassing"},
                          Case{109, 0.0f, "1 octave  "},
                          Case{111, 0.5f, "3 Repeat "},
                          Case{117, 1.0f, "12 semi tone"},
                          Case{150, 0.9f, "randS&H"},
                          Case{26, 0.5f, "0.00 : 1044.00 Hz"},
                          Case{30, 1.0f, "25000.00 ms"},
                          Case{129, 1.0f, "12 semi-tone"},
                          Case{13, 0.0f, "0.00 no-modulation"},
                          Case{4, 1.0f, "5.00 Hz"},
                          Case{143, 1.0f, ""}})
    {
        s->setParameter(c.index, c.value);
        EXPECT_EQ(display(*s, c.index), c.text) << c.index << " at " << c.value;
    }
    s->setParameter(T::kDelaySync, 1.0f);
    s->setParameter(T::kDelayTimeLeft, 0.5f);
    EXPECT_EQ(display(*s, T::kDelayTimeLeft), "Tempo");
    s->setParameter(T::kDelayTimeLeft, 0.0f);
    EXPECT_EQ(display(*s, T::kDelayTimeLeft), "Tempo/8.0");
    s->setParameter(T::kRangeOsc3, 0.1f);
    s->setParameter(T::kCoarseOsc3, 1.0f);
    EXPECT_EQ(display(*s, T::kCoarseOsc3), "48 semi-tone");
}

// ---------------------------------------------------------------------------------------
// Rendering and MIDI

TEST_F(SolvanePluginTest, ANoteRendersWithItsPitch)
{
    auto s = makeInstance();
    EventList events;
    events.add(0x90, 69, 100, 10);
    s->processEvents(events.get());
    const auto out = renderFrames(*s, 16384);
    ASSERT_TRUE(audio_analysis::allFinite(out));
    // Leaves out the first 4096 frames, about 93 ms, so that the attack does not disturb the level
    // and the pitch estimate. Note 69 is the A at 440 Hz.
    const std::vector<float> tail(out.begin() + 4096, out.end());
    EXPECT_GT(audio_analysis::rms(tail), 0.01);
    EXPECT_LT(std::fabs(audio_analysis::centsBetween(
                  audio_analysis::estimatePitchHz(tail.data(), tail.size(), 44100.0), 440.0)),
              10.0);
    // The note off releases it.
    EventList off;
    off.add(0x80, 69, 0);
    s->processEvents(off.get());
    // One second is rendered and dropped to let the release run out; only what follows is
    // measured.
    renderFrames(*s, 44100);
    const auto after = renderFrames(*s, 4096);
    EXPECT_LT(audio_analysis::peak(after), 1e-3);
}

TEST_F(SolvanePluginTest, EventsOnOtherChannelsAreSkippedOnly)
{
    auto s = makeInstance();
    // The parameter counts channels from 1, while the low half of the status byte counts from 0,
    // so channel 2 is 0x91 and 0x81.
    s->setParameter(T::kMidiChannel, 2.0f); // channel 2 only
    EventList events;
    events.add(0x91, 60, 100);
    events.add(0x90, 61, 100); // channel 1: skipped
    events.add(0x81, 60, 0, 5);
    s->processEvents(events.get());
    // The event for the other channel is dropped before the queue, and the note off behind it
    // still gets in.
    EXPECT_EQ(s->getQueuedEventCount(), 2);
    tap.clear();
    renderBlock(*s);
    ASSERT_EQ(tap.count(1), 2);
    EXPECT_EQ(tap.commands[0].code, 1);
    EXPECT_EQ(tap.last(1)->record.kind, 105);
    EXPECT_EQ(tap.last(1)->record.note, 60);
}

TEST_F(SolvanePluginTest, ManyEventsInOneBlock)
{
    auto s = makeInstance();
    EventList events;
    for (int i = 0; i < 130; ++i)
        events.add(0x90, i % 128, 1 + i % 100, 0);
    s->processEvents(events.get());
    // The queue takes 127 events and drops those that come after. The loop below shows that the
    // first 127 were kept, and in their order.
    EXPECT_EQ(s->getQueuedEventCount(), 127);
    tap.clear();
    renderBlock(*s, 512);
    ASSERT_EQ(tap.count(1), 127);
    for (int i = 0; i < 127; ++i)
        EXPECT_EQ(tap.commands[static_cast<size_t>(i)].record.note, i % 128);
}

TEST_F(SolvanePluginTest, EventsWaitForTheirCoreBlock)
{
    auto s = makeInstance();
    EventList events;
    events.add(0x90, 60, 100, 0);
    events.add(0x90, 62, 100, 50);  // delivered at the block starting at frame 88
    events.add(0x90, 64, 100, 200); // beyond this block: not delivered
    s->processEvents(events.get());
    tap.clear();
    renderBlock(*s, 128);
    // Events are handed over at the start of a core block, so the one at frame 50 sounds 38 frames
    // late, at 88. The one at 200 lies outside the 128 frames rendered.
    EXPECT_EQ(tap.count(1), 2);
}

TEST_F(SolvanePluginTest, HostTempoReachesTheSyncedTimes)
{
    auto s = makeInstance(true);
    s->setParameter(T::kLfoSync, 1.0f);
    TestHost::setTempo(0.0);
    tap.clear();
    // The render is what asks the host for its time, so a new tempo takes effect with the next
    // block and not when the host changes it.
    renderBlock(*s);
    // A host tempo of 0 is valid by its flag, but it is raised to a tiny positive value, so that
    // times worked out from it do not divide by zero.
    EXPECT_DOUBLE_EQ(s->getTempo(), 0.0001);
    ASSERT_NE(tap.last(262), nullptr);
    EXPECT_FLOAT_EQ(tap.last(262)->record.tempoBpm, 0.0001f);
    EXPECT_GT(tap.count(96), 0);
    EXPECT_GT(tap.count(265), 0);
    TestHost::setTempo(140.0);
    // This block picks up the 140 and sends it on. The tap is cleared after it, so the next block
    // shows that an unchanged tempo is not sent again.
    renderBlock(*s);
    EXPECT_DOUBLE_EQ(s->getTempo(), 140.0);
    tap.clear();
    renderBlock(*s); // unchanged: nothing re-sent
    EXPECT_EQ(tap.count(262), 0);
}

TEST_F(SolvanePluginTest, MidiClockTempoComesFromItsSpacing)
{
    auto s = makeInstance();
    // 24 clocks a beat at 100 bpm: every 1102.5 frames; two clocks at one frame are ignored.
    int64_t frame = 0;
    for (int k = 0; k < 40; ++k)
    {
        EventList clocks;
        // Offsets count from the start of the block about to be rendered, so the frames already
        // rendered are taken off. Blocks of 1102 and 1103 frames alternate and average the 1102.5
        // of the clock, which puts each clock at offset 0 of its block.
        const auto at = static_cast<int>((k * 1102.5) - static_cast<double>(frame));
        clocks.add(0xF8, 0, 0, at);
        // A second clock at the same frame has a spacing of zero, which would give an infinite
        // tempo if it were used.
        if (k == 3)
            clocks.add(0xF8, 0, 0, at);
        s->processEvents(clocks.get());
        renderBlock(*s, 1102 + (k % 2));
        frame += 1102 + (k % 2);
    }
    // The spacings come out as 1102 or 1103 whole frames, or 100.05 and 99.95 bpm, well inside the
    // tolerance.
    EXPECT_NEAR(s->getTempo(), 100.0, 0.5);
    EXPECT_TRUE(std::isfinite(s->getTempo()));
}

TEST_F(SolvanePluginTest, ProgramChangeInAnEmptySubBankStoresZero)
{
    auto s = makeInstance();
    // One bank with no sub-bank and no preset. A position is an index divided by its count, so the
    // events below would lead to a division by zero and must store 0 instead.
    s->setPositionCounts(1, 0, 0);
    EventList events;
    events.add(0xC0, 5, 0);
    events.add(0xB0, 32, 3); // bank select into no sub-bank
    s->processEvents(events.get());
    EXPECT_FLOAT_EQ(s->getParameter(T::kPresetPosition), 0.0f);
    EXPECT_FLOAT_EQ(s->getParameter(T::kSubBankPosition), 0.0f);
    EXPECT_FALSE(s->isProgramChangePending());
    void* data = nullptr;
    s->getChunk(&data, false);
    EXPECT_TRUE(std::isfinite(static_cast<SolvProgram*>(data)->slots[146]));

    s->setPositionCounts(1, 1, 4);
    EventList change;
    change.add(0xC0, 9, 0); // past the last preset: the last
    s->processEvents(change.get());
    // Program 9 is held at the last of four presets, index 3, and stored as 3 / 4.
    EXPECT_FLOAT_EQ(s->getParameter(T::kPresetPosition), 0.75f);
    EXPECT_EQ(s->getPresetIndex(), 3);
}

TEST_F(SolvanePluginTest, ControllersDriveWheelsPedalAndRamps)
{
    auto s = makeInstance();
    EventList events;
    events.add(0xB0, 1, 127);
    events.add(0xB0, 64, 100);
    // The second data byte is the high one: 0x40 × 128 = 8192, the middle of the 14-bit range, so
    // the wheel reads 0.5.
    events.add(0xE0, 0, 0x40);
    events.add(0xD0, 64, 0);
    s->processEvents(events.get());
    // There has been no render yet: controllers act while the events are taken in, whereas notes
    // are queued.
    EXPECT_FLOAT_EQ(s->getParameter(T::kModulationWheel), 1.0f);
    EXPECT_FLOAT_EQ(s->getParameter(T::kBendWheel), 0.5f);
    ASSERT_NE(tap.last(98), nullptr);
    EXPECT_EQ(tap.last(98)->record.kind, 1);
    // Channel pressure belongs to no single key, so its command carries -1 for the note.
    EXPECT_EQ(tap.last(81)->record.note, -1);
    EXPECT_NEAR(tap.last(81)->record.aftertouch, 64.0f / 127.0f, 1e-6f);

    // A learnt controller glides its parameter to the new value.
    s->addLearnParameter(T::kCutoff);
    EventList learn;
    learn.add(0xB0, 20, 0);
    s->processEvents(learn.get());
    EXPECT_EQ(s->getAssignedController(T::kCutoff), 20);
    EventList move;
    move.add(0xB0, 20, 127);
    s->processEvents(move.get());
    // One ramp step per core call: a few hundred blocks bring it home.
    renderBlock(*s, 256);
    const float early = s->getParameter(T::kCutoff);
    EXPECT_GT(early, 0.0f);
    EXPECT_LT(early, 1.0f);
    for (int i = 0; i < 300; ++i)
        renderBlock(*s, 256);
    EXPECT_FLOAT_EQ(s->getParameter(T::kCutoff), 1.0f);
}

TEST_F(SolvanePluginTest, ARenderDuringARateChangeIsSilentThenResets)
{
    auto s = makeInstance();
    EventList events;
    events.add(0x90, 60, 100);
    s->processEvents(events.get());
    renderBlock(*s, 512);
    s->setRateChanging(true);
    // Filled with ones, so that silence has to be written. A render that returned without touching
    // the buffers would fail.
    std::vector<float> left(256, 1.0f), right(256, 1.0f);
    float* outputs[2] = {left.data(), right.data()};
    s->processReplacing(nullptr, outputs, 256);
    EXPECT_EQ(audio_analysis::peak(left), 0.0);
    s->setRateChanging(false);
    tap.clear();
    renderBlock(*s, 64);
    ASSERT_FALSE(tap.commands.empty());
    // The reset comes before anything else in the block: a release for note -1, meaning every key,
    // so that no note held before the change goes on sounding.
    EXPECT_EQ(tap.commands[0].code, 1);
    EXPECT_EQ(tap.commands[0].record.note, -1);
    EXPECT_EQ(tap.commands[0].record.kind, 105);
    EXPECT_EQ(s->getCore().keysDownCount(), 0);

    // A real rate change also resets at the next render.
    s->setSampleRate(48000.0f);
    tap.clear();
    renderBlock(*s, 64);
    ASSERT_FALSE(tap.commands.empty());
    EXPECT_EQ(tap.commands[0].record.note, -1);
    EXPECT_FLOAT_EQ(s->getCore().getSampleRate(), 48000.0f);
}

TEST_F(SolvanePluginTest, ARenderWhileBusyIsSilentAndHoldsTheEventsForTheNextOne)
{
    auto s = makeInstance();
    // The tone, the queued note and the 0.5 on the inputs would each be heard if the busy render
    // let anything through.
    s->setParameter(T::kReferenceTone, 1.0f);
    renderBlock(*s, 512);
    s->setBusy(true);
    EventList events;
    events.add(0x90, 60, 100, 30);
    s->processEvents(events.get());
    tap.clear();
    std::vector<float> in(256, 0.5f);
    float* inputs[2] = {in.data(), in.data()};
    std::vector<float> left(256, 1.0f), right(256, 1.0f);
    float* outputs[2] = {left.data(), right.data()};
    s->processReplacing(inputs, outputs, 256);
    EXPECT_EQ(audio_analysis::peak(left), 0.0);
    EXPECT_EQ(audio_analysis::peak(right), 0.0);
    EXPECT_EQ(tap.count(1), 0);
    // The note waits for the first render after the selection, at its start.
    EXPECT_EQ(s->getQueuedEventCount(), 1);
    s->setBusy(false);
    const auto out = renderFrames(*s, 4096);
    ASSERT_GT(tap.count(1), 0);
    EXPECT_EQ(s->getQueuedEventCount(), 0);
    // The reference tone again (peak 0.25), and the held note over it.
    EXPECT_GT(audio_analysis::peak(out), 0.3);
}

TEST_F(SolvanePluginTest, RenderingAndMidiAllocateNothing)
{
    auto s = makeInstance(true);
    s->setCoreTap(nullptr); // the recording tap allocates
    s->addLearnParameter(T::kCutoff);
    EventList events;
    // The same list is played in every round: the first one ties controller 21 to the cutoff, and
    // later ones find it tied and start ramps.
    events.add(0xB0, 21, 10); // learns controller 21, then ramps
    events.add(0x90, 60, 100, 3);
    events.add(0xB0, 21, 120, 4);
    events.add(0xE0, 0, 0x50, 5);
    events.add(0xF8, 0, 0, 6);
    events.add(0xB0, 123, 0, 90);
    // The event list and the buffers are built before counting starts, as their own allocations
    // must not be included.
    VstEvents* list = events.get();
    std::vector<float> left(512), right(512);
    float* outputs[2] = {left.data(), right.data()};
    s->setParameter(T::kLfoSync, 1.0f);
    TestHost::setTempo(133.0);
    // The counter sees an allocation.
    AllocationCounter::start();
    // A hundred characters are too many for the string's internal buffer, so exactly one
    // allocation follows. Without this check, a counter that does not work would make the zero
    // below meaningless.
    std::string probe(100, 'x');
    EXPECT_EQ(AllocationCounter::stop(), 1);
    EXPECT_EQ(probe.size(), 100u);

    AllocationCounter::start();
    for (int block = 0; block < 20; ++block)
    {
        s->processEvents(list);
        s->processReplacing(nullptr, outputs, 512);
    }
    EXPECT_EQ(AllocationCounter::stop(), 0);
    // Shows that the work really took place while counting. The host's tempo also wins over the
    // MIDI clock in the list, whose spacing of 512 frames would give about 215 bpm.
    EXPECT_DOUBLE_EQ(s->getTempo(), 133.0);
    EXPECT_EQ(s->getAssignedController(T::kCutoff), 21);
}

} // namespace solvane_test
