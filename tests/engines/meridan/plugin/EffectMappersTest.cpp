// Engine F's effect lines and global effect slots through the parameter table: choosing an
// effect re-wires its line and refreshes the line's indices, the per-effect indices edit
// their slot, the global slots change type; and through the kernel, a chosen effect sounds,
// effects swapped while notes play give every pool entry back, and an exhausted pool leaves
// an effect slot empty.

#include "engines/meridan/plugin/EffectMappers.h"
#include "engines/meridan/plugin/ParameterMapping.h"
#include "engines/meridan/synth/Meridan6Kernel.h"
#include "tests/support/AudioAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace meridan;

namespace
{
// Drives effect selectors and effect indices through the parameter table, then checks the
// program's wiring and records and what the kernel makes of them. A table write edits the program
// mirror at once and leaves messages for the kernel, so program checks can follow directly while
// checks on kernel state or sound need settle or render first. The listener gathers the indices
// the table announces as refreshed. The fixture gives each test a fresh engine, but rows inside a
// test share it, so records and wiring from earlier rows carry into later ones.
struct HeardIndices : MapperManagerListener
{
    std::vector<int> indices;
    void parameterRefreshed(int index, float) override { indices.push_back(index); }
};

// The vector must hold at least n samples, as the start iterator is computed without a check.
std::vector<float> tail(const std::vector<float>& v, size_t n)
{
    return std::vector<float>(v.end() - static_cast<long>(n), v.end());
}

// Fields run source first, then destination, so {9, 0, 16, 0} reads as slot 9 port 0 into slot 16
// port 0.
struct Route
{
    int sourceSlot, sourcePort, destSlot, destPort;
};

// One engine F: kernel, program mirror and parameter table over the default program.
struct Engine
{
    Engine()
    {
        // The kernel is prepared and initialised before the program posts to it, and the table is
        // built last because it works on the initialised program.
        kernel.prepare(44100.0, 32);
        // EXPECT rather than ASSERT, since ASSERT returns from the function and a constructor
        // cannot do that.
        EXPECT_EQ(kernel.initialise(), 0);
        program.initialise();
        table = std::make_unique<MeridanParameters>(program, &heard);
        settle();
        // Building the table and settling may announce indices; dropping them lets a test see just
        // the refreshes it causes.
        heard.indices.clear();
    }
    bool has(int target, const Route& r) const
    {
        // findConnection takes the destination pair before the source pair, the reverse of Route's
        // order, and a negative result means there is no such connection.
        return program.findConnection(target, r.destSlot, r.destPort, r.sourceSlot, r.sourcePort,
                                      0) >= 0;
    }
    // The slot must have a record in this target: the pointer is used without a null check.
    int word(int target, int slot, int w) { return program.record(target, slot)[w]; }
    // Counts messages in the ring and those still waiting to enter it. Comparing two readings
    // shows whether an edit posted anything, provided nothing was rendered or drained between
    // them.
    int posted() { return kernel.messageRing().pendingCount() + kernel.waitingMessages(); }
    // Returns the left channel alone. Messages are drained after every eighth block, so a render
    // of fewer than eight blocks never drains.
    std::vector<float> render(int blocks)
    {
        std::vector<float> out;
        float l[kBlockLength], r[kBlockLength];
        float* ch[2] = {l, r};
        for (int i = 0; i < blocks; ++i)
        {
            kernel.processBlock(2, ch, kBlockLength);
            out.insert(out.end(), l, l + kBlockLength);
            if (i % 8 == 7)
                kernel.drainMessages();
        }
        return out;
    }
    // Four blocks are too few for render to drain by itself, hence the explicit drain afterwards.
    // Call this after table writes and before looking at kernel state.
    void settle()
    {
        render(4);
        kernel.drainMessages();
    }
    // A voice counts as sounding until its part is back to the free marker, so a released note
    // still counts while its release plays.
    int sounding() const
    {
        int n = 0;
        for (int v = 0; v < kNumVoices; ++v)
            n += kernel.voice(v).part != VoiceRecord::kFreePart ? 1 : 0;
        return n;
    }
    // Measures each pool by emptying it and counting what came out, then appends the free signal
    // buffers as the last entry. Two results compare directly because the order is fixed.
    std::vector<int> freeCounts()
    {
        std::vector<int> counts;
        for (int i = 0; i < ModulePoolSet::kNumPools; ++i)
        {
            ModulePoolBase* pool = kernel.modulePools().pool(i);
            std::vector<ModuleState*> taken;
            while (ModuleState* s = pool->allocate())
                taken.push_back(s);
            counts.push_back(static_cast<int>(taken.size()));
            // Entries go back last taken first, undoing the allocations step by step; without this
            // the kernel would find its pools empty.
            for (auto it = taken.rbegin(); it != taken.rend(); ++it)
                pool->release(*it);
        }
        counts.push_back(kernel.signalBuffers().freeCount());
        return counts;
    }
    // The middle of step k out of six, well away from rounding at the edges: choice(0) is about
    // 0.083, choice(3) about 0.583 and choice(5) about 0.917.
    static float choice(int k) { return (static_cast<float>(k) + 0.5f) / 6.0f; }

