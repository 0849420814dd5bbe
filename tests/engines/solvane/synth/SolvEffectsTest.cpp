/*
 * Feeds tones, constants and impulses through the chorus and the delay and checks the timing,
 * level and limits of what returns. The first tests use each effect on its own, with helpers that
 * build settings and pass a signal through in place, 44 frames at a time. An effect keeps its
 * lines and gliding values between runs, so many tests first run silence until a change has
 * settled and only then measure. The last two tests reach the same effects through the core's
 * commands, where switching off and resetting must also empty the lines.
 */
#include "engines/solvane/synth/solvChorus.h"
#include "engines/solvane/synth/solvDelay.h"

#include "tests/engines/solvane/synth/SolvCoreFixture.h"
#include "tests/support/AudioAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace solvane_test
{

using solvane::solvChorus;
using solvane::solvDelay;

namespace
{
constexpr float kPiFloat = 3.14159265f;

// Fixes the rates, the stereo spread and the 20 ms base delay, so that a test varies just the tap
// setting, the depth and the mix.
solvChorus::Settings chorusSettings(int taps, float depth, float mix)
{
    solvChorus::Settings s;
    s.taps = taps;
    s.rate = 0.5f;
    s.depth = depth;
    s.stereoRate = 0.02f;
    s.stereoDepth = 0.25f;
    s.delay = 20.0f;
    s.mix = mix;
    return s;
}

// Runs the chorus in blocks of 44 over a signal given per sample; returns left and right.
template <typename Signal>
void runChorus(solvChorus& chorus, int frames, Signal signal, std::vector<float>& l,
               std::vector<float>& r)
{
    l.resize(static_cast<size_t>(frames));
    r.resize(static_cast<size_t>(frames));
    for (int j = 0; j < frames; ++j)
    {
        l[static_cast<size_t>(j)] = signal(j);
        // The right side runs at half level so that the channels can be told apart: an output that
        // follows its own input keeps the ratio, while a mono sum gives both sides the same value.
        r[static_cast<size_t>(j)] = 0.5f * signal(j);
    }
    // The effect works in place on the two vectors. The last call may be shorter than a block:
    // 44100 frames are 1002 blocks and 12 frames.
    for (int j = 0; j < frames; j += 44)
        chorus.process(l.data() + j, r.data() + j, std::min(44, frames - j));
}

solvDelay::Record delayTime(float ms, float feedback = 0.0f)
{
    // Fields not set here keep the record's defaults.
    solvDelay::Record d;
    d.timeMs = ms;
    d.feedback = feedback;
    return d;
}

// Pushes count samples of an impulse at frame `at` (0 elsewhere) through the delay.
std::vector<float> runDelay(solvDelay& delay, int count, int at,
                            std::vector<float>* rightOut = nullptr)
{
    std::vector<float> l(static_cast<size_t>(count), 0.0f), r(static_cast<size_t>(count), 0.0f);
    // A position outside the run, such as -1, sends pure silence. The tests use that to let
    // crossfades finish without putting a signal into the lines.
    if (at >= 0 && at < count)
    {
        l[static_cast<size_t>(at)] = 1.0f;
        r[static_cast<size_t>(at)] = 1.0f;
    }
    for (int j = 0; j < count; j += 44)
        delay.process(l.data() + j, r.data() + j, std::min(44, count - j));
    if (rightOut != nullptr)
        *rightOut = r;
    return l;
}

int firstNonZero(const std::vector<float>& v)
{
    // Compares with exact zero, which works because a cleared line returns exact zeros until the
    // impulse arrives. A silent signal gives -1.
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i] != 0.0f)
            return static_cast<int>(i);
    return -1;
}
} // namespace

