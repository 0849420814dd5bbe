// What one preset routes or switches on must not reach the preset loaded after it: each test
// lays out a preset that uses a route or a state ("With") and one that does not ("Without"),
// selects them in turn on one instance, and measures the sound or the synthesis state.

#include "engines/dovrel/plugin/Dovrel.h"
#include "tests/engines/dovrel/plugin/DovrelPlainEngine.h"
#include "tests/engines/dovrel/plugin/DovrelTestStore.h"
#include "tests/support/AudioAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace dovrel
{

namespace
{
constexpr double kRate = 44100.0;
constexpr int kCallSamples = 44;

void sendNote(Dovrel& d, int note, int velocity)
{
    VstMidiEvent e{};
    e.type = kVstMidiType;
    e.byteSize = sizeof(VstMidiEvent);
    e.midiData[0] = static_cast<char>(velocity > 0 ? 0x90 : 0x80);
    e.midiData[1] = static_cast<char>(note);
    e.midiData[2] = static_cast<char>(velocity);
    VstEvents list{};
    list.numEvents = 1;
    list.events[0] = reinterpret_cast<VstEvent*>(&e);
    d.processEvents(&list);
}

// Two presets in one sub-bank: 0 "With", 1 "Without", over one instance (which loads "With").
struct TwoPresets
{
    TwoPresets(DovrelModel model, const std::string& with, const std::string& without)
        : store(model)
    {
        store.addControllerMap();
        store.addBank(0, "Carry FACTORY\n");
        store.addSubBank(0, 0, "Sounds\n");
        store.addPreset(0, 0, 0, "With\n", "Nom With\n" + with);
        store.addPreset(0, 0, 1, "Without\n", "Nom Without\n" + without);
        dovrel = std::make_unique<Dovrel>(&plainHost, store.paths());
        dovrel->setSampleRate(static_cast<float>(kRate));
    }

    void select(int preset)
    {
        dovrel->selectPresetByIndex(0, 0, preset);
        EXPECT_EQ(dovrel->getCurrentPresetName(), preset == 0 ? "With" : "Without");
        render(0.05); // the route changes reach the synthesis at its next blocks
    }

    // The left channel of the given seconds, in the player's 44-sample calls.
    std::vector<float> render(double seconds)
    {
        std::vector<float> out;
        std::vector<float> left(kCallSamples), right(kCallSamples);
        float* outputs[] = {left.data(), right.data()};
        const auto calls = static_cast<int>(seconds * kRate / kCallSamples);
        for (int i = 0; i < calls; ++i)
        {
            dovrel->processReplacing(nullptr, outputs, kCallSamples);
            out.insert(out.end(), left.begin(), left.end());
        }
        return out;
    }

    // A note of the given length, then its release.
    std::vector<float> play(double seconds, int note = 60)
    {
        sendNote(*dovrel, note, 100);
        auto out = render(seconds);
        sendNote(*dovrel, note, 0);
        render(0.5);
        return out;
    }

    DovrelSynth& synth() { return dovrel->getSynth(); }

    DovrelTestStore store;
    std::unique_ptr<Dovrel> dovrel;
};

std::vector<float> skip(const std::vector<float>& v, double seconds)
{
    const auto n = std::min(v.size(), static_cast<size_t>(seconds * kRate));
    return std::vector<float>(v.begin() + static_cast<std::ptrdiff_t>(n), v.end());
}

double pitchOf(const std::vector<float>& v)
{
    return audio_analysis::estimatePitchHz(v.data(), v.size(), kRate, 50.0, 2000.0);
}

// Model 3 and QX both wired; only the global noise sounds, through the model 3 filter.
const std::string kNoiseSound = "SYNTH_MODE 2\n"
                                "PAD_MIXE_FILTRE_QX 0\n"
                                "PAD_MIXE_FILTRE_DOV3 0\n"
                                "NOISE_ON_FILTER_D3 1\n"
                                "MIXER_NOISE 1\n"
                                "CUTOFF_FILTER 1\n";
} // namespace

// Matrix line 4 (velocity) on bit 21 scales the global noise's level. The next preset clears
// the line: its noise must sound at full level, as when it is the first preset loaded.
TEST(DovrelPresetCarryOver, MatrixRouteIntoTheGlobalNoiseLeavesWithItsLine)
{
    const std::string with = kNoiseSound + "MATRIX_LINE_4 2097152\nMATRIX_AMOUNT4 0.75\n";
    TwoPresets alone(DovrelModel::model3, with, kNoiseSound);
    alone.select(1);
    const double rmsAlone = audio_analysis::rms(skip(alone.play(0.6), 0.1));

    TwoPresets e(DovrelModel::model3, with, kNoiseSound);
    e.render(0.05);
    const double rmsWith = audio_analysis::rms(skip(e.play(0.6), 0.1));
    CNoise& noise = e.synth().voicePool().globalNoise();
    EXPECT_EQ(noise.routeCount(0), 1);
    e.select(1);
    const auto after = e.play(0.6);
    const double rmsAfter = audio_analysis::rms(skip(after, 0.1));
    int routesLeft = 0;
    for (int v = 0; v < kDovrelVoices; ++v)
        routesLeft += noise.routeCount(v);
    EXPECT_EQ(routesLeft, 0) << "noise level routes left in the 32 voices";
    EXPECT_FLOAT_EQ(noise.getLevel(), 1.0f);

    std::printf("noise rms: alone %.4f, with the route %.4f, after it %.4f; level %.3f\n", rmsAlone,
                rmsWith, rmsAfter, noise.getLevel());
    ASSERT_TRUE(audio_analysis::allFinite(after));
    ASSERT_GT(rmsAlone, 0.01);
    // The route's level: velocity 100/127 x amount 0.5 (before the filter's own shaping).
    EXPECT_LT(rmsWith, 0.6 * rmsAlone);
    EXPECT_NEAR(rmsAfter / rmsAlone, 1.0, 0.05);

    // Selecting the route again makes one route, not a second one on top of a stale one.
    e.select(0);
    EXPECT_EQ(noise.routeCount(0), 1);
    EXPECT_NEAR(audio_analysis::rms(skip(e.play(0.6), 0.1)) / rmsWith, 1.0, 0.05);
}

// LFO unit 1 in its sample-and-hold shape moves the four QX pitches (matrix line 1, 7
// semitones). A value held under one preset must not be the first value of the next preset
// that selects the shape: its first hold period sounds at the plain pitch.
TEST(DovrelPresetCarryOver, HeldLfoValueDoesNotReachTheNextPreset)
{
    // 3.84 Hz: a held value lasts 1 / 3.84 s.
    const std::string with = "SYNTH_MODE 1\nQX_LFO1_WAVE 4\nQX_LFO1_RATE 0.7\n"
                             "MATRIX_LINE_1 15\nMATRIX_AMOUNT1 1\n";
    TwoPresets e(DovrelModel::modelQX, with, "SYNTH_MODE 1\n");
    e.render(0.05);
    CLfo& lfo = e.synth().voicePool().globalLfo(1);
    e.play(0.7); // past two hold periods
    const float held = lfo.getHoldValue();

    e.select(1);
    EXPECT_EQ(lfo.getHoldValue(), 0.0f);
    const double plain = pitchOf(skip(e.play(0.3), 0.05));

    e.select(0);
    EXPECT_EQ(lfo.getHoldValue(), 0.0f);
    // Within the first hold period after the load.
    const double first = pitchOf(skip(e.play(0.18), 0.04));

    std::printf("held %.4f (%.1f cents), plain %.3f Hz, first period %.3f Hz\n", held, 700.0 * held,
                plain, first);
    ASSERT_GT(plain, 0.0);
    ASSERT_GT(std::fabs(held) * 700.0f, 30.0f) << "the held value must be audible to guard";
    EXPECT_LT(std::fabs(audio_analysis::centsBetween(first, plain)), 3.0);
}

// The poly route from oscillator B to oscillator A's pitch modulates at audio rate while its
// preset is loaded, and the next preset leaves oscillator A at a steady pitch.
TEST(DovrelPresetCarryOver, PolyModRouteOfOscillatorBLeavesWithItsPreset)
{
    const std::string sound = "SYNTH_MODE 0\nMIXER_OSCB 0\n";
    TwoPresets e(DovrelModel::model3, sound + "POLY_OSC_B 1\nPOLY_FREQ_A 1\n", sound);
    e.render(0.05);
    DovrelVoicePool& pool = e.synth().voicePool();

    // The pitch buffer of the sounding voice's oscillator A: converted Hz of one block.
    auto spread = [&]()
    {
        double ratio = 0.0;
        sendNote(*e.dovrel, 60, 100);
        for (int b = 0; b < 40; ++b)
        {
            e.render(0.001);
            for (int v = 0; v < kDovrelVoices; ++v)
                if (pool.voice(v).isActive())
                {
                    const float* hz = pool.voice(v).analogOscs[0].getPitchBuffer();
                    const auto [lo, hi] = std::minmax_element(hz, hz + kBlockSize);
                    ratio = std::max(ratio, static_cast<double>(*hi / *lo));
                }
        }
        sendNote(*e.dovrel, 60, 0);
        e.render(0.5);
        return ratio;
    };
    const int withRoutes = pool.voice(0).analogOscs[0].pitchRouteCount();
    const double withSpread = spread();
    e.select(1);
    const int withoutRoutes = pool.voice(0).analogOscs[0].pitchRouteCount();
    const double withoutSpread = spread();

    std::printf("pitch routes %d -> %d, highest / lowest Hz in a block %.3f -> %.6f\n", withRoutes,
                withoutRoutes, withSpread, withoutSpread);
    EXPECT_EQ(withoutRoutes, withRoutes - 1);
    EXPECT_GT(withSpread, 1.2);
    EXPECT_DOUBLE_EQ(withoutSpread, 1.0);
}

// The chorus's sweep starts afresh with each preset: a held note of a sound with the chorus at
// an even mix reads the same however long the chorus ran under the preset before it (here at no
// mix, so nothing of its sound is left). At an even mix the phase-inverted taps comb the dry
// sound, so where the sweep stands decides the level: carried over, the same note read up to
// 20 dB apart from one load to the next. Each 100 ms of the note against the note after a load
// that follows the instance's first, within 1 dB (one plain oscillator, no LFO on the voice).
TEST(DovrelPresetCarryOver, ChorusSweepStartsAfreshWithEachPreset)
{
    const std::string sound = "SYNTH_MODE 2\nSAW_OSC1 1\nMIXER_OSCB 0\nCUTOFF_FILTER 0.7\n"
                              "ON_CHORUS 1\n";
    const auto windows = [](const std::vector<float>& v)
    {
        std::vector<double> out;
        const auto n = static_cast<size_t>(0.1 * kRate);
        for (size_t w = 0; w < 10 && (w + 1) * n <= v.size(); ++w)
            out.push_back(audio_analysis::rms(v.data() + w * n, n));
        return out;
    };
    std::vector<double> reference;
    for (const double before : {0.0, 0.7, 1.9, 3.1, 5.3})
    {
        TwoPresets e(DovrelModel::model3, sound + "DRY_WET_CHORUS 0\n",
                     sound + "DRY_WET_CHORUS 0.5\n");
        e.render(before);
        e.select(1);
        const auto take = windows(e.play(1.05));
        if (reference.empty())
        {
            reference = take;
            ASSERT_EQ(reference.size(), 10u);
            for (const double r : reference)
                ASSERT_GT(r, 1e-3);
            continue;
        }
        ASSERT_EQ(take.size(), reference.size());
        for (size_t w = 0; w < take.size(); ++w)
            EXPECT_NEAR(20.0 * std::log10(take[w] / reference[w]), 0.0, 1.0)
                << before << " s of the chorus before, " << 100 * w << " ms into the note";
    }
}
} // namespace dovrel
