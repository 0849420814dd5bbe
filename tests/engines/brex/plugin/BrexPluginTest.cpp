/*
 * Drives engine B's plug-in class, directly and through bxmLib, over a private store and a
 * recording core. Changes go in as parameters, chunks, preset selections or MIDI events; their
 * effect is read from the core's log, from getParameter and from the floats of the program record.
 * Parameters and record floats are numbered separately: parameter 343 stands in float 817. The
 * store has to be laid out before makeInstance, because building an engine loads its first preset
 * and sends commands; a test that wants the commands of one change alone clears the log first.
 */
#include "engine_framework/BankTree.h"
#include "engine_framework/SharedBankTree.h"
#include "engines/brex/plugin/BrexConversions.h"
#include "engines/brex/plugin/BrexParameterTable.h"
#include "tests/engines/brex/plugin/BrexPluginFixture.h"
#include "tests/support/VstEventList.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace brex_test
{
using brex::BrexConversions;
using brex::BrexParameterTable;
using brex::bxmLib;
using brex::CBrex;

namespace
{
// The engine hands out a pointer to its own data. The copy lets a test alter the bytes and give
// them back without touching the engine's memory.
std::vector<uint8_t> chunkOf(CBrex& engine)
{
    void* data = nullptr;
    const auto size = engine.getChunk(&data, false);
    const auto* bytes = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(bytes, bytes + size);
}

// The position is in bytes, so callers pass 4 times the float's index. Copying bytes avoids
// reading a float through a byte pointer. On a little-endian machine 1.0f is 00 00 80 3F, and with
// bigEndian it is stored as 3F 80 00 00.
void setFloat(std::vector<uint8_t>& chunk, size_t at, float value, bool bigEndian = false)
{
    uint8_t b[4];
    std::memcpy(b, &value, 4);
    if (bigEndian)
        std::swap(b[0], b[3]), std::swap(b[1], b[2]);
    std::memcpy(chunk.data() + at, b, 4);
}

VstMidiEvent midi(uint8_t status, uint8_t data1, uint8_t data2, int32_t offset = 0)
{
    return VstEventList::midi(status, data1, data2, offset);
}

// The list object has to live until processEvents returns, since the engine is given only a
// pointer to the events.
void send(CBrex& engine, std::vector<VstMidiEvent> list)
{
    VstEventList events(std::move(list));
    engine.processEvents(events.get());
}

// Builds one record of the bank file: tag, length with the high byte first, payload. "Fat Bass"
// gives the length bytes 0, 8. Two bytes hold the length, so a payload must stay below 65536
// characters.
std::vector<uint8_t> record(const std::string& tag, const std::string& payload)
{
    std::vector<uint8_t> bytes(tag.begin(), tag.end());
    bytes.push_back(static_cast<uint8_t>(payload.size() >> 8));
    bytes.push_back(static_cast<uint8_t>(payload.size() & 0xFF));
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

// The bank file names what name files cannot (a blank in a name).
void writeBankFile(const BrexStore& store)
{
    std::vector<uint8_t> all;
    for (const auto& r : {record("BREX", "0000"), record("NBBK", "01"), record("BANK", "Factory"),
                          record("TYPE", "FACTORY"), record("NBSB", "01"), record("SBNK", "Bass"),
                          record("NBPR", "03"), record("PRST", "Fat Bass"), record("PRST", "Thin"),
                          record("PRST", "Lost")})
        all.insert(all.end(), r.begin(), r.end());
    store.writeBytes("kzwt.dat", all);
}

// Leaves both folders and a bank file behind. A test that adds banks afterwards has to delete
// kzwt.dat, or the tree is read from the file, which knows only this one bank. The three presets
// differ on purpose: two texts with unlike volumes, and one entry without a text.
void layOutFactory(const BrexStore& store, const std::string& fatBass = "VOLUME_GENERAL 0.6\n")
{
    store.addBank(0, "Factory FACTORY\n");
    store.addSubBank(0, 0, "Bass\n");
    store.addPresetName(0, 0, 0, "Fat Bass\n");
    store.addPresetParameters(0, 0, 0, fatBass);
    store.addPresetName(0, 0, 1, "Thin\n");
    store.addPresetParameters(0, 0, 1, "VOLUME_GENERAL 0.4\n");
    store.addPresetName(0, 0, 2, "Lost\n"); // no "Parametres"
    writeBankFile(store);
}
} // namespace

TEST_F(BrexPluginTest, IdentityAndChunkLayout)
{
    auto engine = makeInstance();
    bxmLib lib(nullptr, std::make_unique<RecordingCore>(log));
    // The number told to the host is smaller than the table: indices up to 798 can be set and
    // read, among them the cords and the polyphony choice.
    EXPECT_EQ(lib.getNumParameters(), 391);
    EXPECT_EQ(CBrex::kIdentity.uniqueId, 0x425832);
    char text[80] = {};
    engine->getEffectName(text);
    EXPECT_STREQ(text, "Brex 2");
    engine->getVendorString(text);
    EXPECT_STREQ(text, "Velmora");
    engine->getProductString(text);
    EXPECT_STREQ(text, "Brex");
    EXPECT_EQ(engine->getVendorVersion(), 2200);
    EXPECT_NEAR(engine->getRampFastFactor(), 0.0224206f, 1e-6f);
    EXPECT_NEAR(engine->getRampSlowFactor(), 0.0037722f, 1e-6f);
    char yes[] = "1in2out", no[] = "sendVstEvents";
    // In the plug-in interface 1 is a yes and -1 a firm no, as against 0 for "don't know".
    EXPECT_EQ(engine->canDo(yes), 1);
    EXPECT_EQ(engine->canDo(no), -1);

    const auto chunk = chunkOf(*engine);
    // 818 floats take 3272 bytes, the path 64 (up to 3336), the name 48 (up to 3384) and the
    // channel, a float, the last 4: 3388. The offsets used in the tests below come from this sum.
    ASSERT_EQ(chunk.size(), 3388u);
    float marker;
    std::memcpy(&marker, chunk.data(), 4);
    // Float 0 marks the layout: setChunk takes a chunk with 2.0 here and refuses one with 3.0.
    EXPECT_EQ(marker, 2.0f);
    EXPECT_STREQ(reinterpret_cast<const char*>(chunk.data() + 3336), "defaut");
}

TEST_F(BrexPluginTest, ChunksAreCheckedConvertedAndTerminated)
{
    auto engine = makeInstance();
    auto chunk = chunkOf(*engine);
    // The answer 1 means refused and 0 taken; three bytes cannot even hold the marker.
    EXPECT_EQ(engine->setChunk(chunk.data(), 3, false), 1);

    // A big-endian chunk: every float and the channel byte-reversed.
    auto big = chunk;
    // Only the 818 floats are turned here, and the channel below. Path and name are bytes and have
    // no order to change.
    for (size_t i = 0; i < 818; ++i)
    {
        float v;
        std::memcpy(&v, chunk.data() + 4 * i, 4);
        setFloat(big, 4 * i, v, true);
    }
    // Has to follow the loop, which writes all 818 floats and would put the old value back.
    setFloat(big, 4 * (1 + 816), 0.25f, true); // float 817, the general tune
    setFloat(big, 3384, 5.0f, true);
    EXPECT_EQ(engine->setChunk(big.data(), 3388, false), 0);
    EXPECT_FLOAT_EQ(engine->getParameter(343), 0.25f);
    EXPECT_EQ(engine->getMidiChannelFilter(), 5);

    // The fraction is dropped, so 16.5 gives 16 and 3.9 gives 3. A channel outside 0 to 16 becomes
    // 0 and is not brought to the nearest end: 17 gives 0, not 16. The test is needed before the
    // conversion, because turning 1e30 or NaN into an integer is undefined in C++.
    const struct
    {
        float channel;
        int32_t filter;
    } channels[] = {{17.0f, 0},  {-1.0f, 0}, {16.0f, 16}, {std::nanf(""), 0},
                    {16.5f, 16}, {-0.5f, 0}, {3.9f, 3},   {1e30f, 0}};
    for (const auto& c : channels)
    {
        auto copy = chunk;
        setFloat(copy, 3384, c.channel);
        // Path and name without their terminators.
        std::memset(copy.data() + 3272, 'x', 64);
        std::memset(copy.data() + 3336, 'y', 48);
        ASSERT_EQ(engine->setChunk(copy.data(), 3388, false), 0);
        EXPECT_EQ(engine->getMidiChannelFilter(), c.filter);
        EXPECT_EQ(engine->getProgramRecord().midiChannel, static_cast<float>(c.filter));
        // Both fields were filled to their last byte, so one character of each has to give way to
        // the terminator: 64 leaves 63 and 48 leaves 47.
        EXPECT_EQ(std::strlen(engine->getProgramRecord().path), 63u);
        EXPECT_EQ(std::strlen(engine->getProgramRecord().name), 47u);
    }
    // Every float past the marker huge, infinite or NaN: each parameter reads back within its
    // range, and the conversions behind them (note numbers, voice counts) are defined.
    for (const float hostile :
         {1.27e11f, -1e30f, std::numeric_limits<float>::infinity(), std::nanf("")})
    {
        auto copy = chunk;
        // Starts at 1 because the marker in float 0 must stay 2.0, or the chunk would be refused
        // before any value is looked at.
        for (size_t i = 1; i < 818; ++i)
            setFloat(copy, 4 * i, hostile);
        ASSERT_EQ(engine->setChunk(copy.data(), 3388, false), 0) << hostile;
        for (int32_t p = 0; p < 799; ++p)
        {
            const float v = engine->getParameter(p);
            ASSERT_TRUE(std::isfinite(v)) << p << " from " << hostile;
            // Other parameters, such as the cords with their source numbers, may lie outside 0 to
            // 1 and need only be finite.
            if (BrexParameterTable::isNormalised(p))
            {
                ASSERT_TRUE(v >= 0.0f && v <= 1.0f) << p << " from " << hostile << ": " << v;
            }
        }
    }
    auto wrongMarker = chunk;
    setFloat(wrongMarker, 0, 3.0f);
    EXPECT_EQ(engine->setChunk(wrongMarker.data(), 3388, false), 1);
}

TEST_F(BrexPluginTest, PerformanceSettingsVoiceModeAndAutoPatches)
{
    bxmLib lib(nullptr, std::make_unique<RecordingCore>(log));
    lib.setParameter(344, 1.0f);
    EXPECT_EQ(lib.getPerfParam(1), 47);
    lib.setPerfParam(1, 0);
    // Step 0 is written a quarter of a step up, not on the edge between steps, while the top step
    // below is exactly 1.0, since a quarter more would leave the range.
    EXPECT_FLOAT_EQ(lib.getParameter(344), 0.25f / 47.0f);
    lib.setPerfParam(1, 47);
    EXPECT_EQ(lib.getParameter(344), 1.0f);
    lib.setParameter(381, 1.0f);
    EXPECT_EQ(lib.getPerfParam(2), 2); // the last step, not one past it
    lib.setParameter(236, 1.0f);
    EXPECT_EQ(lib.getPerfParam(4), 15);
    EXPECT_EQ(lib.getPerfParamInfo(1), 0x3001);
    EXPECT_EQ(lib.getPerfParamInfo(3), static_cast<int>(0x80008FFFu));
    EXPECT_EQ(lib.getPerfParamInfo(9), 0);

    // One setting stands for several parameters: choosing 0 turns on both 388 and 384. The value
    // -1 is a choice of its own and reads back as such.
    lib.setPerfParam(5, 0);
    EXPECT_EQ(lib.getParameter(388), 1.0f);
    EXPECT_EQ(lib.getParameter(384), 1.0f);
    EXPECT_EQ(lib.getPerfParam(5), 0);
    lib.setPerfParam(5, -1);
    EXPECT_EQ(lib.getPerfParam(5), -1);

    // The polyphony choice counts only with the mode at 1.0: there 1.0 gives 32 voices and 12/13,
    // one step lower, gives 16. The other modes play one voice whatever the polyphony says, with
    // unison at 0.5 and without it at 0.3.
    const struct
    {
        float polyphony, mode;
        int voices;
        bool unison;
    } modes[] = {{1.0f, 1.0f, 32, false},
                 {12.0f / 13.0f, 1.0f, 16, false},
                 {0.0f, 0.5f, 1, true},
                 {1.0f, 0.3f, 1, false}};
    for (const auto& m : modes)
    {
        lib.setParameter(798, m.polyphony);
        lib.setParameter(381, m.mode);
        int voices = 0;
        bool unison = true;
        ASSERT_TRUE(lib.getVoiceMode(&voices, &unison));
        EXPECT_EQ(voices, m.voices);
        EXPECT_EQ(unison, m.unison);
    }

    EXPECT_EQ(lib.checkState(false, false), 0);
    // Filter 1's FM inputs: the first usable takes aftertouch (85) at 0.75.
    EXPECT_EQ(lib.checkParameters(), 1);
    // The patch consists of two parts, the source number in the cord parameter and the amount in
    // the input's own knob; a cord without its amount would not do the job.
    EXPECT_EQ(lib.getParameter(574), 85.0f);
    EXPECT_EQ(lib.getParameter(43), 0.75f);
    EXPECT_EQ(lib.checkParameters(), 3); // patched already
    // All three inputs now carry another source and an amount away from the middle, so none is
    // left for aftertouch. The answers are thus 1 for patched, 2 for no room and 3 for already
    // there.
    lib.setParameter(574, 3.0f);
    for (const int p : {575, 576})
        lib.setParameter(p, 4.0f);
    for (const int p : {43, 44, 45})
        lib.setParameter(p, 0.7f);
    EXPECT_EQ(lib.checkParameters(), 2); // no free input

    EXPECT_EQ(lib.resetParameters(), 2); // every mixer channel linked: no free one
    lib.setParameter(526, 1.0f);         // LINK2_SUPERMIXE: channel 1 stands alone
    EXPECT_EQ(lib.resetParameters(), 1); // the wheel through mixer channel 1 and LFO 2
    // The wheel's patch runs over several cords, so all of them and the amount are checked. A
    // second call finds them in place and answers 3, as checkParameters does for aftertouch.
    EXPECT_EQ(lib.getParameter(680), 83.0f);
    EXPECT_EQ(lib.getParameter(664), 99.0f);
    EXPECT_EQ(lib.getParameter(588), 57.0f);
    EXPECT_FLOAT_EQ(lib.getParameter(65), 0.545625f);
    EXPECT_EQ(lib.resetParameters(), 3);
}

TEST_F(BrexPluginTest, ConversionsAtTheirBoundaries)
{
    // Points at which the curves bend or stop. bipolarAmount has a dead zone about the middle, so
    // 0.52 still gives 0. slopeValue snaps 0.27 to 1.0, whereas 0.35 gives 4 * 0.35 = 1.4. The wet
    // levels run with levelDb and then hold: from -12 dB at 0.5 to 12 dB at 1.0 a straight line
    // passes -2.4 dB at 0.7, and there the chorus stays up to 1.0.
    const struct
    {
        float (*f)(float);
        float x, expected;
    } cases[] = {{BrexConversions::envTimeMs, 0.0f, 0.0f},
                 {BrexConversions::envTimeMs, 1.0f, 38415.0f},
                 {BrexConversions::cutoffHz, 0.05f, 40.0f},
                 {BrexConversions::cutoffHz, 1.0f, 22045.0f},
                 {BrexConversions::bipolarAmount, 0.5f, 0.0f},
                 {BrexConversions::bipolarAmount, 0.52f, 0.0f},
                 {BrexConversions::slopeValue, 0.27f, 1.0f},
                 {BrexConversions::slopeValue, 0.35f, 1.4f},
                 {BrexConversions::levelDb, 1.0f, 12.0f},
                 {BrexConversions::gainDb, 0.0f, -60.0f},
                 // The wet levels follow levelDb to the wettest factory sound and stop there.
                 {BrexConversions::delayWetDb, 0.5f, -12.0f},
                 {BrexConversions::delayWetDb, 1.0f, -7.2f},
                 {BrexConversions::chorusWetDb, 0.7f, -2.4f},
                 {BrexConversions::chorusWetDb, 1.0f, -2.4f}};
    // The margin is relative plus fixed: about 0.38 for 38415, while an expected 0 still has 1e-5
    // to spare.
    for (const auto& c : cases)
        EXPECT_NEAR(c.f(c.x), c.expected, std::fabs(c.expected) * 1e-5f + 1e-5f) << c.x;
    for (const float x : {0.01f, 0.1f, 0.25f, 0.6f, 0.9f})
        EXPECT_NEAR(BrexConversions::cutoffHzToValue(BrexConversions::cutoffHz(x)), x, 1e-5f);
    EXPECT_EQ(BrexConversions::tempoRatio(0.45f), 1);
    EXPECT_EQ(BrexConversions::tempoRatio(0.5f), 2);
    EXPECT_EQ(BrexConversions::tempoRatio(0.0f), -8);
    // A preset's text can hold any float where the key follower wants a note number.
    const std::pair<float, int32_t> notes[] = {{0.0f, 0},  {0.5f, 64},      {1.0f, 127},
                                               {-3.0f, 0}, {1.27e11f, 127}, {std::nanf(""), 0}};
    // 0.5 * 127 = 63.5 goes up to 64. Values past the ends are brought to 0 or 127 and NaN to 0
    // before the conversion, which would be undefined for them as integers.
    for (const auto& [x, note] : notes)
        EXPECT_EQ(BrexConversions::midiValue(x), note) << x;
    // Reading knows more spellings than writing: this name is understood as source 77, but 77 is
    // given out under its other name. Comparing names as text would therefore take one source for
    // two.
    EXPECT_EQ(BrexConversions::patchSourceOfName("OUT_TRIGG_ON_CLAVIER"), 77);
    EXPECT_STREQ(BrexConversions::patchSourceName(77), "OUT_TRIGG_CLAVIER");
    EXPECT_STREQ(BrexConversions::patchSourceName(48), "None");
    EXPECT_EQ(BrexConversions::patchSourceOfName("OUT_FILT1_OUTPUT"), 45);
    EXPECT_EQ(BrexConversions::patchDestinationOfParameter(573), 83);
    EXPECT_EQ(BrexConversions::patchDestinationOfParameter(797), 204);
    EXPECT_EQ(BrexConversions::patchDestinationOfParameter(725), 161);
    // Parameter 726, next to the cord 725, is none: -1 says that a parameter has no destination,
    // so a caller has to check before using the number as an index.
    EXPECT_EQ(BrexConversions::patchDestinationOfParameter(726), -1);
    int cords = 0;
    for (int p = 0; p < 799; ++p)
        cords += BrexConversions::patchDestinationOfParameter(p) >= 0 ? 1 : 0;
    // Destinations run from 0 to 204, yet only 190 parameters lead to one, so some numbers in that
    // range have no parameter of their own.
    EXPECT_EQ(cords, 190);
}

TEST_F(BrexPluginTest, KeyTableLookups)
{
    EXPECT_EQ(BrexParameterTable::indexOfKey("BOUCLAGE_VCA1"), 404);
    EXPECT_STREQ(BrexParameterTable{}.getKey(698), "INSTRUMENT_MENU");
    EXPECT_STREQ(BrexParameterTable{}.getKey(798), "CHOIX_NBR_POLYPHONIE");
    // Null has two causes: 243, the pitch bend, is a valid parameter without a key, and 799 lies
    // behind the table. Code that walks the table has to expect null in the middle of it.
    EXPECT_EQ(BrexParameterTable{}.getKey(243), nullptr);
    EXPECT_EQ(BrexParameterTable{}.getKey(799), nullptr);
    // Keys are compared with their case, and an unknown one gives -1.
    EXPECT_EQ(BrexParameterTable::indexOfKey("bouclage_vca1"), -1);
    // Parameter 286 is kept in program float 436, but a preset text puts its value in 435. The two
    // lookups must not be swapped, or chunks and texts would load differently.
    EXPECT_EQ(BrexParameterTable::programFloatOf(286), 436); // the chorus pair crosses over
    EXPECT_EQ(BrexParameterTable::info(286).textFloat, 435);
    int keys = 0;
    for (int p = 0; p < 799; ++p)
        keys += BrexParameterTable::info(p).key != nullptr ? 1 : 0;
    // 799 rows less 793 keys leave 6 parameters that no preset text can name.
    EXPECT_EQ(keys, 793);
}

// Each row's target is a unit its group has, every unit of a group is reached, cords, buttons
// and menus go by their kind, and each sequencer button keeps a latch of its own.
TEST_F(BrexPluginTest, EveryRowTargetsAUnitOfItsGroup)
{
    using brex::BrexParameterKind;
    using U = brex::BrexUpdate;
    // The number of units each kind of update has. A kind that is not listed has one, so its rows
    // must carry unit 0, as the bounds check below takes for granted.
    const std::map<U, int> unitCounts = {
        {U::vcaEnvelope, 2},         {U::auxEnvelope, 6},      {U::vcaLevel, 2},
        {U::filterSettings, 3},      {U::filterModulation, 3}, {U::filterSequencer, 3},
        {U::oscillatorSettings, 9},  {U::oscillatorFm, 9},     {U::oscillatorPwm, 9},
        {U::oscillatorSequencer, 9}, {U::mixerChannel, 16},    {U::lfo, 2},
        {U::sequencerStep, 8},       {U::follower, 4},         {U::keyFollower, 4},
        {U::sampleHold, 2},          {U::vowelFormant, 4},     {U::sequencerStart, 13},
        {U::sequencerStop, 13},      {U::sequencerRow, 13},    {U::sequencerStepAndRow, 13}};
    const std::set<U> buttons = {U::sequencerStart, U::sequencerStop, U::sequencerRow,
                                 U::sequencerStepAndRow};
    std::set<std::pair<U, int>> reached;
    std::set<int> latches;
    for (int p = 0; p < BrexParameterTable::kIndexCount; ++p)
    {
        const auto& row = BrexParameterTable::info(p);
        const brex::BrexTarget& t = row.target;
        // Compared as two truths, so the rule holds both ways: every cord row has the cord update,
        // and no other row has it. Menus and buttons are checked likewise.
        EXPECT_EQ(row.kind == BrexParameterKind::cord, t.update == U::cord) << p;
        EXPECT_EQ(row.kind == BrexParameterKind::menu, t.update == U::selection) << p;
        EXPECT_EQ(row.kind == BrexParameterKind::action, buttons.count(t.update) == 1) << p;
        const auto count = unitCounts.find(t.update);
        EXPECT_GE(t.unit, 0) << p;
        EXPECT_LT(t.unit, count == unitCounts.end() ? 1 : count->second) << p;
        reached.insert({t.update, t.unit});
        if (buttons.count(t.update) == 1)
        {
            // insert reports false for a number already present, so two buttons sharing a latch
            // fail here; with a common latch, pressing one would change the state of the other.
            EXPECT_TRUE(latches.insert(t.unit).second) << p;
        }
    }
    EXPECT_EQ(latches.size(), 13u);
    // The buttons are left out: their 13 latch numbers are spread over four kinds of update, so no
    // kind alone reaches all 13.
    for (const auto& [update, count] : unitCounts)
        for (int unit = 0; unit < count && buttons.count(update) == 0; ++unit)
            EXPECT_EQ(reached.count({update, unit}), 1u) << static_cast<int>(update) << " " << unit;
}

TEST_F(BrexPluginTest, ParameterUpdatesSendTheirCommands)
{
    auto engine = makeInstance();
    log.commands.clear();
    // Only exactly 1.0 means hold. 0.999 is an ordinary long release and sends 0 again.
    engine->setParameter(3, 1.0f);
    ASSERT_NE(log.last(2), nullptr);
    EXPECT_EQ(log.last(2)->record.value, 1); // hold at the end of the release
    engine->setParameter(3, 0.999f);
    EXPECT_EQ(log.last(2)->record.value, 0);

    // Two parameters together choose one filter mode. With the selection at 0.8, a type of 0.49
    // gives 15 and 0.5 gives 14, so the type switches at one half.
    const struct
    {
        float select, type;
        int code;
    } filters[] = {
        {0.3f, 0.9f, 12}, {0.8f, 0.49f, 15}, {0.8f, 0.5f, 14}, {0.0f, 0.0f, 6}, {0.6f, 0.2f, 13}};
    for (const auto& c : filters)
    {
        engine->setParameter(433, c.select); // SELECT_FILTRE1
        engine->setParameter(432, c.type);   // TYPE_FILTRE1
        EXPECT_EQ(log.last(17)->record.filterMode, c.code) << c.select << " " << c.type;
    }

    engine->setParameter(408 - 56, 0.0f); // RES_VCA1 (352) in
    // 814 lies behind the table's 799 rows and acts on other parameters: 0.5 leaves them as they
    // are, and above it both 352 and 353 go to 1.0.
    engine->setParameter(814, 0.5f);
    EXPECT_EQ(engine->getParameter(352), 0.0f);
    engine->setParameter(814, 0.6f);
    EXPECT_EQ(engine->getParameter(352), 1.0f);
    EXPECT_EQ(engine->getParameter(353), 1.0f);
    EXPECT_EQ(engine->getParameter(163), 0.5f);

    log.commands.clear();
    // Three writes give only two commands, and the stored float still reads 1.0 after the last
    // write of 0: a button does not simply pass its value on.
    for (const float v : {1.0f, 1.0f, 0.0f})
        engine->setParameter(371, v);
    EXPECT_EQ(log.count(89), 2);
    EXPECT_EQ(engine->getProgramRecord().values[616], 1.0f);

    // Setting the same source twice may connect only once, hence the count before and after.
    // Parameter 588 leads to destination 0, and -1 takes the cord out.
    const int before = log.connects;
    engine->setParameter(588, 45.0f);
    engine->setParameter(588, 45.0f);
    EXPECT_EQ(log.connects, before + 1);
    EXPECT_EQ(log.cords[0], 45);
    engine->setParameter(588, -1.0f);
    EXPECT_EQ(log.cords[0], -1);

    engine->setParameter(798, 12.0f / 13.0f);
    EXPECT_EQ(log.last(101)->record.voiceCount, 16);
    // One past the last row: the write is dropped, and reading gives 0 without touching any
    // neighbour.
    engine->setParameter(799, 0.7f);
    EXPECT_EQ(engine->getParameter(799), 0.0f);
    // A decimal value past its range is brought to its end, a NaN is refused; a cord keeps
    // its source number (above).
    engine->setParameter(7, 3.5f);
    EXPECT_EQ(engine->getParameter(7), 1.0f);
    engine->setParameter(7, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(engine->getParameter(7), 1.0f);
}

TEST_F(BrexPluginTest, ModulationAndEffectParametersSendTheirGroups)
{
    auto engine = makeInstance();
    // The codes are compared in order as well as in kind: a parameter that touches two groups,
    // like 349, has to send 131 before 132 and nothing else.
    const struct
    {
        int index;
        float value;
        std::vector<int> codes;
    } cases[] = {{707, 0.5f, {68}},     {349, 0.7f, {131, 132}}, {403, 0.2f, {133}},
                 {306, 0.5f, {120}},    {245, 0.3f, {38}},       {236, 0.4f, {86}},
                 {250, 0.9f, {85}},     {316, 0.1f, {137}},      {321, 0.5f, {129}},
                 {296, 0.5f, {115}},    {457, 0.5f, {28}},       {304, 0.5f, {119}},
                 {312, 0.5f, {130}},    {224, 0.5f, {83}},       {231, 0.5f, {84}},
                 {273, 0.5f, {73, 80}}, {282, 0.5f, {81, 82}},   {346, 0.0f, {134, 135}}};
    for (const auto& c : cases)
    {
        log.commands.clear();
        engine->setParameter(c.index, c.value);
        std::vector<int> codes;
        for (const auto& sent : log.commands)
            codes.push_back(sent.code);
        EXPECT_EQ(codes, c.codes) << c.index;
    }
    engine->setParameter(709, 0.9f);
    EXPECT_EQ(log.last(68)->record.triggerDelayValue3, 2);
    engine->setParameter(250, 1.0f); // step 1's second output
    // The record counts from 0: step 1 is stepValue 0, and its second output is stepValues[1].
    EXPECT_EQ(log.last(85)->record.stepValue, 0);
    EXPECT_EQ(log.last(85)->record.stepValues[1], 1.0f);
    engine->setParameter(344, 0.0f);
    for (const int p : {391, 447, 523})
    {
        log.commands.clear();
        engine->setParameter(p, 0.3f);
        EXPECT_TRUE(log.commands.empty()) << p; // stored only
        EXPECT_EQ(engine->getParameter(p), 0.3f);
    }
}

TEST_F(BrexPluginTest, AVowelChangeReadsTheFormantsBack)
{
    auto engine = makeInstance();
    // Each row is frequency in Hz, gain in dB and resonance, in the order of the three parameters
    // that belong to a formant. Formant j starts at 318 + 3 * j, so the four take 318 to 329.
    log.formants = {{{800.0f, 0.0f, 10.0f},
                     {1150.0f, -6.0f, 12.0f},
                     {2900.0f, -32.0f, 3.0f},
                     {3900.0f, 8.0f, 19.0f}}};
    // The formant parameters stand elsewhere until the vowel moves.
    for (int j = 0; j < 4; ++j)
        for (int k = 0; k < 3; ++k)
            engine->setParameter(318 + 3 * j + k, 0.5f);
    for (const int vowel : {316, 317})
    {
        log.commands.clear();
        engine->setParameter(vowel, 0.3f);
        // Values read back from the core are stored without being sent: commands for the twelve
        // formant parameters would only return to the core what it has just reported.
        ASSERT_EQ(log.commands.size(), 1u) << vowel; // the vowel's own command, nothing more
        EXPECT_EQ(log.commands.front().code, 137);
        for (int j = 0; j < 4; ++j)
        {
            const auto& want = log.formants[static_cast<size_t>(j)];
            const int first = 318 + 3 * j;
            // The frequency may differ by one percent, since it goes to a knob value and back over
            // a wide range; gain and resonance are held to a fixed 0.01.
            EXPECT_NEAR(BrexConversions::cutoffHz(engine->getParameter(first)), want.frequencyHz,
                        0.01f * want.frequencyHz)
                << vowel << " " << j;
            EXPECT_NEAR(BrexConversions::gainDb(engine->getParameter(first + 1)), want.gainDb,
                        0.01f)
                << vowel << " " << j;
            EXPECT_NEAR(BrexConversions::resonanceValue(engine->getParameter(first + 2)), want.q,
                        0.01f)
                << vowel << " " << j;
        }
        // Moves all twelve parameters away again, so the second vowel parameter has to read them
        // back itself and cannot pass on the result of the first.
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 3; ++k)
                engine->setParameter(318 + 3 * j + k, 0.5f);
    }
}

TEST_F(BrexPluginTest, NamesAndDisplayTexts)
{
    auto engine = makeInstance();
    char name[32] = {};
    // A parameter without a short name gets "param" and its number. This also covers an index
    // outside the table, so the caller's buffer is filled in any case.
    engine->getParameterName(344, name);
    EXPECT_STREQ(name, "param 344");
    engine->getParameterName(-1, name);
    EXPECT_STREQ(name, "param -1");
    engine->getParameterName(343, name);
    EXPECT_STREQ(name, "TunVol");
    engine->getParameterName(303, name);
    EXPECT_STREQ(name, "S&H1Glide");
    // Long names and display texts are asked for through the interface type, which returns a
    // pointer to the text instead of filling a buffer.
    auto* face = static_cast<VstInstInterface*>(engine.get());
    EXPECT_STREQ(face->getParameterLongName(62), "Tune Osc1");
    EXPECT_STREQ(face->getParameterLongName(63), "Transpose Osc1-2-3");
    EXPECT_STREQ(face->getParameterLongName(320), "Res  Formant1");
    EXPECT_STREQ(face->getParameterLongName(390), "Ring Mod. HiQ");
    EXPECT_STREQ(face->getParameterLongName(245), "");
    EXPECT_STREQ(face->getParameterLongName(391), "");

    // The bend range has 48 steps counted from 0 and shows one more: 2.5/47 lies in step 2 and
    // reads 3 semi-tones, 11.5/47 lies in step 11 and reads 12, that is an octave. The half keeps
    // each value clear of the edges, where rounding could choose the neighbour.
    const struct
    {
        int index;
        float value;
        const char* text;
    } displays[] = {{161, 0.25f, "R:0.25  L:0.75"},
                    {344, 0.0f, "1 semi-tone"},
                    {344, 11.5f / 47.0f, "1 octave"},
                    {344, 2.5f / 47.0f, "3 semi-tones"},
                    {348, 0.9f, "Complex"},
                    {432, 0.0f, "LowPass 12dB"},
                    {480, 0.5f, "Tuned"},
                    {64, 0.5f, "+0 semi-tones (right click)"},
                    {243, 1.0f, "1.00"},
                    {6, 1.0f, "12.00 dB"},
                    {40, 0.05f, "40.00 Hz"},
                    {245, 0.5f, ""},
                    {360, 0.95f, "Random"},
                    {709, 0.5f, "parallel"}};
    for (const auto& c : displays)
    {
        // The text is made from the stored value, so the value has to be set before it is asked
        // for.
        engine->setParameter(c.index, c.value);
        EXPECT_STREQ(face->getParameterDisplay(c.index), c.text) << c.index;
    }
    engine->setParameter(3, 1.0f);
    EXPECT_STREQ(static_cast<VstInstInterface*>(engine.get())->getParameterDisplay(3), "Note Hold");
    engine->setParameter(3, 0.9999f);
    EXPECT_NE(std::string(static_cast<VstInstInterface*>(engine.get())->getParameterDisplay(3))
                  .find(" ms"),
              std::string::npos);
}

TEST_F(BrexPluginTest, PresetTextsLoadIntoTheProgram)
{
    layOutFactory(store, "Nom Fat Bass\n# a comment\n@ATTR category=Bass\n@ATTR category=Lead\n"
                         "VOLUME_GENERAL 0,75\nTUNE_GENERAL 7.5e-1\n"
                         "IN_FM1_OSC1 OUT_FILT1_OUTPUT\nIN_FM2_OSC1 None\nLINK5_SUPERMIXE 1\n"
                         "FICHIER_MENU 0.9\nvolume_vca1 0.9\nRES_VOLUME 0.6");
    store.addControllerMap();
    auto engine = makeInstance();
    // A reference into the engine's record, so the checks after each later selection see the new
    // values without fetching them again.
    const auto& values = engine->getProgramRecord().values;
    // A comma is no decimal point: of "0,75" only the 0 is read. The exponent form on the next
    // line of the text is understood and gives 0.75.
    EXPECT_EQ(values[816], 0.0f);
    EXPECT_EQ(values[817], 0.75f);
    EXPECT_EQ(values[170], 45.0f);
    EXPECT_EQ(values[171], -1.0f);
    EXPECT_EQ(values[474], 1.0f);
    // FICHIER_MENU is in the text with 0.9 and still reads 0: a preset does not move the menus
    // that choose presets.
    EXPECT_EQ(values[695], 0.0f);
    EXPECT_EQ(values[407], 0.6f);  // the last value without a line end is kept
    EXPECT_EQ(values[579], -1.0f); // the four LFO cords have a default too
    EXPECT_STREQ(engine->getProgramRecord().path, "Factory/Bass/Fat Bass");
    // The Nom line of the text does not go into the record's name; the preset is known by its
    // path.
    EXPECT_STREQ(engine->getProgramRecord().name, "defaut");
    const auto* entry = engine->getBankTree()->getPreset(0, 0, 0);
    EXPECT_EQ(entry->findAttribute("category")->value, "Bass");

    // A preset without its text: answer 1, the program and the core keep the last preset.
    const auto commandsBefore = log.commands.size();
    EXPECT_EQ(engine->selectPreset(0, 0, 2), 1);
    EXPECT_EQ(values[817], 0.75f);
    EXPECT_EQ(log.commands.size(), commandsBefore);
    EXPECT_EQ(engine->selectPreset(0, 0, 1), 0);
    EXPECT_EQ(values[816], 0.4f);
    // Thin's text says nothing of the tune, so the default 0.5 comes back. Without a reset before
    // each load, the 0.75 of Fat Bass would stay.
    EXPECT_EQ(values[817], 0.5f);
    EXPECT_STREQ(engine->getProgramRecord().path, "Factory/Bass/Thin");
}

TEST_F(BrexPluginTest, AStoreWithoutControllerMapStillStartsOnAKnownProgram)
{
    auto engine = makeInstance();
    // The record starts with the same marker as a chunk, so it is filled even though this store
    // holds no preset to load.
    EXPECT_EQ(engine->getProgramRecord().values[0], 2.0f);
    EXPECT_EQ(engine->getParameter(342), 0.8f);
    EXPECT_STREQ(engine->getProgramRecord().name, "defaut");
    EXPECT_NE(log.last(136), nullptr); // the default preset reached the core
}

TEST_F(BrexPluginTest, ControllerMapLinesAndAssignments)
{
    // Of these six lines only TEMPS_ATTAQUE_VCA1 takes effect. 128 is past the last MIDI
    // controller, 127, and -1 means none; the switch BOUCLAGE_VCA1 and the cord IN_FM1_OSC1 take
    // no controller, so the list of controller 5 stays empty; the last key is in the wrong case.
    store.addControllerMap("VOLUME_GENERAL 128\nTUNE_GENERAL -1\nBOUCLAGE_VCA1 5\nIN_FM1_OSC1 5\n"
                           "TEMPS_ATTAQUE_VCA1 6\nvolume_vca1 7\n");
    {
        // The engine lives only in this block, so the map has to be in the file by the time it is
        // gone.
        auto engine = makeInstance();
        const auto& map = engine->getControllerMap();
        EXPECT_EQ(map.controllerOfParameter[342], -1);
        EXPECT_EQ(map.controllerOfParameter[343], -1);
        EXPECT_EQ(map.parametersOfController[5][0], -1);
        EXPECT_EQ(map.controllerOfParameter[0], 6);
        EXPECT_EQ(map.controllerOfParameter[6], -1);
        // Clears the 6 read from the file too, which is why the first line written below ends in
        // -1.
        engine->clearAllControllers();
        engine->assignController(342, 7);
    }
    const auto lines = juce::StringArray::fromLines(store.readText("save/controlMidi").c_str());
    ASSERT_GE(lines.size(), 388);
    // The last line ends with a line break, which can leave one empty string behind it; that one
    // is not counted. Parameters without a controller are written too, so the number of lines does
    // not depend on the assignments.
    EXPECT_EQ(lines.size() - (lines[lines.size() - 1].isEmpty() ? 1 : 0), 388);
    EXPECT_EQ(lines[0], "TEMPS_ATTAQUE_VCA1 -1");
    EXPECT_TRUE(lines.contains("VOLUME_GENERAL 7"));
}

TEST_F(BrexPluginTest, MidiInput)
{
    layOutFactory(store);
    store.addControllerMap();
    auto engine = makeInstance();
    float left[64] = {}, right[64] = {};
    float* outputs[2] = {left, right};

    // The two data bytes make a number of 14 bits: 127 * 128 + 127 = 16383, divided by 16384. Full
    // bend therefore stays just below 1.0.
    send(*engine, {midi(0xE0, 0x7F, 0x7F)});
    EXPECT_EQ(engine->getParameter(243), 16383.0f / 16384.0f);

    // Program change 5 with 3 presets: the last one, loaded on the message thread.
    send(*engine, {midi(0xC0, 5, 0)});
    // The menu parameter holds the index over the count, 2 of 3, and moves at once; the preset
    // itself waits for the message thread, as it is read from files.
    EXPECT_FLOAT_EQ(engine->getParameter(698), 2.0f / 3.0f);
    EXPECT_TRUE(engine->hasPendingLoad());
    engine->dispatcher(effIdle, 0, 0, nullptr, 0.0f); // the message thread's idle runs it
    EXPECT_FALSE(engine->hasPendingLoad());
    // The position moves to the third preset even though this one has no text to load.
    EXPECT_EQ(engine->getCurrentPreset(), 2);
    // The same program again moves nothing and leaves nothing pending.
    send(*engine, {midi(0xC0, 1, 0)});
    // The same work as the idle call above, called directly: true says that a load was waiting and
    // has been run.
    EXPECT_TRUE(engine->handlePendingLoad());
    send(*engine, {midi(0xC0, 1, 0)});
    EXPECT_FALSE(engine->hasPendingLoad());

    // Channel filter 2: the note on channel 1 is skipped, the one on channel 2 plays.
    auto chunk = chunkOf(*engine);
    setFloat(chunk, 3384, 2.0f);
    ASSERT_EQ(engine->setChunk(chunk.data(), 3388, false), 0);
    engine->processReplacing(nullptr, outputs, 64);
    log.commands.clear();
    // Status 0x90 is a note on channel 1 and 0x91 one on channel 2, as the low four bits count
    // from 0. 0xFA is a system message without a channel, so the filter has nothing to compare.
    send(*engine, {midi(0x90, 60, 100), midi(0x91, 62, 100), midi(0xFA, 0, 0)});
    engine->processReplacing(nullptr, outputs, 64);
    std::vector<int> notes;
    for (const auto& c : log.commands)
        if (c.code == 1 && c.record.value == 3)
            notes.push_back(c.record.note);
    EXPECT_EQ(notes, std::vector<int>{62});
    EXPECT_NE(log.last(103), nullptr); // the start message passes the channel filter
}

TEST_F(BrexPluginTest, AssignedControllersGlideTheirParameters)
{
    // One controller may lead several parameters; each glides on its own.
    store.addControllerMap("VOLUME_GENERAL 7\nTUNE_GENERAL 7\n");
    auto engine = makeInstance();
    float left[32], right[32];
    float* outputs[2] = {left, right};
    send(*engine, {midi(0xB0, 7, 127)});
    engine->processReplacing(nullptr, outputs, 32);
    EXPECT_EQ(engine->getParameter(342), 1.0f); // a new controller starts at its value
    EXPECT_EQ(engine->getParameter(343), 1.0f);
    // A ramp in flight glides: from 0 toward 1, fast while more than 0.2 away.
    send(*engine, {midi(0xB0, 7, 0), midi(0xB0, 7, 127)});
    engine->processReplacing(nullptr, outputs, 32); // one core block: one step
    // A step covers a fixed part of the remaining way: from 0 toward 1 that is 0 + 1 * fast, the
    // factor itself.
    const float fast = engine->getRampFastFactor();
    EXPECT_NEAR(engine->getParameter(342), fast, 1e-6f);
    EXPECT_NEAR(engine->getParameter(343), fast, 1e-6f);
    // With the factors of the first test, about 71 blocks bring the value to within 0.2 and about
    // 790 slow ones to within 0.01, so 4000 leave ample room. Without the snap it would only creep
    // toward 1.0 and the exact comparison could fail.
    for (int block = 0; block < 4000; ++block)
        engine->processReplacing(nullptr, outputs, 32);
    EXPECT_EQ(engine->getParameter(342), 1.0f); // snapped within 0.01
}

TEST_F(BrexPluginTest, RendersDuringAnExclusiveSectionAreSilence)
{
    auto engine = makeInstance();
    float left[16], right[16];
    // Filled with 1.0 so that silence has to be written: a render that left the buffers alone
    // would fail the check.
    std::fill(left, left + 16, 1.0f);
    std::fill(right, right + 16, 1.0f);
    float* outputs[2] = {left, right};
    // A sample-rate change leaves the next render to silence the core first.
    engine->setSampleRate(0.5f);
    EXPECT_EQ(log.last(26)->record.rate, 1.0f);
    // Noted after the rate change, so that only the reset made by the render is counted.
    const int resets = log.resets;
    engine->processReplacing(nullptr, outputs, 16);
    EXPECT_EQ(log.resets, resets + 1);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(left[i] + right[i], 0.0f);
    // A parameter change keeps the sounding notes.
    engine->setParameter(342, 0.6f);
    engine->processReplacing(nullptr, outputs, 16);
    // The count stands still: a reset here would cut off held notes at every turn of a knob.
    EXPECT_EQ(log.resets, resets + 1);
}

TEST_F(BrexPluginTest, GeneralVolumeRisesAtMost6DbAboveTheLoadedProgram)
{
    auto engine = makeInstance();
    auto* face = static_cast<VstInstInterface*>(engine.get());
    const struct
    {
        float stored, value;
        const char* text;
        float levelDb;
    } cases[] = {
        {0.5f, 1.0f, "6.00 dB", 6.0f},     // a program at 0 dB: the knob's end 6 dB up
        {0.5f, 0.5f, "0.00 dB", 0.0f},     // at its own value, as stored
        {0.5f, 0.2f, "-20.00 dB", -20.0f}, // below, the curve as it was
        {0.853f, 1.0f, "12.00 dB", 12.0f}, // the curve's own top where that is lower
        {0.0f, 0.5f, "-12.00 dB", -12.0f}, // a program stored silent
    };
    // The chunk goes first in each round, because loading it sets the program's own level, from
    // which the rise of the knob is measured. The stored 0.5 stands for 0 dB here, so the knob
    // ends at 6 dB; from 0.853 another 6 dB would pass the curve's top, and 12 dB is the end.
    for (const auto& c : cases)
    {
        auto chunk = chunkOf(*engine);
        setFloat(chunk, 4 * 816, c.stored); // float 816, the general volume
        ASSERT_EQ(engine->setChunk(chunk.data(), static_cast<VstInt32>(chunk.size()), false), 0);
        engine->setParameter(342, c.value);
        EXPECT_STREQ(face->getParameterDisplay(342), c.text) << c.stored << " " << c.value;
        ASSERT_NE(log.last(136), nullptr);
        // The text and the level sent to the core are checked against the same number, so what is
        // shown cannot drift from what is heard.
        EXPECT_NEAR(log.last(136)->record.level, c.levelDb, 1e-3f) << c.stored << " " << c.value;
    }
}

TEST_F(BrexPluginTest, MidiDuringAnExclusiveSectionLeavesRecordAndCoreAlone)
{
    auto engine = makeInstance();
    // Kept in a variable because the same events are sent twice, once inside a section and once
    // outside, and only the second time may they have an effect.
    const std::vector<VstMidiEvent> list = {midi(0xD0, 64, 0), midi(0xE0, 0, 100),
                                            midi(0xB0, 1, 90)};
    const float bend = engine->getParameter(BrexParameterTable::kPitchBend);
    const float wheel = engine->getParameter(BrexParameterTable::kModulationWheel);
    // The host's events arrive while a parameter change holds the section.
    log.duringCommand = [&] { send(*engine, list); };
    // The command for parameter 6 runs duringCommand from within the recording core, on this same
    // thread, so the events arrive while the section is surely held. The core's hook is emptied
    // before it is called, so it runs once.
    engine->setParameter(6, 0.5f);
    EXPECT_EQ(log.count(41), 0);
    EXPECT_EQ(engine->getParameter(BrexParameterTable::kPitchBend), bend);
    EXPECT_EQ(engine->getParameter(BrexParameterTable::kModulationWheel), wheel);
    // Outside a section the same events apply.
    send(*engine, list);
    EXPECT_EQ(log.count(41), 1);
    EXPECT_NE(engine->getParameter(BrexParameterTable::kPitchBend), bend);
    EXPECT_NE(engine->getParameter(BrexParameterTable::kModulationWheel), wheel);
}

TEST_F(BrexPluginTest, SelectionWrapsEachLevelOnce)
{
    layOutFactory(store);
    store.addBank(1, "Mine\n");
    store.addSubBank(1, 0, "Pads\n");
    store.addPresetName(1, 0, 0, "Warm\n");
    store.addSubBank(1, 1, "Keys\n");
    store.addPresetName(1, 1, 0, "Soft\n");
    store.addSubBank(1, 2, "Bass\n");
    store.addPresetName(1, 2, 0, "Deep\n");
    // layOutFactory has written a bank file that names only Factory. Without it the tree is built
    // from the folders and finds Mine as well.
    store.file("kzwt.dat").deleteFile();
    auto engine = makeInstance();
    // Factory is 0, Mine 1 and "All" 2. An index past the end goes to 0 however far it is out, so
    // 7 gives 0 and not 7 modulo 3 = 1; a negative one goes to the last, so bank -1 gives 2.
    const struct
    {
        int bank, subBank, preset;
        int wantBank, wantSubBank, wantPreset;
    } cases[] = {{-1, 0, 0, 2, 0, 0}, {3, 0, 0, 0, 0, 0},  {7, 0, 0, 0, 0, 0},
                 {1, 5, 0, 1, 0, 0},  {0, 0, -1, 0, 0, 2}, {2, 0, 1, 2, 0, 1}};
    for (const auto& c : cases)
    {
        engine->selectPreset(c.bank, c.subBank, c.preset);
        EXPECT_EQ(engine->getCurrentBank(), c.wantBank) << c.bank;
        EXPECT_EQ(engine->getCurrentSubBank(), c.wantSubBank) << c.subBank;
        EXPECT_EQ(engine->getCurrentPreset(), c.wantPreset) << c.preset;
    }
    engine->selectPreset(2, 0, 1); // "All" / Bass: Factory's Thin
    // The bank menu counts "All" as well: index 2 of 3 banks.
    EXPECT_FLOAT_EQ(engine->getParameter(696), 2.0f / 3.0f);
    EXPECT_STREQ(engine->getProgramRecord().path, "All/Bass/Thin");
    EXPECT_EQ(engine->getProgramRecord().values[816], 0.4f); // read from its own folder
    // For bank and sub-bank, -1 means the current one. The order is Fat Bass, Thin, Lost from
    // Factory, then Deep from Mine at index 3.
    EXPECT_EQ(engine->presetName(-1, -1, 3), "Deep");        // All / Bass holds 4 presets
    // A preset of -1 has no such meaning: the name is "Error", and there is no wrap as in
    // selectPreset.
    EXPECT_EQ(engine->presetName(-1, -1, -1), "Error");
}

TEST_F(BrexPluginTest, InstancesShareTheBankTree)
{
    layOutFactory(store);
    auto first = makeInstance();
    // A log of its own, so the commands of the two cores do not mix. It is declared before the
    // engine that writes to it and therefore outlives it.
    CoreLog otherLog;
    auto second = std::make_unique<CBrex>(nullptr, std::make_unique<RecordingCore>(otherLog));
    EXPECT_EQ(first->getBankTree(), second->getBankTree());
    EXPECT_EQ(CBrex::sharedTree().getInstanceCount(), 2);
    // The instance that built the tree leaves first; the tree has to stay for the second one,
    // names included.
    first.reset();
    ASSERT_NE(second->getBankTree(), nullptr);
    EXPECT_EQ(second->getBankTree()->getBankName(0), "Factory");
    bxmLib lib(nullptr, std::make_unique<RecordingCore>(otherLog));
    EXPECT_EQ(lib.getNumBanks(), 1);
    // bxmLib calls the gathered bank a factory bank, unlike BankTree::isFactoryBank, which answers
    // false for it. The number of banks leaves it out, so its index equals the count.
    EXPECT_TRUE(lib.isFactoryBank(1)); // "All"
    char text[256];
    lib.getBankName(text, 1);
    EXPECT_STREQ(text, "All");
    second.reset();
}

} // namespace brex_test