    Meridan6Kernel kernel;
    MeridanKernelProgram program{kernel};
    HeardIndices heard;
    // Declared after the program and the listener it refers to, so it is destroyed before them.
    std::unique_ptr<MeridanParameters> table;
};

// Inheriting Engine lets tests use its members directly, while a second Engine can still be made
// as a local for comparison.
struct EffectTable : ::testing::Test, Engine
{
};
} // namespace

TEST_F(EffectTable, ChoosingAnEffectRewiresItsLine)
{
    struct Case
    {
        int selector; // table index
        float x;
        int target;
        Route removed;
        std::vector<Route> added;
    };
    const Case cases[] = {
        {249, 0.5f, 1, {9, 0, 4, 0}, {{9, 0, 16, 0}, {16, 0, 4, 0}}}, // EQ, upper line 1
        {344, 0.3f, 1, {5, 0, 8, 0}, {{5, 0, 13, 0}, {13, 0, 8, 0}}}, // chorus, line 2
        {610, 0.4f, 2, {9, 0, 4, 0}, {{9, 0, 14, 0}, {14, 0, 4, 0}}}, // lower distortion
        {705, 0.7f, 2, {5, 0, 8, 0}, {{5, 0, 19, 0}, {19, 0, 8, 0}}}, // lower phaser
        {249, 0.95f, 1, {9, 0, 4, 0}, {{9, 0, 10, 1}, {10, 0, 4, 0}, {0, 0, 10, 0}}}, // ring
    };
    for (const Case& c : cases)
    {
        // Cleared for each row, so the comparison below sees the notices of one selector write.
        heard.indices.clear();
        table->setValue(c.selector, c.x);
        EXPECT_FALSE(has(c.target, c.removed)) << c.selector << " " << c.x;
        for (const Route& r : c.added)
            EXPECT_TRUE(has(c.target, r)) << c.selector << " " << c.x << ": " << r.sourceSlot
                                          << " to " << r.destSlot << "." << r.destPort;
        EXPECT_FLOAT_EQ(table->getValue(c.selector), stepValue(stepOf(6, c.x), 6));
        // Every index of the line is announced once, in ascending order.
        const int part = partOfIndex(c.selector);
        const int line = normalisedIndex(c.selector) == 249 ? 0 : 1;
        EXPECT_EQ(heard.indices, effectLineIndices(part, line)) << c.selector;
    }
}

TEST_F(EffectTable, ChoosingTheSameEffectAgainChangesNothing)
{
    table->setValue(249, 0.5f);
    // Lets the first choice reach the kernel, so its messages are out of the way before the count
    // is taken.
    settle();
    heard.indices.clear();
    const int before = posted();
    // 0.55 * 6 = 3.3 falls in step 3 just as 0.5 * 6 = 3.0 does, so the raw value differs but the
    // effect does not.
    table->setValue(249, 0.55f); // still the EQ
    EXPECT_EQ(posted(), before) << "no connection edit";
    EXPECT_TRUE(heard.indices.empty()) << "no refresh";
}

