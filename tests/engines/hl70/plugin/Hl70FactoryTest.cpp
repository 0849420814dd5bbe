// Engine C's factory library from its source (factory/hl70), played through the plug-in
// and the real core: the list is varied, every key is one engine C knows, the store layout
// loads, every preset's note sounds below full scale and falls silent after its release, and
// the first preset listed, a pad, plays 16 notes in tune.

#include "engine_framework/BankTree.h"
#include "engines/hl70/plugin/Hl70ParameterTable.h"
#include "factory/FactoryLevel.h"
#include "factory/FactoryList.h"
#include "tests/engines/hl70/plugin/Hl70PluginFixture.h"
#include "tests/support/AudioAnalysis.h"
#include "tests/support/VstEventList.h"

#include <set>

namespace hl70_test
{
namespace
{
// The tests read the factory source in place and only copy out of it; its root comes from a macro
// that has to be defined when this is compiled.
juce::File factorySource()
{
    return juce::File(WAVORIUM_FACTORY_SOURCE_DIR).getChildFile("hl70");
}

struct Played
{
    std::vector<float> held;
    std::vector<float> released;
};

// Each test gets its own store and a freshly read list. An engine has to be built inside the test
// body, after SetUp has filled the store.
class Hl70FactoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both steps are ASSERTs because a failed copy or an unreadable list would leave nothing
        // worth checking; a fatal failure in SetUp makes GoogleTest skip the test body.
        ASSERT_TRUE(factorySource().getChildFile("save").copyDirectoryTo(store.file("save")));
        juce::String error;
        ASSERT_TRUE(list.read(factorySource().getChildFile("presets.txt"), error))
            << error.toStdString();
    }

    // Sends the notes together in one processEvents call. Each goes out with status 0x90, so a
    // pair with velocity 0 is a note-off by the MIDI rule; that is how the tests release notes.
    static void events(hl70::Hl70& engine, const std::vector<std::pair<int, int>>& notes)
    {
        VstEventList list;
        for (const auto& [note, velocity] : notes)
            list.add(0x90, note, velocity);
        engine.processEvents(list.get());
    }

    // Returns the left channel and drops the right. Each call carries on from the engine's present
    // state, so a held note or a tail runs on from one render into the next.
    static std::vector<float> render(hl70::Hl70& engine, int frames)
    {
        std::vector<float> left(static_cast<size_t>(frames)), right(left.size());
        // Whole blocks of 512, then the rest: 22050 frames make 43 blocks (22016 frames) and a
        // last one of 34, so the outputs stay inside the vectors.
        for (int done = 0; done < frames; done += 512)
        {
            float* outputs[2] = {left.data() + done, right.data() + done};
            engine.processReplacing(nullptr, outputs, std::min(512, frames - done));
        }
        return left;
    }

    Hl70Store store;
    FactoryList list;
};
} // namespace

TEST_F(Hl70FactoryTest, TheListIsVariedAndNamesKnownKeys)
{
    EXPECT_GE(list.presets.size(), 16u);
    std::set<juce::String> types;
    for (const auto& p : list.presets)
        types.insert(p.type);
    EXPECT_GE(types.size(), 8u);
    for (const auto& preset : list.presets)
    {
        const auto& words = preset.parameterWords;
        // False up to PATCH1 and true from there on. It never goes back, so a global key after the
        // marker fails just as a patch key before it does.
        bool patch = false;
        // Words come in pairs of key and value. PATCH1 takes up a pair as well, which keeps the
        // step of 2 on the keys.
        for (int i = 0; i < words.size(); i += 2)
        {
            if (words[i] == "PATCH1")
            {
                patch = true;
                continue;
            }
            int index = -1;
            hl70::hl70KeyToIndex(0, words[i].toRawUTF8(), index);
            EXPECT_GE(index, 0) << preset.name << " " << words[i];
            // Indices 495 and 1000 count as patch keys, 496, 999 and 1352 as global ones. An index
            // still at -1 counts as global here and has already failed the check above.
            const bool patchKey = index >= 0 && (index < 496 || (index >= 1000 && index < 1352));
            EXPECT_EQ(patchKey, patch) << preset.name << " " << words[i];
        }
    }
}

// The store folders are laid out from the list and the common entries
// (factory/make-hl70-tree.sh); an edit of one without the other shows here.
TEST_F(Hl70FactoryTest, TheStoreFoldersHoldWhatTheListSays)
{
    juce::StringArray commonLines;
    factorySource().getChildFile("common.txt").readLines(commonLines);
    juce::StringArray common[2]; // globals, patch
    // A line's first word picks the array and is cut off with its space. Several lines of one kind
    // add up in file order; lines with neither prefix are passed over.
    for (const auto& line : commonLines)
        for (int part = 0; part < 2; ++part)
            if (line.startsWith(part == 0 ? "globals " : "patch "))
                common[part].addTokens(line.fromFirstOccurrenceOf(" ", false, false), " ", "");
    ASSERT_FALSE(common[0].isEmpty());
    ASSERT_FALSE(common[1].isEmpty());
    // Turns a range of words into one line per key and value: the four words a 1 b 2 give the
    // lines "a 1" and "b 2". The end is exclusive, and a last word without a partner is left out.
    const auto pairs = [](const juce::StringArray& words, int from, int to)
    {
        juce::String text;
        for (int w = from; w + 1 < to; w += 2)
            text += words[w] + " " + words[w + 1] + "\n";
        return text;
    };
    for (const auto& entry : list.presets)
    {
        SCOPED_TRACE(entry.name.toStdString());
        const auto& words = entry.parameterWords;
        const int patch = words.indexOf("PATCH1");
        ASSERT_GE(patch, 0);
        const auto folder = factorySource().getChildFile("save/P" + juce::String(entry.bank) +
                                                         "/B" + juce::String(entry.subBank) + "/I" +
                                                         juce::String(entry.preset));
        EXPECT_EQ(folder.getChildFile("NomInstrument").loadFileAsString(), entry.name + "\n");
        // Whole texts are compared, so order counts: the name, the common globals, then the
        // preset's own pairs before PATCH1.
        EXPECT_EQ(folder.getChildFile("Parametres").loadFileAsString(),
                  "Nom " + entry.name + "\n" + pairs(common[0], 0, common[0].size()) +
                      pairs(words, 0, patch));
        // The preset's part starts at patch + 2, past PATCH1 and the word paired with it.
        EXPECT_EQ(folder.getChildFile("Patch1").loadFileAsString(),
                  pairs(common[1], 0, common[1].size()) + pairs(words, patch + 2, words.size()));
    }
}