TEST(SolvChorus, MixZeroGivesTheInputOnceTheGainsSettle)
{
    solvChorus chorus;
    ASSERT_EQ(chorus.prepare(44100.0f, nullptr, 8192), 0);
    chorus.settings(chorusSettings(2, 0.5f, 0.0f));
    std::vector<float> l, r;
    auto tone = [](int j) { return 0.5f * std::sin(2.0f * kPiFloat * 220.0f * j / 44100.0f); };
    runChorus(chorus, 44100, tone, l, r);
    // 4 ms gains: after 200 ms the dry gain is 1 and the wet gain 0 within 1e-6.
    for (int j = 8820; j < 44100; ++j)
    {
        ASSERT_NEAR(l[static_cast<size_t>(j)], tone(j), 1e-5f) << j;
        // The dry path keeps its stereo image: the right side must come back at half level,
        // although the taps read a mono sum.
        ASSERT_NEAR(r[static_cast<size_t>(j)], 0.5f * tone(j), 1e-5f) << j;
    }
}

TEST(SolvChorus, TapSettingsGiveOneTwoOrThreeTaps)
{
    // Depth 0 holds every tap at the base delay, so on a constant each tap reads the same value
    // (the line's fourth read gives -c for a constant c) and the taps add up.
    const struct
    {
        int taps;
        int expected;
    } cases[] = {{0, 1}, {1, 2}, {2, 3}, {7, 3}, {-1, 3}};
    // Settings 0, 1 and 2 give one more tap than their number; the out-of-range 7 and -1 both give
    // three.
    for (const auto& c : cases)
    {
        solvChorus chorus;
        ASSERT_EQ(chorus.prepare(44100.0f, nullptr, 8192), 0);
        chorus.settings(chorusSettings(c.taps, 0.0f, 1.0f));
        EXPECT_EQ(chorus.tapCount(), c.expected);
        std::vector<float> l, r;
        // 8820 frames are 200 ms, well beyond the 20 ms base delay, so the taps read a line filled
        // with the constant.
        runChorus(
            chorus, 8820, [](int) { return 0.4f; }, l, r);
        // Mono sum of 0.4 and 0.2.
        EXPECT_NEAR(l.back(), -0.3f * c.expected, 1e-4f) << c.taps;
        // Each tap contributes the negated mean of 0.4 and 0.2, so setting 1 ends at -0.6 and
        // setting 2 at -0.9 on both sides.
        EXPECT_NEAR(r.back(), -0.3f * c.expected, 1e-4f) << c.taps;
    }
}

TEST(SolvChorus, DepthAboveOneActsAsOne)
{
    solvChorus chorus;
    ASSERT_EQ(chorus.prepare(44100.0f, nullptr, 8192), 0);
    // The limit acts on the stored target, so it can be read directly after settings() without
    // running audio. The 0.3 afterwards shows that values within the range pass unchanged.
    for (float depth : {1.0f, 1.5f, 100.0f})
    {
        chorus.settings(chorusSettings(0, depth, 0.5f));
        EXPECT_FLOAT_EQ(chorus.depthTargetValue(), 1.0f) << depth;
    }
    chorus.settings(chorusSettings(0, 0.3f, 0.5f));
    EXPECT_FLOAT_EQ(chorus.depthTargetValue(), 0.3f);
}

TEST(SolvChorus, StereoSpreadIsThreePointOneTwoFiveMsEitherSide)
{
    solvChorus chorus;
    ASSERT_EQ(chorus.prepare(44100.0f, nullptr, 8192), 0);
    solvChorus::Settings s = chorusSettings(0, 0.5f, 0.5f);
    s.stereoRate = 20.0f; // a fast spread sweep, so one second covers its range
    chorus.settings(s);
    // The setting is not stored as given: a stereo depth of 0.25 becomes 0.0625.
    EXPECT_FLOAT_EQ(chorus.stereoDepthValue(), 0.0625f);
    float lowest = 100.0f;
    float highest = -100.0f;
    // process() takes left and right, so these two arrays are its channels. Running one frame at a
    // time lets the offsets be read after each step of the sweep.
    float in[1] = {0.0f};
    float out[1] = {0.0f};
    for (int j = 0; j < 44100; ++j)
    {
        chorus.process(in, out, 1);
        // Both sides swing around 3.125 ms in opposite directions. When the left offset is at 6.25
        // the right is at 0, so their sum stays at 6.25.
        ASSERT_NEAR(chorus.offsetLeft() + chorus.offsetRight(), 6.25f, 1e-4f);
        lowest = std::min(lowest, chorus.offsetLeft() - 3.125f);
        highest = std::max(highest, chorus.offsetLeft() - 3.125f);
    }
    EXPECT_NEAR(lowest, -3.125f, 1e-3f);
    EXPECT_NEAR(highest, 3.125f, 1e-3f);
}