TEST_F(EffectTable, LeavingTheRingModulatorRemovesItsCarrier)
{
    table->setValue(249, choice(5));
    ASSERT_TRUE(has(1, {0, 0, 10, 0}));
    // Going from one effect to another must remove both inputs of slot 10, the carrier from slot 0
    // and the line's signal, not just the signal route.
    table->setValue(249, choice(2));
    EXPECT_FALSE(has(1, {0, 0, 10, 0}));
    EXPECT_FALSE(has(1, {9, 0, 10, 1}));
    EXPECT_TRUE(has(1, {9, 0, 14, 0}));
    // No effect joins slot 9 directly to slot 4 again, the route the default program starts with.
    table->setValue(249, choice(0));
    EXPECT_TRUE(has(1, {9, 0, 4, 0}));
    EXPECT_FALSE(has(1, {14, 0, 4, 0}));
}

TEST_F(EffectTable, NoEffectHasNoNamesTextsOrValues)
{
    EXPECT_EQ(table->getLongName(249), "Effect Selector");
    // The default program has no effect on the line, so these indices have nothing to edit. The
    // mapper reports that as -1, outside the 0 to 1 range of real values.
    for (int i : {48, 55, 69, 260, 343})
    {
        EXPECT_EQ(table->getLongName(i), "") << i;
        EXPECT_EQ(table->getValueText(i), "") << i;
        EXPECT_EQ(table->mapper(i)->get(i), -1.0f) << i;
    }
}

TEST_F(EffectTable, ShortNames)
{
    struct Case
    {
        int index;
        const char* name;
    };
    // Indices without a name of their own show their distance from the line's selector: 250 - 249
    // = 1 and 343 - 249 = 94. Slot 2's selector 994 carries slot 1's number 979 in its name.
    for (const Case c :
         {Case{249, "UEf1Typ"}, Case{250, "UEf1N  1"}, Case{343, "UEf1N 94"}, Case{48, "UEf1DW"},
          Case{67, "UEf1Pr10"}, Case{68, "UEf1Md10"}, Case{69, "UEf1Out"}, Case{70, "UEf2DW"},
          Case{344, "UEf2Typ"}, Case{140, "LEf1DW"}, Case{705, "LEf2Typ"}, Case{189, "FX1DW"},
          Case{979, "FX1979"}, Case{994, "FX2979"}, Case{200, "FX2DW"}, Case{201, "FX2P1"},
          Case{210, "FX2Out"}, Case{983, "FX1Dsync"}, Case{1008, "FX2Rbp"}})
    {
        EXPECT_EQ(table->getShortName(c.index), c.name) << c.index;
        // Eight characters is the VST 2 limit for parameter strings.
        EXPECT_LE(table->getShortName(c.index).length(), 8) << c.index;
    }
    // Walks the whole table, so an index left without a mapper fails here, as does one with an
    // empty short name.
    for (int i = 0; i < ParameterMapping::kCount; ++i)
    {
        ASSERT_NE(table->mapper(i), nullptr) << i;
        EXPECT_FALSE(table->getShortName(i).isEmpty()) << i;
    }
}