TEST_F(Hl70FactoryTest, EveryPresetSoundsAndFallsSilent)
{
    hl70::Hl70 engine(nullptr);
    int index = 0;
    // The index runs on across the sub-banks of bank 0, so its end value is the number of presets
    // in the tree, checked against the list after the loops.
    for (int s = 0; s < engine.getBankTree()->getSubBankCount(0); ++s)
        for (int p = 0; p < engine.getBankTree()->getPresetCount(0, s); ++p, ++index)
        {
            const std::string name = engine.getBankTree()->getPresetName(0, s, p);
            SCOPED_TRACE(name);
            ASSERT_EQ(engine.selectPreset(0, s, p), 0);
            events(engine, {{factory_level::kNote, factory_level::kVelocity}});
            const auto held =
                render(engine, static_cast<int>(factory_level::kSpanSeconds * 44100.0));
            // Velocity 0 releases the note, so the number has to be that of the note started
            // above.
            events(engine, {{60, 0}});
            // The release and the echo tails of the leveled sounds: six seconds.
            const auto released = render(engine, 6 * 44100);
            EXPECT_TRUE(audio_analysis::allFinite(held));
            EXPECT_TRUE(audio_analysis::allFinite(released));
            // The factory's one measure on an engine of its own (what the last preset left in
            // a shared one would count), against its reference.
            hl70::Hl70 fresh(nullptr);
            ASSERT_EQ(fresh.selectPreset(0, s, p), 0);
            events(fresh, {{factory_level::kNote, factory_level::kVelocity}});
            const auto take =
                render(fresh, static_cast<int>(factory_level::kSpanSeconds * 44100.0));
            const double db = factory_level::loudestWindowDbfs(take.data(), take.size(), 44100.0);
            EXPECT_TRUE(factory_level::withinReference(db)) << db << " dBFS";
            EXPECT_LT(audio_analysis::peak(held), 1.0);
            // The last 4096 frames, about 93 ms of the six seconds, must stay below 1e-4, which is
            // -80 dB against full scale.
            EXPECT_LT(audio_analysis::peak(released.data() + released.size() - 4096, 4096), 1e-4);
        }
    EXPECT_EQ(index, static_cast<int>(list.presets.size()));
}

TEST_F(Hl70FactoryTest, TheFirstPresetPlaysSixteenNotesInTune)
{
    auto own = std::make_unique<hl70::Hl70OwnCore>();
    // Taken before std::move empties the pointer. The core object itself stays where it is, so the
    // reference can still look into the slots once the engine owns it.
    hl70::hl70Core& core = own->get();
    hl70::Hl70 engine(nullptr, std::move(own));
    ASSERT_EQ(engine.selectPreset(0, 0, 0), 0);
    EXPECT_EQ(std::string(engine.getProgramRecord().path()),
              "Factory/Pads/" + list.presets.front().name.toStdString());
    EXPECT_EQ(list.presets.front().type, "Pad");
    events(engine, {{69, 100}});
    const auto one = render(engine, 44100);
    // The first half second is left out so that the attack does not disturb the estimate. Note 69
    // is 440 Hz, and 5 cents allow about 1.27 Hz either way.
    const double hz = audio_analysis::estimatePitchHz(one.data() + 22050, 22050, 44100.0);
    EXPECT_LT(std::abs(audio_analysis::centsBetween(hz, 440.0)), 5.0) << hz;

    std::vector<std::pair<int, int>> chord;
    // Sixteen different notes in whole tones, 48, 50 and so on up to 78; all are even, so none
    // repeats the 69 played before.
    for (int n = 0; n < 16; ++n)
        chord.push_back({48 + 2 * n, 90});
    events(engine, {{69, 0}});
    // Four seconds for note 69 to die away, so that its slot is not counted with the chord's; the
    // samples are not needed.
    render(engine, 4 * 44100);
    events(engine, chord);
    const auto all = render(engine, 22050);
    int sounding = 0;
    // A slot counts as sounding when its note is 0 or higher.
    for (int slot = 0; slot < hl70::hl70Core::kSlots; ++slot)
        sounding += core.slotNote(slot) >= 0 ? 1 : 0;
    EXPECT_EQ(sounding, 16);
    EXPECT_TRUE(audio_analysis::allFinite(all));
    EXPECT_LE(audio_analysis::peak(all), 1.0);
}

} // namespace hl70_test
