/*
 * Drives the synthesizer core through its numbered commands and render calls and checks what comes
 * out, together with the lookup tables it works from. A test fills the shared record, passes it to
 * command() with a code, renders, and then reads a getter or the collected left and right signals.
 * Notes take effect at the next block of 44 frames, so a test that plays one renders before it
 * looks at a voice. The record keeps its fields between commands, so a value set for one command
 * is still there for the next. Two groups stand apart from the prepared fixture: the table tests
 * and the test of a core that was never prepared.
 */
#include "tests/engines/solvane/synth/SolvCoreFixture.h"

#include "engines/solvane/synth/SolvTables.h"
#include "tests/support/AudioAnalysis.h"

#include <cmath>

namespace solvane_test
{

using solvane::solvCore;
using solvane::SolvTables;

// Notes below 21 have no pitch of their own and read 1 Hz. The expected values carry two decimals
// and the comparison allows 4 ULPs, so the function has to return the rounded figure: a computed
// middle C of 261.6256 would fail against 261.62.
TEST(SolvTablesTest, NoteFrequenciesFollowTheFixedTuning)
{
    struct Case
    {
        int note;
        float hz;
    };
    const Case cases[] = {{0, 1.0f},       {20, 1.0f},      {21, 27.5f},     {57, 220.0f},
                          {69, 440.0f},    {70, 466.16f},   {60, 261.62f},   {108, 4186.01f},
                          {110, 4698.64f}, {115, 6271.93f}, {120, 8372.02f}, {127, 12543.85f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(SolvTables::noteFrequencyOf(c.note), c.hz) << "note " << c.note;
}

TEST(SolvTablesTest, RatioTablesSpanTheirRanges)
{
    SolvTables t;
    ASSERT_EQ(t.build(), 0);
    // Entry i holds 2^((i - 120) / 12), so index 120 is the neutral ratio: 132 is an octave up, 0
    // ten octaves down, 240 ten octaves up (1024).
    EXPECT_FLOAT_EQ(t.semitones()[120], 1.0f);
    EXPECT_NEAR(t.semitones()[132], 2.0f, 1e-6f);
    EXPECT_NEAR(t.semitones()[0], std::pow(2.0f, -10.0f), 1e-9f);
    EXPECT_NEAR(t.semitones()[240], 1024.0f, 1e-3f);
    // The same law with its centre at 48: entry 0 is 2^(-48/12) = 1/16 and entry 119 is 2^(71/12).
    EXPECT_FLOAT_EQ(t.power()[48], 1.0f);
    EXPECT_NEAR(t.power()[0], 1.0f / 16.0f, 1e-7f);
    EXPECT_NEAR(t.power()[119], std::pow(2.0f, 71.0f / 12.0f), 1e-3f);
    EXPECT_NEAR(t.velocity()[127], 1.0f, 1e-6f);
    // Entry kTrigSize lies one past the cycle and repeats entry 0, so a reader that needs the next
    // entry finds a valid one at the end.
    EXPECT_EQ(t.sine()[SolvTables::kTrigSize], t.sine()[0]);
    EXPECT_NEAR(t.sine()[2048], 1.0f, 1e-7f);
    EXPECT_NEAR(t.tangent()[4096], 1.0f, 1e-6f);
    EXPECT_TRUE(std::isfinite(t.tangent()[SolvTables::kTrigSize]));
}

TEST_F(SolvCoreTest, PreparationSetsTheFixedSizes)
{
    EXPECT_TRUE(core->isReady());
    EXPECT_EQ(core->getBlockSize(), 44);
    EXPECT_EQ(core->getHistoryLength(), 9);
    EXPECT_EQ(core->getVoiceCount(), 32);
    EXPECT_EQ(core->getChannelCount(), 2);
    EXPECT_EQ(core->getVoiceMode(), 3);
    for (int v = 0; v < solvCore::kVoices; ++v)
    {
        EXPECT_EQ(core->voiceState(v), solvCore::kVoiceIdle);
        // The sign of a voice's note tells whether it is held: a freshly prepared voice carries
        // -72, and a released note 21 reads -21 in the clamping test below.
        EXPECT_EQ(core->voiceNote(v), -72);
        EXPECT_NEAR(core->drift(v), 1.0f, 1.1e-4f);
        EXPECT_NEAR(core->panLeft(v) + core->panRight(v), 1.0f, 1e-6f);
        EXPECT_GT(core->panLeft(v), 0.5f);
    }
}

TEST_F(SolvCoreTest, RenderEntryServesRequestsFromWholeBlocks)
{
    std::vector<float> l(100), r(100);
    const int expected[][2] = {{10, 1}, {10, 1}, {10, 1}, {10, 1}, {10, 1}};
    // The first call renders a block of 44 and hands out 10, leaving 34. The fifth finds 4 frames,
    // so a second block is rendered: 4 + 44 - 10 = 38.
    const int bufferedAfter[] = {34, 24, 14, 4, 38};
    for (int i = 0; i < 5; ++i)
    {
        int frames = 10;
        int more = 0;
        core->processReplacing(frames, l.data(), r.data(), more);
        EXPECT_EQ(frames, expected[i][0]) << "call " << i;
        EXPECT_EQ(more, expected[i][1]) << "call " << i;
        EXPECT_EQ(core->getBufferedFrames(), bufferedAfter[i]) << "call " << i;
    }
    // A request for 100 frames from an empty buffer delivers one block per call.
    prepareAt(44100.0f);
    int frames = 100;
    // Starts at 1 so that the 0 checked below must have been written by the call. In the calls
    // above, where frames stay buffered, it comes back as 1.
    int more = 1;
    core->processReplacing(frames, l.data(), r.data(), more);
    EXPECT_EQ(frames, 44);
    EXPECT_EQ(more, 0);
}

TEST_F(SolvCoreTest, ReferenceToneIsA440HzSineOnBothOutputs)
{
    record.kind = 1;
    core->command(273, record);
    render(44100);
    const size_t n = left.size();
    // 441 frames are 10 ms at 44.1 kHz; the levels are measured after them so that the start of
    // the tone does not count.
    const size_t skip = 441;
    EXPECT_NEAR(audio_analysis::peak(left.data() + skip, n - skip), 0.25, 1e-3);
    EXPECT_NEAR(audio_analysis::peak(right.data() + skip, n - skip), 0.25, 1e-3);
    EXPECT_NEAR(audio_analysis::rms(left.data() + skip, n - skip), 0.25 / std::sqrt(2.0), 1e-3);
    const double hz = audio_analysis::estimatePitchHz(left.data(), n, 44100.0);
    EXPECT_LT(std::fabs(audio_analysis::centsBetween(hz, 440.0)), 1.0) << hz;
    EXPECT_EQ(left, right);
}

TEST_F(SolvCoreTest, AccumulatingAddsAndMonoLeavesTheRightAlone)
{
    record.kind = 1;
    core->command(273, record);
    // The buffers start at 1 so that adding shows: 44 frames hold about 0.44 of a 440 Hz cycle,
    // enough to reach the tone's 0.25 peak. Had the core replaced the content, the peak would stay
    // near 0.25.
    std::vector<float> l(44, 1.0f), r(44, 1.0f);
    int frames = 44;
    int more = 0;
    core->processAccumulating(frames, l.data(), r.data(), more);
    EXPECT_GT(audio_analysis::peak(l), 1.1);
    EXPECT_GT(audio_analysis::peak(r), 1.1);

    core = std::make_unique<solvCore>();
    // With a voiceCount of 1 at preparation the right buffer is not written. Its fill of 3.0 would
    // reveal even a write of zeros.
    record.voiceCount = 1;
    ASSERT_EQ(core->prepare(record), 0);
    record.kind = 1;
    // The new core knows nothing of the tone switched on in the old one, so the command is sent
    // again.
    core->command(273, record);
    std::vector<float> l2(44, 0.0f), r2(44, 3.0f);
    frames = 44;
    core->processReplacing(frames, l2.data(), r2.data(), more);
    EXPECT_GT(audio_analysis::peak(l2), 0.1);
    for (float s : r2)
        EXPECT_EQ(s, 3.0f);
}

TEST_F(SolvCoreTest, NoteCommandClampsNoteAndVelocity)
{
    setContour(1, 1.0f, 100.0f, 1.0f, 0.5f);
    noteOn(10, 127);
    renderBlocks(1);
    // Note 10 is raised to 21, the lowest note with its own frequency. Velocity 127 is lowered to
    // 126, which scales to about 0.992, so a voice stays just below full velocity.
    EXPECT_EQ(core->voiceNote(0), 21);
    EXPECT_NEAR(core->voiceVelocity(0), 126 * 0.007874016f, 1e-6f);
    EXPECT_FLOAT_EQ(core->voiceFrequency(0), 27.5f);
    EXPECT_EQ(core->voiceState(0), solvCore::kVoiceSounding);
    // All notes off releases every slot at the next block.
    record.kind = solvCore::kNoteOff;
    record.note = -1;
    core->command(1, record);
    renderBlocks(1);
    EXPECT_EQ(core->voiceNote(0), -21);
    EXPECT_EQ(core->gateOf(0).held, 0);
}

TEST_F(SolvCoreTest, ManyEventsInOneBlockAreAllDelivered)
{
    // 65 keys on 32 voices also force voices to be reused within the block. A lost note-off would
    // leave a key counted as down or a voice with a positive note.
    setVoices(32, 3);
    setContour(1, 1.0f, 100.0f, 1.0f, 0.5f);
    // 65 keys down and up in one block: 130 events, more than the 64 a short queue would hold.
    for (int i = 0; i < 65; ++i)
    {
        noteOn(40 + i);
        noteOff(40 + i);
    }
    renderBlocks(1);
    EXPECT_EQ(core->heldNoteCount(), 0);
    EXPECT_EQ(core->keysDownCount(), 0);
    for (int v = 0; v < solvCore::kVoices; ++v)
        EXPECT_LE(core->voiceNote(v), 0) << "voice " << v;
}

TEST_F(SolvCoreTest, PitchBendClosesTheGapFastFarAwayAndSlowClose)
{
    record.bend = 1.0f;
    core->command(86, record);
    renderBlocks(1);
    EXPECT_NEAR(core->bendCurrent(), 0.68f, 0.01f);
    // Preparing again returns the bend to its start, so both halves measure the first block of a
    // move from 0. The share of the gap closed depends on its size: 68 percent towards 1.0, but
    // 2.8 percent (about 0.011) towards 0.4.
    prepareAt(44100.0f);
    record.bend = 0.4f;
    core->command(86, record);
    renderBlocks(1);
    EXPECT_NEAR(core->bendCurrent() / 0.4f, 0.028f, 0.002f);
}

TEST(SolvDepthCurveTest, InterpolatesElevenPoints)
{
    struct Case
    {
        float x;
        float c;
    };
    // The points lie 0.1 apart from 0 to 1, and inputs outside that range take the end values.
    // 0.95 is midway between the last two points, so 0.85 with 1.0 at the end puts the one before
    // it at 0.7.
    const Case cases[] = {{0.25f, 0.004f}, {0.35f, 0.0275f}, {1.3f, 1.0f},  {-0.1f, 0.0f},
                          {0.0f, 0.0f},    {0.5f, 0.1f},     {0.95f, 0.85f}};
    for (const Case& c : cases)
        EXPECT_NEAR(solvCore::modulationDepthCurve(c.x), c.c, 1e-5f) << c.x;
}

TEST_F(SolvCoreTest, KeyboardTrackingDoublesPerOctaveAtAmount12)
{
    setContour(1, 1.0f, 100.0f, 1.0f, 0.5f);
    record.kind = 1;
    record.amount2 = 12.0f;
    core->command(56, record);
    // The factor is 2^((note - 41) / 12) at this amount: note 53 lies an octave above 41 and gives
    // 2, note 29 an octave below and gives 0.5.
    const int notes[] = {53, 29};
    const float factors[] = {2.0f, 0.5f};
    for (int i = 0; i < 2; ++i)
    {
        noteOn(notes[i]);
        renderBlocks(1);
        EXPECT_NEAR(core->keyboardTrackFactor(0), factors[i], 1e-4f) << notes[i];
        noteOff(notes[i]);
        // 400 blocks are about 0.4 s, time for the release to end so that the next note starts on
        // voice 0 again, the one being checked.
        renderBlocks(400);
    }
}

TEST_F(SolvCoreTest, OscillatorCommandsSetPitchFactorsAndWidths)
{
    record.voice = 3;
    record.range = 0;
    record.semitones = 0;
    core->command(4, record);
    // 0.0078125 is 2^-7. Pitch factors include the voice's own drift, so each expected value is
    // multiplied by it.
    EXPECT_FLOAT_EQ(core->oscPitch(1, 3), 0.0078125f * core->drift(3));
    record.range = 0;
    core->command(6, record);
    EXPECT_EQ(core->osc3Low(3), 1);
    record.range = 4;
    record.semitones = 12;
    core->command(5, record);
    EXPECT_NEAR(core->oscPitch(2, 3), 4.0f * core->drift(3), 1e-5f);
    record.value = 1.5f;
    core->command(8, record);
    // The value of command 8 multiplies the factor already set by range and semitones: 4 x 1.5 =
    // 6.
    EXPECT_NEAR(core->oscPitch(2, 3), 6.0f * core->drift(3), 1e-5f);
    record.waveShape = 1.5f;
    core->command(16, record);
    EXPECT_FLOAT_EQ(core->oscWidth(1, 3), 0.99f);
    record.waveShape = -0.2f;
    core->command(16, record);
    EXPECT_FLOAT_EQ(core->oscWidth(1, 3), 0.0f);
    record.sync = 2;
    // Voice numbers outside 0 to 31 are limited rather than refused: -3 reaches voice 0 and 40
    // reaches voice 31.
    record.voice = -3;
    core->command(261, record);
    EXPECT_EQ(core->osc2Sync(0), 2);
    record.voice = 40;
    core->command(261, record);
    EXPECT_EQ(core->osc2Sync(31), 2);
}

TEST_F(SolvCoreTest, GlideTimeZeroMeansNoGlide)
{
    record.glideTime = 0.0f;
    record.kind = 1;
    core->command(52, record);
    EXPECT_FLOAT_EQ(core->glideCoefficientValue(), 1.0f);
    record.glideTime = 100.0f;
    core->command(52, record);
    // 100 ms at 44.1 kHz are 4410 samples, the time constant of a one-pole glide. A coefficient of
    // 1 would cover the whole distance in one step, which is what time 0 gives.
    EXPECT_NEAR(core->glideCoefficientValue(), 1.0f - std::exp(-1.0f / 4410.0f), 1e-7f);
}

TEST_F(SolvCoreTest, UnknownCodesChangeNothing)
{
    for (int code : {0, 10, 83, 266, 276, 300, -5})
        EXPECT_EQ(core->command(code, record), 0);
    renderBlocks(2);
    EXPECT_EQ(audio_analysis::peak(left), 0.0);
}

TEST_F(SolvCoreTest, InputIsTakenInWholeBlocks)
{
    std::vector<float> in(30, 0.5f);
    EXPECT_EQ(core->pushInput(in.data(), nullptr, 30), 0);
    renderBlocks(1); // 30 waiting: the block keeps its previous (silent) content
    std::vector<float> big(20000, 0.25f);
    EXPECT_EQ(core->pushInput(big.data(), big.data(), 20000), 0); // only what fits is kept
    renderBlocks(3);
    EXPECT_TRUE(audio_analysis::allFinite(left));
}

TEST_F(SolvCoreTest, RateChangeSilencesEveryVoice)
{
    setContour(1, 1.0f, 100.0f, 1.0f, 0.8f);
    noteOn(60);
    noteOn(64);
    renderBlocks(4);
    EXPECT_EQ(core->voiceState(0), solvCore::kVoiceSounding);
    record.rate = 48000.0f;
    core->command(2, record);
    EXPECT_FLOAT_EQ(core->getSampleRate(), 48000.0f);
    for (int v = 0; v < solvCore::kVoices; ++v)
        EXPECT_EQ(core->voiceState(v), solvCore::kVoiceIdle);
}

TEST_F(SolvCoreTest, CordsFillSlotsAndRefuseWhenFull)
{
    // The default gate cords and the loudness contour into the amplifier gain exist.
    EXPECT_EQ(core->slotSource(0, 36, 0), 12);
    // The argument orders differ: slotSource() takes voice, destination, slot, while connect()
    // takes voice, source, destination. An empty slot reads -1, and connect() returns 1 when it
    // refuses.
    EXPECT_EQ(core->slotSource(0, 31, 0), 8);
    // A second source into a one-slot destination is refused.
    EXPECT_EQ(core->connect(0, 7, 31), 1);
    // Six sources fill the amplifier level; a seventh is refused.
    const int sources[] = {11, 13, 14, 15, 16, 17};
    for (int s : sources)
        EXPECT_EQ(core->connect(0, s, 32), 0) << s;
    EXPECT_EQ(core->connect(0, 7, 32), 1);
    EXPECT_EQ(core->slotSource(0, 32, 5), 17);
    // Disconnecting with source -1 empties the destination.
    core->disconnect(0, 32, -1);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(core->slotSource(0, 32, i), -1);
    // A negative destination removes the source everywhere.
    core->connect(0, 13, 32);
    core->connect(0, 13, 51);
    core->connect(0, 13, -1);
    EXPECT_EQ(core->slotSource(0, 32, 0), -1);
    EXPECT_EQ(core->slotSource(0, 51, 0), -1);
    // Ids out of range.
    EXPECT_EQ(core->connect(0, 27, 32), 1);
    EXPECT_EQ(core->connect(0, 13, 59), 1);
    EXPECT_EQ(core->connect(32, 13, 32), 1);
}

TEST(SolvCoreLifecycleTest, UnpreparedCoreRendersNothingAndRefusesCords)
{
    solvCore core;
    solvane::SolvCommandRecord record;
    EXPECT_EQ(core.connect(0, 12, 36), 1);
    std::vector<float> l(44, 2.0f), r(44, 2.0f);
    int frames = 44;
    int more = 1;
    core.processReplacing(frames, l.data(), r.data(), more);
    // Without preparation the call reports 0 frames and leaves the caller's buffer as it was.
    // Commands are accepted, and releasing twice in a row must do no harm.
    EXPECT_EQ(frames, 0);
    EXPECT_EQ(l[0], 2.0f);
    EXPECT_EQ(core.command(1, record), 0);
    core.releaseBuffers();
    core.releaseBuffers();
}

} // namespace solvane_test
