// Engine E renders the same samples as when these figures were taken: a few sounds of both
// models (the default program, and sounds that use the filter envelope, the chorus, the delay
// and the pad mixer) are set through the instance's parameters, played as a chord with a
// release, and hashed. A change to the synthesis, the parameter conversions or the hand-over
// that alters a single sample fails here; a deliberate change of sound updates the figures.

#include "engines/dovrel/plugin/Dovrel.h"
#include "engines/dovrel/plugin/DovrelProgramRecord.h"
#include "tests/engines/dovrel/plugin/DovrelPlainEngine.h"
#include "tests/engines/dovrel/plugin/DovrelTestStore.h"
#include "tests/support/AudioAnalysis.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace dovrel
{

namespace
{
struct Sound
{
    const char* name;
    float model; // parameter 156: 0 model 3, 1 QX
    std::vector<std::pair<const char*, float>> keys;
    float sampleRate;
    uint64_t hash;
    // The chord, played together and released together.
    std::vector<int> notes = {48, 55, 60, 64};
};

void sendNotes(Dovrel& d, const std::vector<int>& notes, int velocity)
{
    std::vector<VstMidiEvent> midi;
    for (int n : notes)
    {
        VstMidiEvent e{};
        e.type = kVstMidiType;
        e.byteSize = sizeof(VstMidiEvent);
        e.midiData[0] = static_cast<char>(velocity > 0 ? 0x90 : 0x80);
        e.midiData[1] = static_cast<char>(n);
        e.midiData[2] = static_cast<char>(velocity);
        midi.push_back(e);
    }
    struct
    {
        VstInt32 numEvents;
        VstIntPtr reserved;
        VstEvent* events[16];
    } list{};
    list.numEvents = static_cast<VstInt32>(midi.size());
    for (size_t i = 0; i < midi.size(); ++i)
        list.events[i] = reinterpret_cast<VstEvent*>(&midi[i]);
    d.processEvents(reinterpret_cast<VstEvents*>(&list));
}

std::vector<float> play(const Sound& s)
{
    DovrelTestStore store(s.model > 0.5f ? DovrelModel::modelQX : DovrelModel::model3);
    store.addControllerMap();
    std::string text = "Nom Golden\nSYNTH_MODE " + std::to_string(static_cast<int>(s.model)) + "\n";
    for (const auto& [key, value] : s.keys)
    {
        EXPECT_GE(DovrelParameterKeys::instance().findParameter(key), 0) << key;
        text += std::string(key) + " " + std::to_string(value) + "\n";
    }
    store.addBank(0, "Golden FACTORY\n");
    store.addSubBank(0, 0, "Sounds\n");
    store.addPreset(0, 0, 0, "Golden\n", text);
    auto d = std::make_unique<Dovrel>(&plainHost, store.paths());
    d->setSampleRate(s.sampleRate);

    std::vector<float> out;
    std::vector<float> left(44), right(44);
    float* outputs[] = {left.data(), right.data()};
    auto run = [&](int calls)
    {
        for (int i = 0; i < calls; ++i)
        {
            d->processReplacing(nullptr, outputs, 44);
            out.insert(out.end(), left.begin(), left.end());
            out.insert(out.end(), right.begin(), right.end());
        }
    };
    run(20);
    sendNotes(*d, s.notes, 100);
    run(1500);
    sendNotes(*d, s.notes, 0);
    run(1000);
    return out;
}

const Sound sounds[] = {
    {"Model3Default", 0.0f, {}, 44100.0f, 0xe4dc681feaf3d423ull},
    {"QxDefault", 1.0f, {}, 44100.0f, 0xa0d1f1a396fcb7f3ull},
    {"Model3FilterEnvelope",
     0.0f,
     {{"SAW_OSC1", 1.0f},
      {"CUTOFF_FILTER", 0.45f},
      {"RESONANCE_FILTER", 0.75f},
      {"AMOUNT_ENVELOPPE_FILTER", 0.55f},
      {"DECAY_ENV_FILTER", 0.3f},
      {"SUSTAIN_ENV_FILTER", 0.1f},
      {"RELEASE_ENV_VCA", 0.1f}},
     48000.0f,
     0xe5d4a1813b4c19e3ull},
    {"Model3ChorusPad",
     0.0f,
     {{"SAW_OSC1", 1.0f},
      {"SAW_OSC2", 1.0f},
      {"FINE_TUNE_OSC2", 0.12f},
      {"CUTOFF_FILTER", 0.66f},
      {"ATTACK_ENV_VCA", 0.6f},
      {"RELEASE_ENV_VCA", 0.4f},
      {"ON_CHORUS", 1.0f},
      {"DRY_WET_CHORUS", 0.5f}},
     44100.0f,
     0x79d22a46dd05ae67ull},
    {"QxDelayBlips",
     1.0f,
     {{"SQUARE_OSC1", 1.0f},
      {"SQUARE_OSC2", 1.0f},
      {"COARSE_TUNE_OSC2", 0.9f},
      {"CUTOFF_FILTER", 0.7f},
      {"RESONANCE_FILTER", 0.5f},
      {"ON_DELAY", 1.0f},
      {"DRY_WET_DELAY", 0.45f},
      {"FEEDBACK_LEFT_DELAY", 0.45f},
      {"TIME_LEFT_DELAY", 0.1f},
      {"TIME_RIGHT_DELAY", 0.15f}},
     96000.0f,
     0xd7fc949e2ab9e09bull},
    // The factory pads of both models as a player holds them, 16 voices: a chord of seven
    // notes fills no whole group of voices whose filters run side by side.
    {"Model3StringPadSevenVoices",
     0.0f,
     {{"MODE_JEUX", 1.0f},
      {"NBR_VOICES", 8.0f},
      {"SAW_OSC1", 1.0f},
      {"SAW_OSC2", 1.0f},
      {"FINE_TUNE_OSC2", 0.12f},
      {"CUTOFF_FILTER", 0.66f},
      {"RESONANCE_FILTER", 0.1f},
      {"ATTACK_ENV_VCA", 0.6f},
      {"RELEASE_ENV_VCA", 0.4f},
      {"ON_CHORUS", 1.0f},
      {"DRY_WET_CHORUS", 0.5f}},
     44100.0f,
     0xd1c5d23ff59a3741ull,
     {36, 43, 48, 55, 60, 64, 79}},
    {"QxMorphPadSevenVoices",
     1.0f,
     {{"MODE_JEUX", 1.0f},
      {"NBR_VOICES", 8.0f},
      {"COARSE_TUNE_OSC_TABLE1", 0.75f},
      {"COARSE_TUNE_OSC_TABLE2", 0.75f},
      {"COARSE_TUNE_OSC_TABLE3", 0.75f},
      {"COARSE_TUNE_OSC_TABLE4", 0.75f},
      {"PAD_X", 0.5f},
      {"PAD_Y", 0.5f},
      {"QX_FILTER_CUT", 0.5f},
      {"QX_FILTER_REZ", 0.2f},
      {"TEMPS_POINT1_ENV1", 0.4f},
      {"NIVEAU_POINT1_ENV1", 0.6f},
      {"NIVEAU_POINT2_ENV1", 0.5f},
      {"NIVEAU_POINT3_ENV1", 0.4f},
      {"TEMPS_POINT1_ENV2", 0.35f},
      {"TEMPS_POINT4_ENV2", 0.3f},
      {"ON_CHORUS", 1.0f},
      {"DRY_WET_CHORUS", 0.5f}},
     48000.0f,
     0x207434ab19ea0019ull,
     {36, 43, 48, 55, 60, 64, 79}},
};

class DovrelGoldenRender : public ::testing::TestWithParam<Sound>
{
};
} // namespace

TEST_P(DovrelGoldenRender, RendersTheRecordedSamples)
{
    const Sound& s = GetParam();
    const auto out = play(s);
    ASSERT_TRUE(audio_analysis::allFinite(out));
    EXPECT_GT(audio_analysis::peak(out), 1e-3) << "the sound must be audible to guard anything";
    const uint64_t h = audio_analysis::sampleHash(out);
    std::printf("%s: 0x%016" PRIx64 "ull\n", s.name, h);
    EXPECT_EQ(h, s.hash) << s.name;
}

INSTANTIATE_TEST_SUITE_P(BothModels, DovrelGoldenRender, ::testing::ValuesIn(sounds),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });
} // namespace dovrel