TEST_F(EffectTable, EffectIndicesEditTheirSlot)
{
    struct Case
    {
        int selector;
        float choiceX;
        int index;
        float x;
        int slot, word, expected;
        float readBack;
        const char* longName;
    };
    // Continuous values are stored as Q14: 0.75 * 16384 = 12288, and 0.3 * 16384 = 4915.2 is cut
    // to 4915, which reads back as 0.29998779. Switches and choices store the step and may read
    // back its middle: 0.9 of four steps stores 3 and returns 3.5 / 4 = 0.875. The same index
    // reaches another slot under another effect, as 49 does for the chorus and the ring modulator.
    const Case cases[] = {
        {249, choice(3), 51, 0.75f, 16, 8, 12288, 0.75f, "EQ LF shelf gain"},
        {249, choice(3), 69, 0.5f, 16, 23, 8192, 0.5f, "EQ Output"},
        {249, choice(3), 337, 0.9f, 16, 19, 1, 0.75f, "EQ Peak 2 On/Off"},
        {249, choice(1), 331, 0.9f, 12, 7, 3, 0.875f, "Chorus Flanger Type"},
        {249, choice(1), 49, 0.25f, 12, 8, 4096, 0.25f, "Chorus Flanger Delay"},
        {344, choice(2), 75, 0.5f, 15, 15, 8192, 0.5f, "Distortion Symetry"}, // line 2's 53
        {249, choice(4), 341, 0.5f, 18, 7, 4, 0.5f, "Phaser Stages Number"},
        {249, choice(4), 340, 0.6f, 18, 14, 2, 0.625f, "Phaser LFO Shape"},
        {249, choice(5), 49, 0.3f, 10, 7, 4915, 0.29998779f, "Ring Mod freq"},
    };
    for (const Case& c : cases)
    {
        // The selector must come first, because it decides which slot and word the index edits.
        table->setValue(c.selector, c.choiceX);
        table->setValue(c.index, c.x);
        EXPECT_EQ(word(1, c.slot, c.word), c.expected) << c.index;
        EXPECT_FLOAT_EQ(table->mapper(c.index)->get(c.index), c.readBack) << c.index;
        EXPECT_EQ(table->getLongName(c.index), c.longName) << c.index;
    }
    // Back to the chorus/flanger: its slot kept type 3 and delay 4096 from the rows above,
    // although index 49 has since been written for the ring modulator.
    table->setValue(249, choice(1));
    EXPECT_EQ(table->getValueText(331), "4 Stages");
    table->setValue(48, 0.5f);
    EXPECT_EQ(table->getValueText(48), "50.0%");
    EXPECT_EQ(table->getValueText(49), "0.250");
    const int before = posted();
    table->setValue(58, 0.7f);
    EXPECT_EQ(posted(), before) << "index 58 means nothing to the chorus/flanger";
    EXPECT_EQ(table->mapper(58)->get(58), -1.0f);
}

TEST_F(EffectTable, ModulationSourcesAndAmounts)
{
    table->setValue(249, choice(3)); // EQ on line 1
    // With no source chosen there is no connection to hold the amount, so the table must remember
    // 0.6 and send it once index 301 makes the route.
    table->setValue(52, 0.6f);       // the LF shelf gain's amount, cached before any route
    table->setValue(301, 0.25f);     // source 2: envelope 1
    EXPECT_TRUE(has(1, {7, 0, 16, 3}));
    EXPECT_EQ(program.getConnectionAmount(1, 16, 3, 7, 0, 0), toQ14(0.6f)) << "amount resent";
    EXPECT_FLOAT_EQ(table->mapper(301)->get(301), 0.25f);
    EXPECT_EQ(table->getLongName(52), "EQ LF shelf gain Modulation Amount");
    EXPECT_EQ(table->getLongName(301), "EQ LF shelf gain Modulation Source");
    table->setValue(52, 0.3f);
    EXPECT_EQ(program.getConnectionAmount(1, 16, 3, 7, 0, 0), toQ14(0.3f));
    // The reading comes from the connection's stored integer, so the expected value goes through
    // the same Q14 rounding.
    EXPECT_FLOAT_EQ(table->mapper(52)->get(52), toQ14(0.3f) / 16384.0f);
    // Changing the source replaces the route into port 3; the old one must not stay beside it.
    table->setValue(301, 0.65f); // source 6: the LFO delay
    EXPECT_FALSE(has(1, {7, 0, 16, 3}));
    EXPECT_TRUE(has(1, {29, 0, 16, 3}));
    table->setValue(301, 0.05f); // none
    EXPECT_FALSE(has(1, {29, 0, 16, 3}));
    EXPECT_FLOAT_EQ(table->mapper(301)->get(301), 0.0f);
    // Without a source the amount has no connection to read from, so it reports -1 as an index
    // without meaning does.
    EXPECT_EQ(table->mapper(52)->get(52), -1.0f);
}