TEST(SolvChorus, ExtremeDelaysAndHighRatesReadInsideTheLines)
{
    const float delays[] = {-50.0f, 0.0f, 999.0f, 5000.0f, 1e9f, std::nanf("")};
    for (float rate : {44100.0f, 192000.0f})
        for (float d : delays)
        {
            solvChorus chorus;
            ASSERT_EQ(chorus.prepare(44100.0f, nullptr, 8192), 0);
            // The 8192 passed to prepare() is far less than 1000 ms at either rate, so the lengths
            // below depend on this call enlarging the lines.
            chorus.setSampleRate(rate);
            // Sized at the rate change: 1000 ms at any rate.
            EXPECT_GE(chorus.line(0).getLength(), static_cast<int>(rate));
            EXPECT_GE(chorus.line(1).getLength(), static_cast<int>(rate));
            solvChorus::Settings s = chorusSettings(2, 1.0f, 0.5f);
            s.delay = d;
            chorus.settings(s);
            std::vector<float> l, r;
            runChorus(
                chorus, 22050, [](int j) { return (j % 100) < 50 ? 0.5f : -0.5f; }, l, r);
            // A delay of NaN may give an output that is not finite; for that case the run just has
            // to complete. The other extremes must give finite samples.
            EXPECT_TRUE(audio_analysis::allFinite(l) || std::isnan(d)) << rate << " " << d;
        }
}

TEST(SolvDelay, TempoDivisionsGiveTheirTimesAtEachRate)
{
    const struct
    {
        float division;
        // One beat at 120 BPM lasts 500 ms. Positive divisions multiply it and negative ones
        // divide it: -4 gives 500 / 4 = 125 ms. Division 20 would be 10000 ms and stops at the
        // 5000 ms limit.
        float ms;
    } cases[] = {{1.0f, 500.0f}, {2.0f, 1000.0f}, {-4.0f, 125.0f}, {20.0f, 5000.0f}};
    for (float rate : {44100.0f, 48000.0f})
        for (const auto& c : cases)
        {
            solvDelay delay;
            ASSERT_EQ(delay.prepare(), 0);
            delay.setSampleRate(rate);
            solvDelay::Record d;
            d.tempoSync = 1;
            d.tempoBpm = 120.0f;
            d.division = c.division;
            d.timeMs = 77.0f; // not used with the tempo
            delay.command(solvDelay::kLeftCommand, d);
            delay.command(solvDelay::kRightCommand, d);
            EXPECT_FLOAT_EQ(delay.timeLeftTargetMs(), c.ms) << c.division;
            EXPECT_FLOAT_EQ(delay.timeRightTargetMs(), c.ms) << c.division;
            // Let the crossfade finish, then measure an impulse's delay (the read comes before
            // the write, so the tap lies one sample behind its distance).
            runDelay(delay, 44 * 200, -1);
            ASSERT_FLOAT_EQ(delay.timeLeftMs(), c.ms);
            // 5.2 s leave room for the longest delay of 5 s to show its impulse.
            const std::vector<float> out = runDelay(delay, static_cast<int>(rate * 5.2f), 0);
            // 500 ms at 44.1 kHz are 22050 samples, so the impulse is expected at frame 22051. 125
            // ms fall on 5512.5 samples, between two frames, hence the tolerance of one.
            const int expected = static_cast<int>(std::lround(c.ms * rate / 1000.0f)) + 1;
            EXPECT_NEAR(firstNonZero(out), expected, 1) << rate << " " << c.division;
        }
}

