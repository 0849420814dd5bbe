// Engine E's factory presets played through the player filter, as a host drives it: the
// filter made by createPluginFilter, prepared, a database preset selected, then blocks with
// MIDI. No display and no audio device are involved.
#include "engines/dovrel/plugin/Dovrel.h"
#include "platform/Registry.h"
#include "player/CVelmoraInstrument.h"
#include "player/PlayerDataStream.h"
#include "player/PlayerFiles.h"
#include "player/Tonedeck.h"
#include "plugin_filter/CreatePluginFilter.h"
#include "tests/factory/FactoryTestSupport.h"
#include "tests/support/AudioAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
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
        ok = copyStagedFactoryLibrary(env.makeInstallFolder());
    }
    bool ok = false;

private:
    ScopedTestEnvironment env;
};

// Engine E's voice manager as the hold ends.
struct VoiceState
{
    int voiceCount = 0;   // the synthesis core's voice count
    int listedVoices = 0; // voices in the allocation list of group 0
    int mode = -1;        // group 0's allocation mode
    int voicedNotes = 0;  // held keys that own a voice
    int sounding = 0;     // voices active with their gate open
};

struct PlayerRender
{
    std::vector<float> left, right;
    size_t releaseStart = 0;
    bool selected = false;
    bool engineSeen = false;
    VoiceState voices;
};

// One take: the notes pressed together at the start of the hold, released after it.
struct PlayerTake
{
    std::string ids;
    std::vector<int> notes;
    double sampleRate = 44100.0;
    double heldSeconds = 1.0;
    double releaseSeconds = 0.0;
};

VoiceState voiceStateOf(Tonedeck& player, bool& seen)
{
    VoiceState state;
    auto* proxy = player.getCurrentProxy();
    auto* lib = proxy != nullptr ? dynamic_cast<dovrel::dovrelLib*>(proxy->getEngine()) : nullptr;
    seen = lib != nullptr && lib->getInstance() != nullptr;
    if (!seen)
        return state;
    auto& synth = lib->getInstance()->getSynth();
    auto& pool = synth.voicePool();
    const auto& group = pool.manager().group(0);
    state.voiceCount = synth.getVoiceCount();
    state.listedVoices = group.getVoiceCount();
    state.mode = group.getMode();
    state.voicedNotes = group.getVoicedCount();
    for (int v = 0; v < dovrel::kDovrelVoices; ++v)
        if (pool.voice(v).isActive() && pool.manager().gateLevel(v) > 0.5f)
            ++state.sounding;
    return state;
}

// A fresh player: select the preset, let the engine switch finish, then hold the notes.
PlayerRender playThroughPlayer(const PlayerTake& take)
{
    PlayerRender out;
    // A first start every time: the last player's "plugin.prefs" would name its preset,
    // which then would not need a switch, and a different history gives other bits.
    PlayerFiles::pluginPrefsFile().deleteFile();
    std::unique_ptr<AudioFilterBase> filter(createPluginFilter());
    auto* player = dynamic_cast<Tonedeck*>(filter.get());
    if (player == nullptr)
        return out;
    constexpr int block = 256;
    filter->prepareToPlay(take.sampleRate, block);
    auto* preset = player->getPresetManager()->getPresetById(take.ids);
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
    const auto renderFor = [&](double seconds, bool noteOn, bool noteOff)
    {
        const auto total = static_cast<int>(seconds * take.sampleRate);
        for (int done = 0; done < total; done += block)
        {
            juce::MidiBuffer midi;
            for (const int note : take.notes)
            {
                if (done == 0 && noteOn)
                    midi.addEvent(juce::MidiMessage::noteOn(1, note, static_cast<juce::uint8>(100)),
                                  0);
                else if (done == 0 && noteOff)
                    midi.addEvent(juce::MidiMessage::noteOff(1, note), 0);
            }
            processOne(midi);
            out.left.insert(out.left.end(), output.getReadPointer(0),
                            output.getReadPointer(0) + block);
            out.right.insert(out.right.end(), output.getReadPointer(1),
                             output.getReadPointer(1) + block);
        }
    };
    renderFor(take.heldSeconds, true, false);
    out.releaseStart = out.left.size();
    out.voices = voiceStateOf(*player, out.engineSeen);
    renderFor(take.releaseSeconds, false, true);
    filter->releaseResources();
    return out;
}