TEST_F(EffectTable, GlobalSlotsChangeTypeAndEditTheEmbeddedRecord)
{
    // Bypass is type 0, and a type reads back as the middle of its step: 0.1 for type 0 and 0.3
    // for type 1.
    EXPECT_FLOAT_EQ(table->getValue(979), 0.1f);
    table->setValue(979, 0.3f); // chorus
    EXPECT_EQ(program.getFxType(0), 1);
    EXPECT_FLOAT_EQ(table->getValue(979), 0.3f);
    table->setValue(189, 0.25f);
    EXPECT_EQ(word(0, Slot::effect1, 27), 4096);
    EXPECT_EQ(table->getValueText(189), "25.0%");
    EXPECT_EQ(table->getLongName(189), "Chorus Dry/Wet");
    table->setValue(986, 0.9f);
    EXPECT_EQ(word(0, Slot::effect1, 29), 1);

    table->setValue(994, 0.7f); // reverb in slot 2
    EXPECT_EQ(program.getFxType(1), 3);
    // One index drives two words of the reverb's record, and both must follow.
    table->setValue(201, 0.5f); // size: both words
    EXPECT_EQ(word(0, Slot::effect2, 17), 8192);
    EXPECT_EQ(word(0, Slot::effect2, 18), 8192);
    EXPECT_EQ(table->getLongName(201), "Reverb Size");
    EXPECT_EQ(table->getLongName(994), "");

    table->setValue(994, 0.5f); // delay
    // Taken after the type change, so the messages of that change do not count against index 208.
    const int before = posted();
    table->setValue(208, 0.5f); // "Delay ?? " edits nothing
    EXPECT_EQ(posted(), before);
    EXPECT_EQ(table->getLongName(208), "Delay ?? ");
    table->setValue(994, 0.0f); // bypass
    EXPECT_EQ(table->mapper(200)->get(200), -1.0f);
    EXPECT_EQ(table->getLongName(200), "");
}

// The global chorus's mix stops at the equal mix: wetter, its taps rose above the dry
// sound. A mix set above reads back as set; one the record holds answers for itself.
TEST_F(EffectTable, TheGlobalChorusMixStopsAtTheEqualMix)
{
    table->setValue(979, 0.3f);
    struct Case
    {
        float set;
        int word;
        float readBack;
    };
    // The stored word stops at 8192, which is 0.5 in Q14, while 0.75 and 1.0 still read back as
    // set. The final 0.3 follows such a value on purpose: the remembered 1.0 must give way to the
    // 4915 now in the record.
    const Case cases[] = {{0.0f, 0, 0.0f},      {0.25f, 4096, 0.25f}, {0.5f, 8192, 0.5f},
                          {0.75f, 8192, 0.75f}, {1.0f, 8192, 1.0f},   {0.3f, 4915, 0.3f}};
    for (const Case& c : cases)
    {
        table->setValue(189, c.set);
        EXPECT_EQ(word(0, Slot::effect1, 27), c.word) << c.set;
        // A tolerance is needed because 4915 / 16384 is about 0.000012 below 0.3.
        EXPECT_NEAR(table->getValue(189), c.readBack, 1.0e-4f) << c.set;
    }
    // The delay in the same slot keeps its whole mix.
    table->setValue(979, 0.5f);
    // Word 27 holds the mix for the delay too, so the chorus's limit must depend on the type and
    // not on the index.
    table->setValue(189, 1.0f);
    EXPECT_EQ(word(0, Slot::effect1, 27), 16384);
}