TEST(SolvDelay, TimesAndFeedbackAreLimited)
{
    solvDelay delay;
    ASSERT_EQ(delay.prepare(), 0);
    const struct
    {
        float ms;
        float feedback;
        float expectedMs;
        float expectedFeedback;
    } cases[] = {{7000.0f, 1.2f, 5000.0f, 0.99f},
                 {250.0f, 0.5f, 250.0f, 0.5f},
                 {0.0f, 0.99f, 0.0f, 0.99f},
                 {-20.0f, 0.0f, 0.0f, 0.0f},
                 {std::nanf(""), 2.0f, 0.0f, 0.99f}};
    // Times are held within 0 to 5000 ms with NaN taken as 0, and feedback is held to at most
    // 0.99. The same delay serves all cases, as the targets can be read without running audio.
    for (const auto& c : cases)
    {
        delay.command(solvDelay::kLeftCommand, delayTime(c.ms, c.feedback));
        EXPECT_FLOAT_EQ(delay.timeLeftTargetMs(), c.expectedMs) << c.ms;
        EXPECT_FLOAT_EQ(delay.feedbackLeftTargetValue(), c.expectedFeedback) << c.feedback;
    }
    // Feedback 1.2 taken as 0.99: the repeats decay instead of growing.
    delay.command(solvDelay::kLeftCommand, delayTime(10.0f, 1.2f));
    // The impulse enters at 0.1 s and repeats about every 10 ms, so some 190 repeats have passed
    // when the last second begins. 0.99^190 is about 0.15, between the two bounds below; a factor
    // of 1.2 would have grown past 1e15.
    const std::vector<float> out = runDelay(delay, 44100 * 3, 4410);
    EXPECT_TRUE(audio_analysis::allFinite(out));
    EXPECT_LT(audio_analysis::peak(out.data() + 44100 * 2, 44100), 1.0);
    EXPECT_GT(audio_analysis::peak(out.data() + 44100 * 2, 44100), 0.01);
}

TEST(SolvDelay, LeftTimeChangeCrossfadesBothChannels)
{
    solvDelay delay;
    ASSERT_EQ(delay.prepare(), 0);
    delay.command(solvDelay::kLeftCommand, delayTime(10.0f));
    delay.command(solvDelay::kRightCommand, delayTime(10.0f));
    runDelay(delay, 44 * 200, -1);
    ASSERT_FLOAT_EQ(delay.fadePosition(), 1.0f);
    ASSERT_FLOAT_EQ(delay.timeLeftMs(), 10.0f);

    // A steady tone, then the left time moves to 20 ms.
    std::vector<float> l(44), r(44);
    // The block number sets the phase, so the tone runs on without a jump from block to block.
    // Each block has to be sent once and in order.
    auto block = [&](int b)
    {
        for (int j = 0; j < 44; ++j)
        {
            l[static_cast<size_t>(j)] =
                std::sin(2.0f * kPiFloat * 100.0f * (b * 44 + j) / 44100.0f);
            r[static_cast<size_t>(j)] = l[static_cast<size_t>(j)];
        }
        delay.process(l.data(), r.data(), 44);
    };
    // 50 blocks are 2200 frames, more than the 882 that 20 ms need, so the new tap also finds the
    // tone in the line.
    for (int b = 0; b < 50; ++b)
        block(b);
    delay.command(solvDelay::kLeftCommand, delayTime(20.0f));
    block(50);
    EXPECT_GT(delay.fadePosition(), 0.1f);
    EXPECT_LT(delay.fadePosition(), 0.99f);
    // While the fade runs the getters still report the old times; the new left time is taken over
    // when the fade ends.
    EXPECT_FLOAT_EQ(delay.timeLeftMs(), 10.0f);
    EXPECT_FLOAT_EQ(delay.timeRightMs(), 10.0f);
    int blocks = 0;
    // The bound of 100 blocks ends the loop if the fade never reaches 1.
    while (delay.fadePosition() < 1.0f && blocks < 100)
    {
        block(51 + blocks);
        ++blocks;
        // The right tap crossfades with itself: still the tone 10 ms late.
        const int last = (51 + blocks) * 44 - 1;
        // 442 is 441 samples for 10 ms plus the one from reading before writing. After block 51
        // the count is 1, so last is 52 x 44 - 1 = 2287, the final frame of that block.
        EXPECT_NEAR(r[43], std::sin(2.0f * kPiFloat * 100.0f * (last - 442) / 44100.0f), 1e-3f);
    }
    // A few milliseconds.
    EXPECT_GE(blocks, 5);
    // A block of 44 frames lasts about 1 ms at 44.1 kHz, so these bounds allow a fade of roughly 5
    // to 30 ms.
    EXPECT_LE(blocks, 30);
    EXPECT_FLOAT_EQ(delay.timeLeftMs(), 20.0f);
    EXPECT_FLOAT_EQ(delay.timeRightMs(), 10.0f);
}

