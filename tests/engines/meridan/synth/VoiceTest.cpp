// Notes on the default program: voices start, sound at their pitch, are taken over,
// stolen, held and released, and give their pool entries back.

#include "engines/meridan/synth/KernelProgram.h"
#include "engines/meridan/synth/Meridan6Kernel.h"
#include "tests/support/AudioAnalysis.h"

#include <gtest/gtest.h>

#include <vector>

using namespace meridan;

namespace
{
// Fixture for the default program's voice tests. Its constructor prepares the kernel, loads the
// program and settles both; a test then sends note events, renders blocks so they take effect, and
// reads voice records, part lists or pool counts. Googletest builds a new fixture for each test,
// so no voice or edit carries over from one to the next. Rendering happens only when a test asks
// for it, which makes the number of blocks between events part of each case.
struct Voices : ::testing::Test
{
    Voices()
    {
        kernel.prepare(44100.0, 32);
        // Googletest's fatal assertions cannot be used in a constructor, so a failure here is
        // recorded and the test body still runs.
        EXPECT_EQ(kernel.initialise(), 0);
        program.initialise();
        settle();
    }
    void settle()
    {
        // Blocks and drains alternate, so what one drain sets going can be picked up by the next
        // round's block.
        for (int i = 0; i < 4; ++i)
        {
            render(1);
            kernel.drainMessages();
        }
    }
    std::vector<float> render(int blocks)
    {
        // Only the left channel is kept; the right one is there because the kernel is handed two
        // channels.
        std::vector<float> out;
        float l[kBlockLength], r[kBlockLength];
        float* ch[2] = {l, r};
        for (int i = 0; i < blocks; ++i)
        {
            kernel.processBlock(2, ch, kBlockLength);
            out.insert(out.end(), l, l + kBlockLength);
        }
        return out;
    }
    std::vector<float> renderSeconds(double s)
    {
        // The cast drops the fraction, so the result can be up to one block shorter than asked.
        return render(static_cast<int>(s * 44100.0 / kBlockLength));
    }
    void on(int note, int velocity = 100) { kernel.sendNoteToParts(0x90, note, velocity); }
    void off(int note) { kernel.sendNoteToParts(0x80, note, 0); }
    // Finds the lowest-numbered voice of part 0 with this note that is not idle. A released voice
    // (state 2) still matches, so a result of 0 or more does not show that the key is down. It is
    // -1 when there is none, which must not be used as a voice index.
    int voiceOf(int note) const
    {
        for (int v = 0; v < kNumVoices; ++v)
            if (kernel.voice(v).part == 0 && kernel.voice(v).note == note &&
                kernel.voice(v).state != 0)
                return v;
        return -1;
    }
    // Counts over all parts, by owner and not by state: a voice counts until its part is back to
    // kFreePart.
    int sounding() const
    {
        int n = 0;
        for (int v = 0; v < kNumVoices; ++v)
            n += kernel.voice(v).part != VoiceRecord::kFreePart ? 1 : 0;
        return n;
    }
    // Free entries of every module pool and of the signal buffers.
    std::vector<int> freeCounts()
    {
        // Each pool is measured by emptying it until allocate returns null, then giving everything
        // back. The pools are empty meanwhile, so no block may be rendered in between. Releasing
        // newest first puts a last-in, first-out free list back in its earlier order.
        std::vector<int> counts;
        for (int i = 0; i < ModulePoolSet::kNumPools; ++i)
        {
            ModulePoolBase* pool = kernel.modulePools().pool(i);
            std::vector<ModuleState*> taken;
            while (ModuleState* s = pool->allocate())
                taken.push_back(s);
            counts.push_back(static_cast<int>(taken.size()));
            for (auto it = taken.rbegin(); it != taken.rend(); ++it)
                pool->release(*it);
        }
        counts.push_back(kernel.signalBuffers().freeCount());
        return counts;
    }
    void setPlayMode(int mode, int polyphony = 32)
    {
        // Both settings go in before the one settle, so notes sent afterwards meet them together.
        program.setPolyphony(polyphony);
        program.setPlayMode(0, mode);
        settle();
    }

