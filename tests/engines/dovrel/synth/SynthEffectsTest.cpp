#include "tests/engines/dovrel/synth/FxTestSupport.h"
#include "tests/support/AudioAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <ostream>

namespace dovrel
{

using namespace dovrel_fx_test;

namespace
{
size_t samples(double seconds, double rate)
{
    return static_cast<size_t>(seconds * rate);
}

TEST(DovrelSynthChorus, TypeChoosesTheTapCount)
{
    auto synth = makeSynth();
    ASSERT_NE(synth, nullptr);
    struct Case
    {
        float type;
        int voices;
    };
    const Case cases[] = {{0.0f, 0},       {0.3f, 0}, {0.33333334f, 1}, {0.5f, 1},
                          {0.6666667f, 2}, {0.7f, 2}, {1.0f, 2}};
    for (const Case& c : cases)
    {
        synth->setChorus(c.type, 0.25f, 0.3f, 1.0f);
        EXPECT_EQ(synth->chorusUnit().getVoiceCount(), c.voices) << "type " << c.type;
    }
    EXPECT_FLOAT_EQ(synth->chorusUnit().getWetTarget(), 0.25f);
    EXPECT_FLOAT_EQ(synth->chorusUnit().getDepthTarget(), 0.3f);
    EXPECT_FALSE(synth->isChorusOn()); // off after preparation
    EXPECT_FALSE(synth->isDelayOn());
}

// Chorus on at dry/wet 0 leaves a played note exactly as it is with the chorus off.
TEST(DovrelSynthChorus, DryWetZeroLeavesTheSoundAlone)
{
    auto plain = makeSynth();
    auto chorused = makeSynth();
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(chorused, nullptr);
    makeAudible(*plain);
    makeAudible(*chorused);
    chorused->setChorusSwitch(true);
    chorused->setChorus(1.0f, 0.0f, 0.5f, 1.0f);
    plain->noteEvent(60, 100);
    chorused->noteEvent(60, 100);
    Stereo a;
    Stereo b;
    render(*plain, 66150, a);
    render(*chorused, 66150, b);
    ASSERT_GT(audio_analysis::rms(slice(a.left, 44100, 66150)), 0.01);
    for (size_t i = 44100; i < 66150; ++i) // after the gains settled (0.34 s)
    {
        ASSERT_EQ(b.left[i], a.left[i]) << i;
        ASSERT_EQ(b.right[i], a.right[i]) << i;
    }

    // And with some wet signal the chorus is heard.
    chorused->setChorus(1.0f, 0.5f, 0.5f, 1.0f);
    render(*plain, 44100, a);
    render(*chorused, 44100, b);
    std::vector<float> diff;
    for (size_t i = 88200; i < a.left.size(); ++i)
        diff.push_back(b.left[i] - a.left[i]);
    EXPECT_GT(audio_analysis::rms(diff), 0.01);
}

// ---------------------------------------------------------------------------------------------
// Delay: erasing the echoes

enum class Erase
{
    None,
    Toggle,    // off and on again between two renders
    OffThenOn, // off for a while, then on
    Reset,     // the preset-load reset
    OnWhileOn, // switched on again while on (a preset setting 135 again)
};

std::ostream& operator<<(std::ostream& os, Erase e)
{
    const char* names[] = {"none", "toggle", "off then on", "reset", "on while on"};
    return os << names[static_cast<int>(e)];
}

class DovrelSynthDelayErase : public ::testing::TestWithParam<Erase>
{
};

// A short note into a 200 ms delay with feedback 0.8, fully wet. At 600 ms the echoes still
// ring; each way of switching (and the reset) leaves silence after it, since the voice itself
// is silent by then.
TEST_P(DovrelSynthDelayErase, EchoesAreErased)
{
    const Erase erase = GetParam();
    auto synth = makeSynth();
    ASSERT_NE(synth, nullptr);
    makeAudible(*synth);
    synth->setDelayEnabled(true);
    for (int side : {0, 1})
    {
        synth->setDelayTime(false, side, 200.0f, 120.0f);
        synth->setDelayFeedback(side, 0.8f);
    }
    synth->setDelayDryWet(1.0f);

    Stereo out;
    render(*synth, 4410, out); // settle gain and glides
    synth->noteEvent(60, 100);
    render(*synth, 2205, out);
    synth->noteEvent(60, 0);
    render(*synth, samples(0.55, 44100), out);
    // Echoes at 200 and 400 ms after the note; 600 ms is due just after the switch.
    ASSERT_GT(audio_analysis::peak(slice(out.left, 4410 + 8820, out.left.size())), 0.01)
        << "echoes before the switch";

    switch (erase)
    {
    case Erase::None:
        break;
    case Erase::Toggle:
        synth->setDelayEnabled(false);
        synth->setDelayEnabled(true);
        break;
    case Erase::OffThenOn:
        synth->setDelayEnabled(false);
        render(*synth, 13230, out);
        EXPECT_EQ(audio_analysis::peak(slice(out.left, out.left.size() - 13230, out.left.size())),
                  0.0)
            << "delay off: only the (silent) dry voice";
        synth->setDelayEnabled(true);
        break;
    case Erase::Reset:
        synth->reset();
        break;
    case Erase::OnWhileOn:
        synth->setDelayEnabled(true);
        break;
    }
    // The FIFO may still hold up to 31 samples rendered before the switch.
    const size_t from = out.left.size() + 32;
    render(*synth, samples(0.8, 44100), out);
    const double after = audio_analysis::peak(slice(out.left, from, out.left.size())) +
                         audio_analysis::peak(slice(out.right, from, out.right.size()));
    if (erase == Erase::None)
        EXPECT_GT(after, 0.01);
    else
        EXPECT_EQ(after, 0.0);
    EXPECT_TRUE(audio_analysis::allFinite(out.left));
}

INSTANTIATE_TEST_SUITE_P(Switching, DovrelSynthDelayErase,
                         ::testing::Values(Erase::None, Erase::Toggle, Erase::OffThenOn,
                                           Erase::Reset, Erase::OnWhileOn));

// A preset load settles the requests it leaves (reset, routes, effect clears) while no render
// runs, instead of leaving them to the block the engine comes back in. Settled or not, the
// engine sounds the same from that block on.
TEST(DovrelSynthSettle, SettledRequestsSoundAsTheRenderWouldHaveDoneThem)
{
    std::unique_ptr<DovrelSynth> synths[2] = {makeSynth(), makeSynth()};
    Stereo out[2];
    for (auto& synth : synths)
    {
        ASSERT_NE(synth, nullptr);
        makeAudible(*synth, 2);
        synth->setChorus(1.0f, 0.5f, 0.5f, 1.0f);
        synth->setChorusSwitch(true);
        synth->setDelayEnabled(true);
        for (int side : {0, 1})
        {
            synth->setDelayTime(false, side, 150.0f, 120.0f);
            synth->setDelayFeedback(side, 0.7f);
        }
        synth->setDelayDryWet(0.5f);
    }
    for (int s = 0; s < 2; ++s)
    {
        auto& synth = *synths[s];
        render(synth, 4410, out[s]);
        synth.noteEvent(60, 100);
        render(synth, samples(0.4, 44100), out[s]); // echoes and chorus ring, the note held
        // What a load leaves: a reset, a route change, the effects switched on again.
        synth.noteEvent(-1, 0);
        synth.reset();
        synth.setDov3MixerOscA(0.5f);
        synth.setChorusSwitch(false);
        synth.setChorusSwitch(true);
        synth.setDelayEnabled(true);
    }
    synths[1]->settleWhileNoRender();
    EXPECT_FALSE(synths[1]->hasPendingRoutes());
    EXPECT_FALSE(synths[1]->isChorusClearPending());
    EXPECT_FALSE(synths[1]->delayLine(0).isClearPending());
    EXPECT_FALSE(synths[1]->delayLine(1).isClearPending());

    const size_t from = out[0].left.size();
    for (int s = 0; s < 2; ++s)
    {
        synths[s]->noteEvent(64, 100);
        render(*synths[s], samples(0.6, 44100), out[s]);
    }
    ASSERT_GT(audio_analysis::rms(slice(out[0].left, from, out[0].left.size())), 0.01);
    for (size_t i = from; i < out[0].left.size(); ++i)
    {
        ASSERT_EQ(out[1].left[i], out[0].left[i]) << i;
        ASSERT_EQ(out[1].right[i], out[0].right[i]) << i;
    }
}

// ---------------------------------------------------------------------------------------------
// Chorus: what the line held when it was switched off

enum class ChorusSwitch
{
    OffThenOn, // off while a note sounds, on again once the voice is silent
    OnWhileOn, // set on again while on: the chorus runs through
};

std::ostream& operator<<(std::ostream& os, ChorusSwitch s)
{
    return os << (s == ChorusSwitch::OffThenOn ? "off then on" : "on while on");
}

class DovrelSynthChorusLine : public ::testing::TestWithParam<ChorusSwitch>
{
};

// A held note, fully wet, then the switch; the note ends and the voice falls silent. Switched
// on again, the chorus plays silence: its taps read back 5 to 85 ms, where the line still held
// the note from before it was switched off. Then a new note sounds through it as before.
TEST_P(DovrelSynthChorusLine, NothingOldComesBack)
{
    const ChorusSwitch how = GetParam();
    auto synth = makeSynth();
    ASSERT_NE(synth, nullptr);
    makeAudible(*synth);
    synth->setChorusSwitch(true);
    synth->setChorus(1.0f, 1.0f, 0.5f, 1.0f);

    Stereo out;
    render(*synth, 4410, out); // the gains glide to fully wet
    synth->noteEvent(60, 100);
    render(*synth, samples(0.3, 44100), out);
    ASSERT_GT(audio_analysis::peak(slice(out.left, out.left.size() - 4410, out.left.size())), 0.01);
    if (how == ChorusSwitch::OffThenOn)
        synth->setChorusSwitch(false);
    synth->noteEvent(60, 0);
    render(*synth, samples(0.5, 44100), out); // the release is over, the chorus tail too
    ASSERT_EQ(audio_analysis::peak(slice(out.left, out.left.size() - 4410, out.left.size())), 0.0)
        << "the voice is silent before the switch";

    synth->setChorusSwitch(true);
    EXPECT_EQ(synth->isChorusClearPending(), how == ChorusSwitch::OffThenOn);
    const size_t from = out.left.size();
    render(*synth, samples(0.2, 44100), out);
    EXPECT_FALSE(synth->isChorusClearPending());
    EXPECT_EQ(audio_analysis::peak(slice(out.left, from, out.left.size())) +
                  audio_analysis::peak(slice(out.right, from, out.right.size())),
              0.0);

    synth->noteEvent(64, 100);
    const size_t note = out.left.size();
    render(*synth, samples(0.2, 44100), out);
    EXPECT_GT(audio_analysis::rms(slice(out.left, note + 4410, out.left.size())), 0.01);
    EXPECT_TRUE(audio_analysis::allFinite(out.left));
}

INSTANTIATE_TEST_SUITE_P(Switching, DovrelSynthChorusLine,
                         ::testing::Values(ChorusSwitch::OffThenOn, ChorusSwitch::OnWhileOn));

// ---------------------------------------------------------------------------------------------
// Rate changes

class DovrelSynthEffectRates : public ::testing::TestWithParam<float>
{
};

// Samples an echo of ms comes late at rate: as many seconds as at 44.1 kHz, where it is
// trunc(ms x 44.1) + 1 (the read one sample behind the write), to the nearest sample.
size_t echoLateness(float ms, float rate)
{
    const auto at44 = static_cast<double>(static_cast<int>(ms * (44100.0f * 0.001f)) + 1);
    return static_cast<size_t>(std::lround(at44 * rate / 44100.0));
}

// Prepared at 44.1 kHz, synchronised at 120 bpm (left factor 2, right factor -4), then the host
// changes the rate: the delays, the chorus and the output gain keep their times.
TEST_P(DovrelSynthEffectRates, TimesFollowTheRate)
{
    const float rate = GetParam();
    auto synth = makeSynth();
    ASSERT_NE(synth, nullptr);
    synth->setDelayTime(true, 0, 2.0f, 120.0f);
    synth->setDelayTime(true, 1, -4.0f, 120.0f);
    synth->setSampleRate(rate);

    const float perMs = rate * 0.001f;
    EXPECT_FLOAT_EQ(synth->delayLine(0).getTimeTargetMs(), 1000.0f);
    EXPECT_FLOAT_EQ(synth->delayLine(1).getTimeTargetMs(), 125.0f);
    // The read: one sample short of the echo's lateness.
    const auto late = [rate](float ms) { return static_cast<int>(echoLateness(ms, rate)) - 1; };
    EXPECT_EQ(synth->delayLine(0).getDelayTargetSamples(), late(1000.0f));
    EXPECT_EQ(synth->delayLine(1).getDelayTargetSamples(), late(125.0f));
    EXPECT_EQ(synth->delayLine(0).getDelaySamples(), late(1000.0f));
    for (int side : {0, 1})
        EXPECT_FLOAT_EQ(synth->delayLine(side).getSmoothingCoefficient(),
                        1.0f - std::exp(-1.0f / (3.0f * perMs)));
    EXPECT_FLOAT_EQ(synth->chorusUnit().getSamplesPerMs(), perMs);
    EXPECT_FLOAT_EQ(synth->chorusUnit().getSmoothingCoefficient(),
                    1.0f - std::exp(-1.0f / (40.0f * perMs)));
    EXPECT_FLOAT_EQ(synth->getGainCoefficient(), 1.0f - std::exp(-1.0f / (perMs * 40.0f)));
}

// Rendered: a note through the fully wet delay comes out as the dry note shifted by exactly the
// synchronised time as it sounds at 44.1 kHz, on each side, after a rate change.
TEST_P(DovrelSynthEffectRates, EchoIsOnTheBeatAfterARateChange)
{
    const float rate = GetParam();
    Stereo runs[2];
    for (int wet : {0, 1})
    {
        auto synth = makeSynth();
        ASSERT_NE(synth, nullptr);
        makeAudible(*synth);
        synth->setDelayEnabled(true);
        synth->setDelayTime(true, 0, 2.0f, 120.0f);
        synth->setDelayTime(true, 1, -4.0f, 120.0f);
        synth->setDelayDryWet(static_cast<float>(wet));
        synth->setSampleRate(rate);
        render(*synth, samples(1.0, rate), runs[wet]); // gain and glides settle
        runs[wet].left.clear();
        runs[wet].right.clear();
        synth->noteEvent(60, 100);
        render(*synth, samples(0.1, rate), runs[wet]);
        synth->noteEvent(60, 0);
        render(*synth, samples(1.2, rate), runs[wet]);
    }
    const Stereo& dry = runs[0];
    const Stereo& wet = runs[1];
    const size_t shiftL = echoLateness(1000.0f, rate);
    const size_t shiftR = echoLateness(125.0f, rate);
    const double level = audio_analysis::peak(dry.left);
    ASSERT_GT(level, 0.1);
    for (size_t i = 0; i < shiftL; ++i)
        ASSERT_EQ(wet.left[i], 0.0f) << "nothing before the echo: " << i;
    for (size_t i = shiftL; i < wet.left.size(); ++i)
        ASSERT_NEAR(wet.left[i], dry.left[i - shiftL], 1e-5 * level) << i; // settled gain
    for (size_t i = 0; i < shiftR; ++i)
        ASSERT_EQ(wet.right[i], 0.0f) << "nothing before the echo: " << i;
    for (size_t i = shiftR; i < wet.right.size(); ++i)
        ASSERT_NEAR(wet.right[i], dry.right[i - shiftR], 1e-5 * level) << i;
}

INSTANTIATE_TEST_SUITE_P(Rates, DovrelSynthEffectRates,
                         ::testing::Values(22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f));

// ---------------------------------------------------------------------------------------------
// Feedback limit and a busy engine

TEST(DovrelSynthDelay, FeedbackBeyondOneDecaysEitherSign)
{
    for (const float asked : {1.5f, -1.5f, -4.0f})
    {
        auto synth = makeSynth();
        ASSERT_NE(synth, nullptr);
        makeAudible(*synth);
        synth->setDelayEnabled(true);
        for (int side : {0, 1})
        {
            synth->setDelayTime(false, side, 10.0f, 120.0f);
            synth->setDelayFeedback(side, asked);
            EXPECT_FLOAT_EQ(synth->delayLine(side).getFeedbackTarget(), asked > 0 ? 0.99f : -0.99f);
        }
        synth->setDelayDryWet(0.5f);
        Stereo out;
        synth->noteEvent(60, 100);
        render(*synth, 4410, out);
        synth->noteEvent(60, 0);
        render(*synth, samples(8.0, 44100), out);
        EXPECT_TRUE(audio_analysis::allFinite(out.left));
        EXPECT_FALSE(audio_analysis::hasDenormals(out.left));
        const double early = audio_analysis::rms(slice(out.left, 0, 44100));
        const double late =
            audio_analysis::rms(slice(out.left, out.left.size() - 44100, out.left.size()));
        ASSERT_GT(early, 0.01);
        // 0.99 per 10 ms: 7 s later the repeats are 0.99^700 (about 1e-3) of what they were.
        EXPECT_LT(late, 0.01 * early) << "asked " << asked;
    }
}

// Eight voices through three chorus taps at full depth and a long feedback delay: finite, no
// denormals, and silent once everything has died away.
TEST(DovrelSynthEffects, BusyEngineStaysFinite)
{
    auto synth = makeSynth(48000.0f);
    ASSERT_NE(synth, nullptr);
    synth->setPlayModeValue(1);
    synth->setVoiceCount(8);
    synth->setPlayMode(0);
    makeAudible(*synth, 8);
    synth->setChorusSwitch(true);
    synth->setChorus(1.0f, 0.5f, 1.0f, 1.0f);
    synth->setDelayEnabled(true);
    synth->setDelayTime(true, 0, 3.0f, 140.0f);
    synth->setDelayTime(true, 1, -2.0f, 140.0f);
    synth->setDelayFeedback(0, 0.9f);
    synth->setDelayFeedback(1, -0.9f);
    synth->setDelayDryWet(0.4f);
    for (int k : {48, 55, 60, 64, 67, 71, 74, 79})
        synth->noteEvent(k, 100);
    Stereo out;
    render(*synth, samples(1.0, 48000), out);
    for (int k : {48, 55, 60, 64, 67, 71, 74, 79})
        synth->noteEvent(k, 0);
    render(*synth, samples(2.0, 48000), out);
    EXPECT_TRUE(audio_analysis::allFinite(out.left));
    EXPECT_TRUE(audio_analysis::allFinite(out.right));
    EXPECT_FALSE(audio_analysis::hasDenormals(out.left));
    EXPECT_FALSE(audio_analysis::hasDenormals(out.right));
    EXPECT_GT(audio_analysis::rms(out.left), 0.01);
    EXPECT_LT(audio_analysis::peak(out.left), 20.0); // eight saws at full level, no runaway
}
} // namespace
} // namespace dovrel