TEST(SolvDelay, WetOneGivesOnlyTheDelayedSignalAndClearEmptiesTheLines)
{
    solvDelay delay;
    ASSERT_EQ(delay.prepare(), 0);
    const std::vector<float> out = runDelay(delay, 44100 * 2, 100);
    // Wet 1 at preparation, 1000 ms: nothing but the impulse 1000 ms later.
    EXPECT_EQ(audio_analysis::peak(out.data(), 44100), 0.0);
    EXPECT_NEAR(firstNonZero(out), 100 + 44100 + 1, 1);
    EXPECT_NEAR(audio_analysis::peak(out), 1.0, 1e-6);

    std::vector<float> again;
    // Half a second is shorter than the 1000 ms delay, so the impulse is still waiting in the
    // lines when clear() is called. The two seconds afterwards would bring it out if it had
    // stayed.
    runDelay(delay, 44100 / 2, 0);
    delay.clear();
    runDelay(delay, 44100 * 2, -1, &again);
    EXPECT_EQ(audio_analysis::peak(again), 0.0);
}

TEST(SolvDelay, HighRatesSizeTheLinesAtTheRateChange)
{
    solvDelay delay;
    ASSERT_EQ(delay.prepare(), 0);
    // At ordinary rates the lines are sized for 5000 ms at 96 kHz, 480000 samples and a small
    // margin. 192 kHz needs 960000, and going back to 48 kHz shrinks them again.
    EXPECT_GE(delay.line(0).getLength(), 5000 * 96);
    EXPECT_LT(delay.line(0).getLength(), 5010 * 96);
    delay.setSampleRate(192000.0f);
    EXPECT_GE(delay.line(0).getLength(), 5000 * 192);
    EXPECT_GE(delay.line(1).getLength(), 5000 * 192);
    delay.command(solvDelay::kLeftCommand, delayTime(5000.0f));
    delay.command(solvDelay::kRightCommand, delayTime(5000.0f));
    runDelay(delay, 44 * 400, -1);
    // The run is 1000 frames longer than the delay itself, so the impulse at frame 960001 falls
    // inside it.
    const std::vector<float> out = runDelay(delay, 192000 * 5 + 1000, 0);
    EXPECT_NEAR(firstNonZero(out), 192000 * 5 + 1, 1);
    delay.setSampleRate(48000.0f);
    EXPECT_GE(delay.line(0).getLength(), 5000 * 96);
    EXPECT_LT(delay.line(0).getLength(), 5010 * 96);
}