    // Must stay declared before the program, which is constructed with a reference to it and is
    // destroyed first.
    Meridan6Kernel kernel;
    MeridanKernelProgram program{kernel};
};
} // namespace

TEST_F(Voices, NotesSoundAtTheirPitch)
{
    struct Case
    {
        int note;
        double hz;
    };
    for (const Case c : {Case{60, 261.6}, Case{72, 523.3}, Case{48, 130.8}})
    {
        on(c.note);
        const std::vector<float> out = renderSeconds(0.6);
        // Skips the first 8000 samples, about 0.18 s, so level and pitch are measured after the
        // note's start.
        const std::vector<float> tail(out.begin() + 8000, out.end());
        EXPECT_TRUE(audio_analysis::allFinite(out));
        EXPECT_FALSE(audio_analysis::hasDenormals(out));
        EXPECT_GT(audio_analysis::rms(tail), 0.01) << c.note;
        EXPECT_LT(audio_analysis::peak(out), 1.5) << c.note;
        const double hz = audio_analysis::estimatePitchHz(tail.data(), tail.size(), 44100.0);
        // Ten cents is about 1.5 Hz at 261.6 Hz.
        EXPECT_LT(std::abs(audio_analysis::centsBetween(hz, c.hz)), 10.0) << c.note << ": " << hz;
        off(c.note);
        renderSeconds(1.0);
        EXPECT_EQ(sounding(), 0) << c.note;
    }
}

TEST_F(Voices, ReleaseEndsTheVoiceAndPoolsComeBackWhole)
{
    setPlayMode(3, 32); // the default record allows 8
    // Taken after the mode change with no key struck, so a later difference comes from the notes.
    const std::vector<int> before = freeCounts();
    for (int n = 0; n < 32; ++n)
        on(40 + n);
    render(10);
    EXPECT_EQ(sounding(), 32);
    for (int n = 0; n < 32; ++n)
        off(40 + n);
    const std::vector<float> out = renderSeconds(1.5);
    EXPECT_TRUE(audio_analysis::allFinite(out));
    EXPECT_EQ(sounding(), 0);
    EXPECT_EQ(freeCounts(), before);
    // Silence after the release.
    const std::vector<float> later = render(20);
    EXPECT_LT(audio_analysis::peak(later), 1e-6);
}

TEST_F(Voices, KeyStruckTwiceTakesOverItsVoice)
{
    on(60);
    render(4);
    const int first = voiceOf(60);
    // Without this stop, a key that never sounded would give -1 both times and the comparison
    // below would pass.
    ASSERT_GE(first, 0);
    on(60);
    render(4);
    EXPECT_EQ(voiceOf(60), first);
    EXPECT_EQ(sounding(), 1);
}

TEST_F(Voices, FifthKeyAtPolyphonyFourTakesTheFirstKeysVoice)
{
    setPlayMode(3, 4);
    for (int n : {60, 62, 64, 65})
        on(n);
    render(4);
    const int first = voiceOf(60);
    ASSERT_GE(first, 0);
    on(67);
    render(4);
    EXPECT_EQ(voiceOf(67), first);
    EXPECT_EQ(voiceOf(60), -1);
    EXPECT_EQ(sounding(), 4);
}

TEST_F(Voices, ThirtyThirdKeyDropsTheFirst)
{
    setPlayMode(3, 32);
    for (int n = 0; n < 32; ++n)
        on(40 + n);
    render(2);
    const int first = voiceOf(40);
    // Keys 40 to 71 are down, so 90 is a new key and not a second strike.
    on(90);
    render(2);
    EXPECT_EQ(voiceOf(40), -1);
    EXPECT_EQ(voiceOf(90), first);
    // Key 40 has left the held list too, although no note-off was sent for it.
    EXPECT_EQ(kernel.part(0).held.size(), 32);
}

