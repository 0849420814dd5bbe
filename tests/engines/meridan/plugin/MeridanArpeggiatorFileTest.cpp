// Engine F's arpeggiator and detune through main_plugin, as the player loads the engine file:
// parameters in, MIDI in, rendered audio measured.

#include "player/CMd6xEx.h"
#include "player/EngineHost.h"
#include "tests/support/AudioAnalysis.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
constexpr double kRate = 44100.0;
constexpr size_t kBlock = 32; // the kernel's control block

class MeridanEngineFileArp : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto install = env.makeInstallFolder();
        juce::File(WAVORIUM_MERIDAN_ENGINE_FILE)
            .copyFileTo(install.getChildFile("database").getChildFile("meridan6.dll"));
        ASSERT_EQ(proxy.load(), EngineHost::kLoadOk);
        engine = proxy.getEngine();
        ASSERT_NE(engine, nullptr);
        engine->setSampleRate(static_cast<float>(kRate));
    }
    void send(uint8_t status, uint8_t note, uint8_t velocity)
    {
        VstMidiEvent midi{};
        midi.type = kVstMidiType;
        midi.byteSize = sizeof midi;
        midi.midiData[0] = static_cast<char>(status);
        midi.midiData[1] = static_cast<char>(note);
        midi.midiData[2] = static_cast<char>(velocity);
        VstEvents events{};
        events.numEvents = 1;
        events.events[0] = reinterpret_cast<VstEvent*>(&midi);
        engine->dispatcher(effProcessEvents, 0, 0, &events, 0.0f);
    }
    // Renders calls x 512 samples of the left channel.
    std::vector<float> render(int calls)
    {
        std::vector<float> l(512), r(512), all;
        float* out[2] = {l.data(), r.data()};
        for (int i = 0; i < calls; ++i)
        {
            engine->processReplacing(nullptr, out, 512);
            all.insert(all.end(), l.begin(), l.end());
        }
        return all;
    }

    ScopedTestEnvironment env;
    CMd6xEx proxy;
    IVelmoraPlugin* engine = nullptr;
};
} // namespace

// Parameters are set before the first render: from the render thread the engine would
// queue them instead (it never waits there).
TEST_F(MeridanEngineFileArp, UpModeSyncedAtTwoStepsPerBeatPlaysTheChordEveryQuarterSecond)
{
    // Plucked envelopes (no attack, short decay, no sustain or release), so that every
    // step's onset stands out of the previous note's tail.
    for (int e = 0; e < 2; ++e)
    {
        engine->setParameter(21 + 4 * e, 0.0f);
        engine->setParameter(22 + 4 * e, 0.3f);
        engine->setParameter(23 + 4 * e, 0.0f);
        engine->setParameter(24 + 4 * e, 0.0f);
    }
    engine->setParameter(974, 0.3f);  // arpeggiator: up
    engine->setParameter(233, 1.0f);  // synchronised to the host tempo (120 BPM)
    engine->setParameter(186, 0.53f); // sync ratio 2: two steps per beat
    render(4);
    for (uint8_t key : {60, 64, 67})
        send(0x90, key, 100);
    const std::vector<float> a = render(260); // about 3 s
    ASSERT_TRUE(audio_analysis::allFinite(a));

    // Onsets: the first 32-sample block that leaves silence (peak over 0.0005 after 20
    // blocks under 0.0002). A louder threshold would not do: the voice's high-pass leaves
    // the sawtooth's edges standing alone, and the LFO moves each note's level, so a note
    // would pass a loud threshold a varying number of blocks after it starts. Every step's
    // pluck has died away well before the next one.
    std::vector<size_t> onsets;
    int quiet = 20;
    for (size_t b = 0; b + 1 < a.size() / kBlock; ++b)
    {
        const double p = audio_analysis::peak(a.data() + b * kBlock, kBlock);
        if (p > 0.0005 && quiet >= 20)
            onsets.push_back(b * kBlock);
        quiet = p < 0.0002 ? quiet + 1 : 0;
    }
    ASSERT_GE(onsets.size(), 11u);
    EXPECT_LT(onsets[0], 1024u) << "the first step plays at once";
    // Steps start on whole 32-sample blocks: 11025 samples apart within one block.
    for (size_t i = 1; i < onsets.size(); ++i)
        EXPECT_NEAR(static_cast<double>(onsets[i] - onsets[i - 1]), 0.25 * kRate, kBlock)
            << "step " << i;

    // A new note every step: C, E, G, C, ...
    const double chord[3] = {261.63, 329.63, 392.0};
    for (size_t i = 0; i + 1 < onsets.size(); ++i)
    {
        const double hz =
            audio_analysis::estimatePitchHz(a.data() + onsets[i] + 512, 2048, kRate, 100.0, 1000.0);
        EXPECT_LT(std::abs(audio_analysis::centsBetween(hz, chord[i % 3])), 15.0)
            << "step " << i << ": " << hz << " Hz";
    }
}

TEST_F(MeridanEngineFileArp, DetuneAddsNoTone)
{
    engine->setParameter(188, 0.9f);
    const std::vector<float> a = render(100);
    EXPECT_EQ(audio_analysis::peak(a), 0.0) << "no test tone, nothing without a note";
}