// Through the core: command 80 and 263 switch the effects; off and reset clear them.
TEST_F(SolvCoreTest, EffectSwitchesRunAndClearTheEffects)
{
    // The same patch goes to each voice, so the result does not depend on which voice takes the
    // note.
    for (int v = 0; v < solvane::solvCore::kVoices; ++v)
    {
        record.voice = v;
        record.waveSaw = 1;
        record.waveShape = 0.5f;
        core->command(16, record);
        record.selector = 0;
        record.amount = 1.0f;
        core->command(87, record);
        record.cutoff = 20000.0f;
        core->command(3, record);
        record.amount = 2.0f;
        core->command(39, record);
    }
    record.amount2 = 0.5f;
    record.enable = 1;
    core->command(263, record); // delay on, wet 0.5, 1000 ms
    record.waveform = 2;
    record.rateHz = 0.5f;
    record.mix = 0.5f;
    record.enable = 1;
    core->command(80, record); // chorus on
    EXPECT_EQ(core->chorusSwitch(), 1);
    EXPECT_EQ(core->delaySwitch(), 1);
    noteOn(60);
    renderBlocks(100);
    noteOff(60);
    renderBlocks(950); // the voice has ended; the delay repeats it 1000 ms later
    // 1050 blocks are 46200 frames. The repeat begins 44100 frames after the note, so it fills
    // about the last 2100 of the 4400 measured here.
    EXPECT_GT(audio_analysis::rms(left.data() + left.size() - 4400, 4400), 1e-3);
    EXPECT_TRUE(audio_analysis::allFinite(left));
    EXPECT_FALSE(audio_analysis::hasDenormals(right));

    // Switching both off and on again: the lines were cleared, so silence follows.
    record.enable = 0;
    core->command(263, record);
    core->command(80, record);
    record.enable = 1;
    core->command(263, record);
    core->command(80, record);
    left.clear();
    // 1200 blocks are 52800 frames, longer than the 44100 of the delay, so anything left in its
    // line would come out within them.
    renderBlocks(1200);
    // The first two blocks are left out of the comparison; from there on the output must be
    // exactly zero.
    EXPECT_EQ(audio_analysis::peak(left.data() + 88, left.size() - 88), 0.0);

    // Reset clears them too.
    noteOn(62);
    renderBlocks(100);
    noteOff(62);
    // The note and its release take 400 blocks, 17600 frames. Its repeat is still inside the delay
    // line at that point, so the reset has something to remove.
    renderBlocks(300);
    core->reset();
    left.clear();
    renderBlocks(1200);
    EXPECT_EQ(audio_analysis::peak(left.data() + 88, left.size() - 88), 0.0);
}

TEST_F(SolvCoreTest, DelayCommandsReachTheirChannels)
{
    record.tempoSync = 1;
    record.tempoBpm = 120.0f;
    record.division = -4.0f;
    record.amount = 0.3f;
    core->command(265, record); // left
    record.division = 2.0f;
    record.amount = 1.5f;
    core->command(264, record); // right
    // The two commands share the record, and the tempo set for the left is still in force for the
    // right: 500 / 4 = 125 ms and 500 x 2 = 1000 ms. The right feedback of 1.5 is held to 0.99.
    EXPECT_FLOAT_EQ(core->delayUnit().timeLeftTargetMs(), 125.0f);
    EXPECT_FLOAT_EQ(core->delayUnit().feedbackLeftTargetValue(), 0.3f);
    EXPECT_FLOAT_EQ(core->delayUnit().timeRightTargetMs(), 1000.0f);
    EXPECT_FLOAT_EQ(core->delayUnit().feedbackRightTargetValue(), 0.99f);
    // Command 2 above 96 kHz sizes the lines off the audio thread.
    record.rate = 192000.0f;
    core->command(2, record);
    EXPECT_GE(core->delayUnit().line(0).getLength(), 5000 * 192);
    EXPECT_GE(core->chorusUnit().line(0).getLength(), 1000 * 192);
}

} // namespace solvane_test