TEST_F(Voices, HoldParksNoteOffsAndReleasesInOrder)
{
    for (int n : {60, 64, 67})
        on(n);
    render(2);
    kernel.setHoldMode(0, 1);
    // The order differs from the striking order 60, 64, 67, so the released list can tell the two
    // apart.
    for (int n : {64, 60, 67})
        off(n);
    render(2);
    for (int n : {60, 64, 67})
        EXPECT_EQ(kernel.voice(voiceOf(n)).state, 1) << n;
    kernel.setHoldMode(0, 0);
    render(1);
    for (int n : {60, 64, 67})
    {
        // A voice may already have ended after this block, so a missing one is accepted.
        const int v = voiceOf(n);
        if (v >= 0)
        {
            EXPECT_EQ(kernel.voice(v).state, 2) << n;
        }
    }
    // Parking order is release order: the released list holds 64, 60, 67.
    ASSERT_EQ(kernel.part(0).released.size(), 3);
    EXPECT_EQ(kernel.part(0).released.first(), 64);
    EXPECT_EQ(kernel.part(0).released.last(), 67);
}

TEST_F(Voices, HoldTwoReleasesTheNewestParkedFirst)
{
    for (int n : {60, 64})
        on(n);
    render(2);
    kernel.setHoldMode(0, 2);
    off(60);
    off(64);
    // The new key triggers the release: 64, parked last, goes, while 60 stays parked and its voice
    // stays in state 1.
    on(67);
    render(1);
    EXPECT_EQ(kernel.voice(voiceOf(64)).state, 2);
    EXPECT_EQ(kernel.voice(voiceOf(60)).state, 1);
    EXPECT_EQ(kernel.part(0).parkedCount, 1);
}

TEST_F(Voices, KeysOutsideTheRangeStartNothing)
{
    program.setKeyMode(MeridanKernelProgram::split);
    settle();
    on(40); // below the upper part's range, lower part plays it
    render(2);
    // Looks at every voice's part, whatever its note; the count below then shows that one other
    // part did play the key.
    for (int v = 0; v < kNumVoices; ++v)
        EXPECT_NE(kernel.voice(v).part, 0);
    EXPECT_EQ(sounding(), 1);
}

TEST_F(Voices, MonoModeGlidesOnOneVoice)
{
    program.setMonoPriority(2);
    setPlayMode(1);
    on(60);
    render(4);
    on(64);
    render(4);
    // The second key has not added a voice; the next check shows the one voice now carries 64.
    EXPECT_EQ(sounding(), 1);
    EXPECT_GE(voiceOf(64), 0);
    off(64);
    render(2);
    EXPECT_GE(voiceOf(60), 0); // back to the key still held
    off(60);
    renderSeconds(1.0);
    EXPECT_EQ(sounding(), 0);
}

// Overlapping notes of one key, as a sequencer sends them: struck twice, released once, the
// key's voice ends, in each mono priority, and a key held under it is played again.
TEST_F(Voices, MonoKeyStruckTwiceEndsWithItsOneRelease)
{
    // The passes share one kernel, so each must end with no voice sounding before the next begins.
    for (const int priority : {0, 1, 2})
    {
        SCOPED_TRACE(priority);
        program.setMonoPriority(priority);
        setPlayMode(1);
        on(60);
        render(4);
        on(60);
        render(4);
        // One note-off answers two note-ons, so a repeated strike must not leave a second entry
        // for the key.
        off(60);
        renderSeconds(1.0);
        EXPECT_EQ(sounding(), 0);

        on(48);
        render(4);
        on(60);
        render(4);
        on(60);
        render(4);
        off(60);
        render(2);
        EXPECT_GE(voiceOf(48), 0);
        off(48);
        renderSeconds(1.0);
        EXPECT_EQ(sounding(), 0);
    }
}