TEST_F(EffectTable, EveryEffectSoundsOnBothLinesAndSwapsLeakNothing)
{
    // Taken before any note or effect, as the baseline the pools must return to at the end.
    const std::vector<int> before = freeCounts();
    kernel.sendNoteToParts(0x90, 57, 100);
    kernel.sendNoteToParts(0x90, 64, 100);
    render(20);
    for (int line = 0; line < 2; ++line)
        for (int k : {1, 2, 3, 4, 5, 0})
        {
            table->setValue(line == 0 ? 249 : 344, choice(k));
            table->setValue(line == 0 ? 48 : 70, 0.6f); // some wet signal
            const std::vector<float> out = render(200);
            EXPECT_TRUE(audio_analysis::allFinite(out)) << line << " " << k;
            EXPECT_FALSE(audio_analysis::hasDenormals(out)) << line << " " << k;
            EXPECT_GT(audio_analysis::rms(out), 0.001) << line << " " << k;
            EXPECT_LT(audio_analysis::peak(out), 4.0) << line << " " << k;
        }
    // Both lines busy at once, then swapped again while the notes still sound.
    table->setValue(249, choice(1));
    table->setValue(344, choice(3));
    render(50);
    table->setValue(249, choice(5));
    table->setValue(344, choice(2));
    render(50);
    kernel.sendNoteToParts(0x80, 57, 0);
    kernel.sendNoteToParts(0x80, 64, 0);
    // Long enough for the releases to end; voices still sounding would hold pool entries and spoil
    // the final count.
    render(2000);
    EXPECT_EQ(sounding(), 0);
    table->setValue(249, choice(0));
    table->setValue(344, choice(0));
    // The kernel must take in the last two swaps before the pools are counted.
    settle();
    EXPECT_EQ(freeCounts(), before);
}

TEST_F(EffectTable, TheEqualiserAtHalfGainLeavesTheVoiceAsItWas)
{
    // Two engines alike, the second with the equaliser on line 1: every band on at its
    // default gain 0.5, fully wet, 0 dB out. The oscillators' start phases differ between
    // engines, so the voices are compared by the amplitudes of oscillator 1's harmonics over
    // two seconds of sustain (the window resolves oscillator 2's detuned partials).
    Engine equalised;
    equalised.table->setValue(249, choice(3));
    for (int i : {335, 336, 337, 338})
        equalised.table->setValue(i, 0.9f);
    equalised.table->setValue(48, 1.0f);
    // For the EQ's output 0.75 is the 0 dB setting, so the level itself is not changed.
    equalised.table->setValue(69, 0.75f);
    equalised.settle();
    kernel.sendNoteToParts(0x90, 60, 100);
    equalised.kernel.sendNoteToParts(0x90, 60, 100);
    const size_t n = 2 * 44100;
    // Keeping just the end skips the attack. The 4000 blocks must yield at least the 88200 samples
    // tail takes.
    const std::vector<float> a = tail(render(4000), n);
    const std::vector<float> b = tail(equalised.render(4000), n);
    EXPECT_GT(audio_analysis::rms(a), 0.01);
    for (int k = 1; k <= 4; ++k)
    {
        const double hz = 261.626 * k;
        // A harmonic must be clearly present in the plain voice, otherwise the ratio below would
        // compare noise or divide by almost nothing.
        ASSERT_GT(audio_analysis::amplitudeAt(a, hz), 0.05 * audio_analysis::rms(a))
            << "harmonic " << k;
        const double db = 20.0 * std::log10(audio_analysis::amplitudeAt(b, hz) /
                                            audio_analysis::amplitudeAt(a, hz));
        // Half a decibel allows an amplitude difference of about 6 percent.
        EXPECT_NEAR(db, 0.0, 0.5) << "harmonic " << k;
    }
}