PlayerRender playThroughPlayer(const PlayerCase& c, double seconds)
{
    return playThroughPlayer(PlayerTake{c.ids, {c.note}, c.sampleRate, seconds, 0.0});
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
    // The factory's balance holds away from middle C too.
    EXPECT_TRUE(factory_level::withinReference(factoryLevelDbfs(first.left, c.sampleRate)))
        << factoryLevelDbfs(first.left, c.sampleRate) << " dBFS";
    EXPECT_LT(audio_analysis::peak(first.left), 1.0);
    const auto second = playThroughPlayer(c, 1.0);
    ASSERT_TRUE(second.selected);
    EXPECT_EQ(audio_analysis::sampleHash(first.right, audio_analysis::sampleHash(first.left)),
              audio_analysis::sampleHash(second.right, audio_analysis::sampleHash(second.left)));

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

namespace
{
// A started player driven as a host drives it: blocks under the callback lock, with the
// message loop run between them.
class RunningPlayer
{
public:
    static constexpr int block = 256;

    explicit RunningPlayer(double rate)
        : sampleRate(rate)
        , filter(createPluginFilter())
        , player(dynamic_cast<Tonedeck*>(filter.get()))
    {
        filter->prepareToPlay(sampleRate, block);
    }
    ~RunningPlayer() { filter->releaseResources(); }

    Tonedeck& get() { return *player; }

    void process(juce::MidiBuffer& midi)
    {
        const juce::ScopedLock lock(filter->getCallbackLock());
        filter->processBlock(noInput, output, false, midi);
    }

    // Blocks and messages until the preset is current and no selection is under way.
    bool settleOn(const CVPreset* preset)
    {
        for (int i = 0; i < 400; ++i)
        {
            if (player->getCurrentPreset() == preset && !player->isSelectionPending())
                return true;
            juce::MidiBuffer none;
            process(none);
            juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        }
        return false;
    }

    // Quiet blocks, then a held note.
    PlayerRender playNote(int note, double seconds)
    {
        PlayerRender out;
        for (int i = 0; i < 8; ++i)
        {
            juce::MidiBuffer none;
            process(none);
        }
        const auto total = static_cast<int>(seconds * sampleRate);
        for (int done = 0; done < total; done += block)
        {
            juce::MidiBuffer midi;
            if (done == 0)
                midi.addEvent(juce::MidiMessage::noteOn(1, note, static_cast<juce::uint8>(100)), 0);
            process(midi);
            out.left.insert(out.left.end(), output.getReadPointer(0),
                            output.getReadPointer(0) + block);
            out.right.insert(out.right.end(), output.getReadPointer(1),
                             output.getReadPointer(1) + block);
        }
        return out;
    }

private:
    const double sampleRate;
    std::unique_ptr<AudioFilterBase> filter;
    Tonedeck* player;
    juce::AudioSampleBuffer output{2, block};
    const juce::AudioSampleBuffer noInput;
};

// The identifier of the first preset of an engine's database, as the file has it.
juce::String firstPresetIdOf(int32_t engineId)
{
    const auto root = PlayerDataStream::readFile(PlayerFiles::presetDatabaseFile(engineId));
    if (root == nullptr)
        return {};
    for (auto* preset : root->getChildWithTagNameIterator("Preset"))
        if (auto* id = preset->getChildByName("PresetId"))
            return id->getStringAttribute("ids");
    return {};
}

// The pitch of the tail when two windows of it agree (a steady tone), else 0.
double steadyPitchOf(const PlayerRender& r, double rate)
{
    const size_t n = 8192;
    if (r.left.size() < 2 * n)
        return 0.0;
    const double late = pitchOfTail(r, rate);
    const double earlier = audio_analysis::estimatePitchHz(r.left.data() + (r.left.size() - 2 * n),
                                                           n, rate, 40.0, 2000.0);
    if (late <= 0.0 || earlier <= 0.0)
        return 0.0;
    return std::fabs(audio_analysis::centsBetween(late, earlier)) < 5.0 ? late : 0.0;
}
} // namespace

// A first start with fresh preferences and no last preset is not silent: the first preset
// read, engine E model 3's first factory preset (model 3 loads before QX), is selected
// once the player has initialised, and a note played at once sounds.
TEST(PlayerFirstStart, SelectsTheFirstPresetReadAndANoteSounds)
{
    PlayerInstall install;
    ASSERT_TRUE(install.ok) << "staged store missing: build wavorium_factory";
    const auto expected = firstPresetIdOf(5);
    ASSERT_TRUE(expected.isNotEmpty());
    for (const double rate : {44100.0, 48000.0})
    {
        RunningPlayer running(rate);
        auto& player = running.get();
        ASSERT_TRUE(player.isInitialisationComplete());
        ASSERT_NE(player.getCurrentPreset(), nullptr) << rate;
        EXPECT_EQ(juce::String(player.getCurrentPreset()->ids), expected) << rate;
        EXPECT_FALSE(player.isSelectionPending());
        const auto r = running.playNote(60, 1.0);
        ASSERT_TRUE(audio_analysis::allFinite(r.left));
        EXPECT_GT(audio_analysis::rms(r.left), 0.003) << rate; // audible, about -50 dBFS
        EXPECT_LT(audio_analysis::peak(r.left), 1.0) << rate;
    }
}

// Controller 21 (Next Preset) sent through the block processing steps along the browser's
// list, and the note then played sounds at the selected preset's own pitch: that of the
// same preset selected directly in a fresh player. The steps go on until a preset with a
// steady pitch comes (the list's order depends on the presets' names).
TEST(PlayerFirstStart, ControllerTwentyOneStepsToTheNextPresetWhichPlaysAtItsPitch)
{
    PlayerInstall install;
    ASSERT_TRUE(install.ok);
    constexpr double rate = 44100.0;
    constexpr int note = 69;

    RunningPlayer running(rate);
    auto& player = running.get();
    auto* presets = player.getPresetManager();
    ASSERT_NE(player.getCurrentPreset(), nullptr);
    const int start = presets->getPresetIndex(player.getCurrentPreset());
    ASSERT_GE(start, 0);

    double expectedHz = 0.0;
    for (int step = 1; start + step < presets->getNumPresets(); ++step)
    {
        auto* next = presets->getPreset(start + step);
        juce::MidiBuffer press;
        press.addEvent(juce::MidiMessage::controllerEvent(1, 21, 0), 0); // a release first
        press.addEvent(juce::MidiMessage::controllerEvent(1, 21, 127), 1);
        running.process(press);
        ASSERT_TRUE(running.settleOn(next)) << "step " << step << " to " << next->ids;

        PlayerCase reference{next->ids.c_str(), note, rate};
        const auto direct = playThroughPlayer(reference, 1.0);
        ASSERT_TRUE(direct.selected);
        expectedHz = steadyPitchOf(direct, rate);
        if (expectedHz > 0.0)
            break;
    }
    ASSERT_GT(expectedHz, 0.0) << "no preset after the start-up one has a steady pitch";

    const auto r = running.playNote(note, 1.0);
    ASSERT_TRUE(audio_analysis::allFinite(r.left));
    EXPECT_GT(audio_analysis::rms(r.left), 0.003); // audible
    const double measured = pitchOfTail(r, rate);
    ASSERT_GT(measured, 0.0);
    EXPECT_LT(std::fabs(audio_analysis::centsBetween(measured, expectedHz)), 10.0)
        << measured << " Hz against " << expectedHz << " Hz"; // within 10 cents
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

namespace
{
class PlayerFactoryLibrary : public ::testing::TestWithParam<FactoryModel>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(install.ok) << "staged store missing: build wavorium_factory";
        list = readFactoryList(GetParam());
        ASSERT_FALSE(list.presets.empty());
    }

    PlayerTake takeOf(const FactoryPreset& entry, std::vector<int> notes) const
    {
        return PlayerTake{databaseIdOf(GetParam(), entry), std::move(notes), 44100.0,
                          kLevelHoldSeconds, 0.0};
    }

    static double heldLevel(const PlayerRender& r)
    {
        const auto begin = static_cast<size_t>(kLevelWindowStartSeconds * 44100.0);
        return stereoRms(r.left, r.right, begin, r.releaseStart);
    }

    PlayerInstall install;
    FactoryList list;
};

// Keys pressed one more at a time: no two an octave apart, so the partials of the notes do
// not coincide and their powers add.
const std::vector<int> chordKeys = {60, 64, 67, 71, 53, 57, 62, 69};

std::vector<int> firstKeys(size_t n)
{
    return {chordKeys.begin(), chordKeys.begin() + static_cast<std::ptrdiff_t>(n)};
}
} // namespace

