// Engine E's factory presets played through the player filter, as a host drives it: the
// filter made by createPluginFilter, prepared, a database preset selected, then blocks with
// MIDI. No display and no audio device are involved.
#include "platform/Registry.h"
#include "player/CreatePluginFilter.h"
#include "player/Tonedeck.h"
#include "tests/factory/FactoryTestSupport.h"
#include "tests/support/AudioAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace
{
struct PlayerCase
{
    const char* ids; // database identity of the preset
    int note;
    double sampleRate;
};

void PrintTo(const PlayerCase& c, std::ostream* os)
{
    *os << c.ids << " note " << c.note << " at " << c.sampleRate << " Hz";
}

// Installation with both engine E stores and the player databases, copied from the stage.
class PlayerInstall
{
public:
    PlayerInstall()
    {
        juce::MessageManager::getInstance();
        install = env.makeInstallFolder();
        const auto stage = stagedInstallFolder();
        for (const auto& model : factoryModels)
        {
            const auto folder = install.getChildFile(model.stagedFolder);
            ok = stage.getChildFile(model.stagedFolder).copyDirectoryTo(folder) && ok;
            Registry::writeString(RegistryHive::LocalMachine,
                                  std::string("SOFTWARE\\Velmora\\Wavorium\\") + model.stagedFolder,
                                  "installdir", folder.getFullPathName().toStdString() + "/");
            ok = stage.getChildFile("database")
                     .getChildFile(model.database)
                     .copyFileTo(install.getChildFile("database").getChildFile(model.database)) &&
                 ok;
        }
    }
    bool ok = true;

private:
    ScopedTestEnvironment env;
    juce::File install;
};

struct PlayerRender
{
    std::vector<float> left, right;
    bool selected = false;
};

// A fresh player: select the preset, let the engine switch finish, then hold the note.
PlayerRender playThroughPlayer(const PlayerCase& c, double seconds)
{
    PlayerRender out;
    std::unique_ptr<AudioFilterBase> filter(createPluginFilter());
    auto* player = dynamic_cast<Tonedeck*>(filter.get());
    if (player == nullptr)
        return out;
    constexpr int block = 256;
    filter->prepareToPlay(c.sampleRate, block);
    auto* preset = player->getPresetManager()->getPresetById(c.ids);
    if (preset == nullptr)
        return out;
    player->selectPreset(preset);
    juce::AudioSampleBuffer output(2, block);
    const juce::AudioSampleBuffer noInput;
    const auto processOne = [&](juce::MidiBuffer& midi)
    {
        const juce::ScopedLock lock(filter->getCallbackLock());
        filter->processBlock(noInput, output, false, midi);
    };
    // The switch to the preset's engine completes across blocks and messages.
    for (int i = 0; i < 200 && (player->isSwitchPending() || player->getCurrentPreset() != preset);
         ++i)
    {
        juce::MidiBuffer none;
        processOne(none);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }
    out.selected = !player->isSwitchPending() && player->getCurrentPreset() == preset;
    for (int i = 0; i < 8; ++i)
    {
        juce::MidiBuffer none;
        processOne(none);
    }
    const auto total = static_cast<int>(seconds * c.sampleRate);
    for (int done = 0; done < total; done += block)
    {
        juce::MidiBuffer midi;
        if (done == 0)
            midi.addEvent(juce::MidiMessage::noteOn(1, c.note, static_cast<juce::uint8>(100)), 0);
        processOne(midi);
        out.left.insert(out.left.end(), output.getReadPointer(0), output.getReadPointer(0) + block);
        out.right.insert(out.right.end(), output.getReadPointer(1),
                         output.getReadPointer(1) + block);
    }
    filter->releaseResources();
    return out;
}

uint64_t hashOf(const std::vector<float>& a, const std::vector<float>& b)
{
    uint64_t h = 1469598103934665603ull; // FNV-1a over the sample bits
    for (const auto* v : {&a, &b})
        for (float x : *v)
        {
            uint32_t bits;
            std::memcpy(&bits, &x, sizeof bits);
            for (int i = 0; i < 4; ++i)
            {
                h ^= (bits >> (8 * i)) & 0xFFu;
                h *= 1099511628211ull;
            }
        }
    return h;
}

double pitchOfTail(const PlayerRender& r, double rate)
{
    const size_t n = 8192;
    return audio_analysis::estimatePitchHz(r.left.data() + (r.left.size() - n), n, rate, 40.0,
                                           2000.0);
}

double noteHz(int note)
{
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

class PlayerFactory : public ::testing::TestWithParam<PlayerCase>
{
};
} // namespace

// The same preset and note through two players in a row give the same output bits, and
// the note sounds at the key's interval: an octave up doubles the measured pitch.
TEST_P(PlayerFactory, PresetPlaysStablyAtTheNotesInterval)
{
    const auto c = GetParam();
    PlayerInstall install;
    ASSERT_TRUE(install.ok) << "staged store missing: build wavorium_factory";
    const auto first = playThroughPlayer(c, 1.0);
    ASSERT_TRUE(first.selected);
    ASSERT_TRUE(audio_analysis::allFinite(first.left));
    EXPECT_GT(audio_analysis::rms(first.left), 0.003); // audible, about -50 dBFS
    EXPECT_LT(audio_analysis::peak(first.left), 1.0);
    const auto second = playThroughPlayer(c, 1.0);
    ASSERT_TRUE(second.selected);
    EXPECT_EQ(hashOf(first.left, first.right), hashOf(second.left, second.right));

    auto octave = c;
    octave.note += 12;
    const auto up = playThroughPlayer(octave, 1.0);
    ASSERT_TRUE(up.selected);
    const double low = pitchOfTail(first, c.sampleRate), high = pitchOfTail(up, c.sampleRate);
    ASSERT_GT(low, 0.0);
    EXPECT_LT(std::fabs(audio_analysis::centsBetween(high, 2.0 * low)), 10.0); // within 10 cents
}

// Absolute pitch: the note sounds at its equal-tempered frequency. This also catches a
// pitch-wheel position converted twice, which would leave the centred wheel at full
// downward bend and every note the bend range flat.
TEST_P(PlayerFactory, PresetPlaysTheNotesPitch)
{
    const auto c = GetParam();
    PlayerInstall install;
    ASSERT_TRUE(install.ok);
    const auto r = playThroughPlayer(c, 1.0);
    ASSERT_TRUE(r.selected);
    EXPECT_LT(std::fabs(audio_analysis::centsBetween(pitchOfTail(r, c.sampleRate), noteHz(c.note))),
              10.0); // within 10 cents
}

// Square-Solo (model 3) and Wave-Organ (QX): steady tones whose pitch is easy to measure.
INSTANTIATE_TEST_SUITE_P(EngineE, PlayerFactory,
                         ::testing::Values(PlayerCase{"D3F0_4", 69, 44100.0},
                                           PlayerCase{"D3F0_4", 69, 48000.0},
                                           PlayerCase{"DQXF0_10", 69, 44100.0},
                                           PlayerCase{"DQXF0_10", 69, 48000.0}),
                         [](const ::testing::TestParamInfo<PlayerCase>& param)
                         {
                             return std::string(param.param.ids) + "_" +
                                    std::to_string(static_cast<int>(param.param.sampleRate));
                         });