TEST_F(EffectTable, AnExhaustedPoolLeavesTheEffectSlotEmpty)
{
    // Pool 6 (stereo delay, reverb): a global slot that cannot take one holds nothing.
    ModulePoolBase* pool6 = kernel.modulePools().pool(6);
    std::vector<ModuleState*> taken;
    // Takes every entry until the pool returns null, so the kernel's next request must fail.
    while (ModuleState* s = pool6->allocate())
        taken.push_back(s);
    table->setValue(979, 0.5f); // delay
    settle();
    // The slot's outer state exists even when its effect could not be allocated; just the inner
    // state is missing.
    ASSERT_NE(kernel.globalState(Slot::effect1), nullptr);
    EXPECT_EQ(kernel.globalState(Slot::effect1)->inner, nullptr);
    kernel.sendNoteToParts(0x90, 60, 100);
    EXPECT_TRUE(audio_analysis::allFinite(render(100)));
    for (auto it = taken.rbegin(); it != taken.rend(); ++it)
        pool6->release(*it);
    // The slot does not fill itself when entries return: the type is written again after the
    // release, and then the inner state must be there.
    table->setValue(979, 0.5f);
    settle();
    EXPECT_NE(kernel.globalState(Slot::effect1)->inner, nullptr);

    // Pool 5 (chorus/flanger): the global chorus, and a voice that needs one, go without.
    ModulePoolBase* pool5 = kernel.modulePools().pool(5);
    taken.clear();
    while (ModuleState* s = pool5->allocate())
        taken.push_back(s);
    table->setValue(994, 0.3f);
    table->setValue(249, choice(1));
    kernel.sendNoteToParts(0x80, 60, 0);
    // Note 60 must die out completely first, since the check below expects no voice at all to be
    // sounding.
    render(2000);
    EXPECT_EQ(kernel.globalState(Slot::effect2)->inner, nullptr);
    kernel.sendNoteToParts(0x90, 62, 100);
    const std::vector<float> out = render(50);
    EXPECT_TRUE(audio_analysis::allFinite(out));
    EXPECT_EQ(sounding(), 0) << "a voice without its chorus does not start";
    // The entries belong to the kernel's pool and go back before the kernel is destroyed.
    for (auto it = taken.rbegin(); it != taken.rend(); ++it)
        pool5->release(*it);
}

TEST_F(EffectTable, TheGlobalChorusSounds)
{
    table->setValue(979, 0.3f);
    // A full setting is held at the equal mix in the record, so the dry sound remains beside the
    // chorus.
    table->setValue(189, 1.0f);
    settle();
    ASSERT_NE(kernel.globalState(Slot::effect1)->inner, nullptr);
    EXPECT_EQ(kernel.globalState(Slot::effect1)->inner->kind(), Kind::chorusFlanger);
    kernel.sendNoteToParts(0x90, 60, 100);
    const std::vector<float> out = render(400);
    EXPECT_TRUE(audio_analysis::allFinite(out));
    EXPECT_GT(audio_analysis::rms(out), 0.01);
}

TEST_F(EffectTable, EveryEffectAtItsMostStaysBoundedInAVoice)
{
    // Line 1's effect with every index it lists at 1.0 (its feedback and drive at their
    // most), played for a second.
    struct Case
    {
        int effect;
        std::vector<int> indices;
    };
    const Case cases[] = {
        {1, {48, 49, 51, 53, 55, 57, 69}},
        {2, {48, 49, 51, 53, 69}},
        {3, {48, 51, 55, 57, 61, 63, 67, 69, 335, 336, 337, 338}},
        {5, {48, 49, 51, 69}},
    };
    for (const Case& c : cases)
    {
        table->setValue(249, choice(c.effect));
        // Written after the selector, so that each value reaches the chosen effect's record.
        for (int i : c.indices)
            table->setValue(i, 1.0f);
        settle();
        kernel.sendNoteToParts(0x90, 48, 127);
        kernel.sendNoteToParts(0x90, 67, 127);
        const std::vector<float> out = render(1400);
        kernel.sendNoteToParts(0x80, 48, 0);
        kernel.sendNoteToParts(0x80, 67, 0);
        // Lets both voices end before the next row, so its peak is not raised by notes from this
        // one.
        render(1500);
        EXPECT_TRUE(audio_analysis::allFinite(out)) << c.effect;
        EXPECT_FALSE(audio_analysis::hasDenormals(out)) << c.effect;
        EXPECT_GT(audio_analysis::rms(out), 0.001) << c.effect;
        EXPECT_LT(audio_analysis::peak(out), 10.0) << c.effect; // measured 0.7 to 3.0
    }
}