TEST_F(Voices, LiveConnectionEditsWhileVoicesSoundKeepThePoolsWhole)
{
    setPlayMode(3, 32);
    const std::vector<int> before = freeCounts();
    for (int n : {48, 55, 60, 64})
        on(n);
    render(8);
    // A new source module (the second filter feeds the mixer), a removal that drops a
    // module from the order (the noise into oscillator 2's pulse width), and a replacement.
    EXPECT_GE(program.addConnection(1, 9, 2, 4, 0, 0, 8000, 0), 0);
    // The two number pairs stand the other way round than in addConnection: 9, 2 then 4, 0 added
    // above is removed below as 4, 0 then 9, 2.
    EXPECT_GE(program.removeConnection(1, 26, 1, 0, 3, 4), 0);
    EXPECT_GE(program.replaceConnection(1, 29, 0, 30, 0, 0, 8, 2, 0, 1), 0);
    EXPECT_GE(program.removeConnection(1, 9, 0, 0, 4, 0), 0); // the high-pass loses its input
    const std::vector<float> during = render(100);
    kernel.drainMessages();
    EXPECT_TRUE(audio_analysis::allFinite(during));
    EXPECT_GT(audio_analysis::rms(during), 0.0);
    // The edits have neither ended a voice nor started one.
    EXPECT_EQ(sounding(), 4);
    for (int n : {48, 55, 60, 64})
        off(n);
    renderSeconds(1.5);
    EXPECT_EQ(sounding(), 0);
    // Restore the default list and compare the pools.
    program.removeConnection(1, 4, 0, 0, 9, 2);
    program.addConnection(1, 4, 0, 9, 0, 0, 16384, 0);
    program.addConnection(1, 3, 4, 26, 1, 0, 16384, 0);
    settle();
    EXPECT_EQ(freeCounts(), before);
}

TEST_F(Voices, AVoiceThatRunsOutOfPoolEntriesReturnsWhatItTook)
{
    // Leave pool 2 (envelopes and amplifiers) two entries short of a voice's three.
    ModulePoolBase* pool = kernel.modulePools().pool(2);
    std::vector<ModuleState*> held;
    while (ModuleState* s = pool->allocate())
        held.push_back(s);
    // With two entries back, a voice can start taking modules but cannot get all it needs from
    // this pool.
    for (int i = 0; i < 2; ++i)
    {
        pool->release(held.back());
        held.pop_back();
    }
    const std::vector<int> before = freeCounts();
    on(60);
    render(2);
    EXPECT_EQ(sounding(), 0);
    // Compares every pool, so entries taken from the others before the failure must be back as
    // well.
    EXPECT_EQ(freeCounts(), before);
    for (ModuleState* s : held)
        pool->release(s);
    // With the pool refilled a new key starts normally, and the count of 1 shows that 60 has not
    // started late.
    on(62);
    render(2);
    EXPECT_EQ(sounding(), 1);
}

TEST_F(Voices, BlockOrderListsEverySoundingVoiceOnceHighestKeyFirst)
{
    // Highest key first is 72, 60, 55, 48, with velocities 70, 127, 100, 20, so neither striking
    // order nor loudness order would pass.
    const int notes[] = {48, 60, 72, 55};
    const int velocities[] = {20, 127, 70, 100};
    for (int i = 0; i < 4; ++i)
    {
        on(notes[i], velocities[i]);
        render(3);
    }
    off(55); // a released voice still sounds and is still ordered
    render(8);

    int active = 0;
    for (int v = 0; v < kNumVoices; ++v)
        active += kernel.voice(v).state == 1 || kernel.voice(v).state == 2 ? 1 : 0;
    ASSERT_EQ(active, 4);
    // Equal counts, with no duplicate and no idle voice found below, mean that each active voice
    // is listed exactly once.
    ASSERT_EQ(kernel.orderedVoiceCount(), active);
    std::vector<bool> seen(kNumVoices, false);
    for (int i = 0; i < kernel.orderedVoiceCount(); ++i)
    {
        const int v = kernel.orderedVoice(i);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, kNumVoices);
        EXPECT_FALSE(seen[static_cast<size_t>(v)]) << "voice " << v << " listed twice";
        EXPECT_NE(kernel.voice(v).state, 0) << "idle voice " << v << " listed";
        seen[static_cast<size_t>(v)] = true;
        if (i == 0)
            continue;
        // Highest key first; equal keys keep the voices' own order.
        const VoiceRecord& before = kernel.voice(kernel.orderedVoice(i - 1));
        const VoiceRecord& after = kernel.voice(v);
        EXPECT_GE(before.key, after.key) << i;
        if (before.key == after.key)
        {
            EXPECT_LT(before.number, after.number) << i;
        }
    }
}