// The library is balanced: every preset's middle C, through the player, sits within the
// factory's tolerance of its reference, below full scale, finite and free of denormals.
TEST_P(PlayerFactoryLibrary, EveryPresetHoldsTheReferenceLevel)
{
    for (const auto& entry : list.presets)
    {
        SCOPED_TRACE(entry.name.toStdString());
        const auto r = playThroughPlayer(takeOf(entry, {60}));
        ASSERT_TRUE(r.selected);
        ASSERT_TRUE(audio_analysis::allFinite(r.left) && audio_analysis::allFinite(r.right));
        EXPECT_FALSE(audio_analysis::hasDenormals(r.left) || audio_analysis::hasDenormals(r.right));
        const double db = factoryLevelDbfs(r.left, 44100.0);
        EXPECT_TRUE(factory_level::withinReference(db))
            << db << " dBFS against " << factory_level::kReferenceDbfs;
        EXPECT_LT(std::max(audio_analysis::peak(r.left), audio_analysis::peak(r.right)), 1.0);
    }
}

// Every polyphonic preset plays a chord: with 1, 2, 4 and 8 keys held, engine E has the
// factory's voice count in its allocation list, one voice sounds per key, and the level
// rises with the keys (independent notes add their powers: about +3 dB per doubling).
TEST_P(PlayerFactoryLibrary, PolyphonicPresetsSoundEveryHeldNote)
{
    constexpr double risePerDoublingDb = 1.0; // at least, per doubling of the keys
    constexpr double riseOverEightDb = 6.0;   // at least, eight keys against one
    size_t polyphonic = 0;
    for (const auto& entry : list.presets)
    {
        if (!playsPolyphonic(entry))
            continue;
        ++polyphonic;
        SCOPED_TRACE(entry.name.toStdString());
        double previous = 0.0, single = 0.0;
        for (const size_t keys : {1u, 2u, 4u, 8u})
        {
            SCOPED_TRACE(std::to_string(keys) + " keys");
            const auto r = playThroughPlayer(takeOf(entry, firstKeys(keys)));
            ASSERT_TRUE(r.selected);
            ASSERT_TRUE(r.engineSeen);
            EXPECT_EQ(r.voices.voiceCount, kFactoryPolyphony);
            EXPECT_EQ(r.voices.listedVoices, kFactoryPolyphony);
            EXPECT_EQ(r.voices.voicedNotes, static_cast<int>(keys));
            EXPECT_EQ(r.voices.sounding, static_cast<int>(keys));
            const double db = 20.0 * std::log10(std::max(heldLevel(r), 1.0e-12));
            if (keys == 1)
            {
                single = db;
            }
            else
            {
                EXPECT_GT(db - previous, risePerDoublingDb);
            }
            if (keys == 8)
            {
                EXPECT_GT(db - single, riseOverEightDb);
            }
            previous = db;
        }
    }
    EXPECT_GT(polyphonic, list.presets.size() / 2);
}

// The presets whose text asks for one voice play one: eight keys held, one voice sounds.
TEST_P(PlayerFactoryLibrary, MonoPresetsPlayOneVoice)
{
    for (const auto& entry : list.presets)
    {
        if (playsPolyphonic(entry))
            continue;
        SCOPED_TRACE(entry.name.toStdString());
        const auto r = playThroughPlayer(takeOf(entry, firstKeys(8)));
        ASSERT_TRUE(r.selected);
        ASSERT_TRUE(r.engineSeen);
        EXPECT_EQ(r.voices.listedVoices, 1);
        EXPECT_EQ(r.voices.sounding, 1);
        EXPECT_GE(r.voices.mode, dovrel::DovrelVoiceGroup::kModeLowNote);
    }
}

INSTANTIATE_TEST_SUITE_P(BothModels, PlayerFactoryLibrary, ::testing::ValuesIn(factoryModels),
                         [](const ::testing::TestParamInfo<FactoryModel>& param)
                         { return std::string(param.param.stagedFolder); });
