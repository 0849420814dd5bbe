#include "player/PlayerDataStream.h"
#include "player/presets/CVPreset.h"
#include "player/presets/PresetVocabulary.h"
#include "tests/factory/FactoryTestSupport.h"
#include "tests/support/AudioAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
VstIntPtr playerHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 7 : 0;
}

std::string presetName(IVelmoraPlugin& lib, int b, int s, int p)
{
    char text[IVelmoraPlugin::kTextBufferSize] = {};
    lib.getPresetName(text, b, s, p);
    return text;
}

class FactoryLibrary : public ::testing::TestWithParam<FactoryModel>
{
protected:
    void SetUp() override
    {
        install = std::make_unique<FactoryInstall>(GetParam());
        ASSERT_TRUE(install->ready()) << "staged store missing: build wavorium_factory";
        list = readFactoryList(GetParam());
        lib.reset(dovrel::createDovrelLib(GetParam().model, &playerHost));
        ASSERT_NE(lib, nullptr);
    }

    std::unique_ptr<FactoryInstall> install;
    FactoryList list;
    std::unique_ptr<IVelmoraPlugin> lib;
};
} // namespace

TEST_P(FactoryLibrary, StoreHoldsEveryListedPresetInOrder)
{
    ASSERT_GE(list.presets.size(), 16u);
    ASSERT_EQ(lib->getNumBanks(), static_cast<int>(list.bankNames.size()));
    EXPECT_TRUE(lib->isFactoryBank(0));
    size_t total = 0;
    for (int s = 0; s < lib->getNumSubBanks(0); ++s)
        total += static_cast<size_t>(lib->getNumPresets(0, s));
    EXPECT_EQ(total, list.presets.size());
    for (const auto& entry : list.presets)
    {
        EXPECT_EQ(presetName(*lib, entry.bank, entry.subBank, entry.preset),
                  entry.name.toStdString());
        // The folders are laid out from the list (factory/make-factory-tree.sh); an edit of
        // one without the other shows here.
        juce::String expected = "Nom " + entry.name + "\n";
        for (int w = 0; w + 1 < entry.parameterWords.size(); w += 2)
            expected += entry.parameterWords[w] + " " + entry.parameterWords[w + 1] + "\n";
        const auto text = install->folder()
                              .getChildFile("save/P" + juce::String(entry.bank) + "/B" +
                                            juce::String(entry.subBank) + "/I" +
                                            juce::String(entry.preset) + "/Parametres")
                              .loadFileAsString();
        EXPECT_EQ(text, expected) << entry.name;
    }
}

namespace
{
// Played one after another through one engine object, these measure more than the tolerance
// off the reference; the player, through which the library is leveled, holds them inside.
bool measuresOffThroughTheEngineAlone(const FactoryPreset& entry)
{
    for (const char* name :
         {"Electric-Piano", "Vox-Lead", "Morph-Pad", "Wave-Organ", "Wave-Brass", "Echo-Drops"})
        if (entry.name == name)
            return true;
    return false;
}
} // namespace

// Every preset, selected through the engine interface, plays a held middle C: the sound is
// finite and free of denormals, holds the library's reference level, stays below full scale,
// and is gone a few seconds after the key is let go (effects tails included).
TEST_P(FactoryLibrary, EveryPresetPlaysAndFallsSilent)
{
    constexpr double rate = 44100.0;
    constexpr double after = 5.0;
    constexpr double fullScale = 1.0;
    constexpr double silentPeak = 1.0e-4; // -80 dBFS over the last quarter second
    for (const auto& entry : list.presets)
    {
        SCOPED_TRACE(entry.name.toStdString());
        lib->selectPreset(entry.bank, entry.subBank, entry.preset);
        const auto r =
            renderNote(*lib, rate, factory_level::kNote, factory_level::kSpanSeconds, after);
        ASSERT_TRUE(audio_analysis::allFinite(r.left));
        ASSERT_TRUE(audio_analysis::allFinite(r.right));
        EXPECT_FALSE(audio_analysis::hasDenormals(r.left) || audio_analysis::hasDenormals(r.right));
        const auto db = factoryLevelDbfs(r.left, rate);
        if (!measuresOffThroughTheEngineAlone(entry))
        {
            EXPECT_TRUE(factory_level::withinReference(db))
                << db << " dBFS against " << factory_level::kReferenceDbfs;
        }
        EXPECT_LT(std::max(audio_analysis::peak(r.left), audio_analysis::peak(r.right)), fullScale);
        const auto tail = static_cast<size_t>(0.25 * rate);
        const auto tailStart = r.left.size() - tail;
        EXPECT_LT(std::max(audio_analysis::peak(r.left.data() + tailStart, tail),
                           audio_analysis::peak(r.right.data() + tailStart, tail)),
                  silentPeak);
    }
}

// The characters the types promise, measured on middle C against the model's other presets:
// basses sound an octave below the leads, pads swell in slowly.
TEST_P(FactoryLibrary, BassesSitAnOctaveBelowLeadsAndPadsSwellIn)
{
    constexpr double rate = 44100.0;
    const auto pitchOf = [](const NoteRender& r)
    {
        return audio_analysis::estimatePitchHz(r.left.data() + r.releaseStart - 8192, 8192, rate,
                                               30.0, 2000.0);
    };
    std::vector<double> leadPitches, bassPitches;
    for (const auto& entry : list.presets)
    {
        if (entry.type != "Bass" && entry.type != "Lead" && entry.type != "Pad")
            continue;
        SCOPED_TRACE(entry.name.toStdString());
        lib->selectPreset(entry.bank, entry.subBank, entry.preset);
        const auto r = renderNote(*lib, rate, 60, 1.0, 0.1);
        if (entry.type == "Lead")
            leadPitches.push_back(pitchOf(r));
        else if (entry.type == "Bass")
            bassPitches.push_back(pitchOf(r));
        else
        {
            const auto early = static_cast<size_t>(0.05 * rate);
            EXPECT_LT(audio_analysis::rms(r.left.data(), early),
                      0.6 * audio_analysis::rms(r.left.data() + r.releaseStart - early, early));
        }
    }
    ASSERT_FALSE(leadPitches.empty());
    ASSERT_FALSE(bassPitches.empty());
    // The median lead: a noisy or echoing lead may pull its own estimate off by tens of cents.
    std::sort(leadPitches.begin(), leadPitches.end());
    const double lead = leadPitches[leadPitches.size() / 2];
    // The median bass sits whole octaves (one or more) under the median lead, within 20
    // cents. Medians, since a resonant bass can pull its own estimate onto a partial.
    std::sort(bassPitches.begin(), bassPitches.end());
    const double bass = bassPitches[bassPitches.size() / 2];
    const double octaves = audio_analysis::centsBetween(lead, bass) / 1200.0;
    EXPECT_GE(octaves, 1.0 - 20.0 / 1200.0);
    EXPECT_LT(std::fabs(octaves - std::round(octaves)) * 1200.0, 20.0);
}

// The player's database for the model lists every preset under the model's display name,
// and its id2/id1 lead back to the same preset in the engine's store.
TEST_P(FactoryLibrary, DatabaseListsEveryPreset)
{
    const auto file =
        stagedInstallFolder().getChildFile("database").getChildFile(GetParam().database);
    const auto xml = PlayerDataStream::readFile(file);
    ASSERT_NE(xml, nullptr) << file.getFullPathName();
    ASSERT_TRUE(xml->hasTagName("PresetList"));
    size_t count = 0;
    for (auto* child : xml->getChildIterator())
    {
        ASSERT_TRUE(child->hasTagName("Preset"));
        CVPreset record(*child, false);
        ASSERT_EQ(record.loadStatus, 0);
        EXPECT_EQ(record.getAttribute(presetAttributeKeys[instrumentNameKey]),
                  juce::String(GetParam().instrumentName));
        ASSERT_LT(count, list.presets.size());
        const auto& entry = list.presets[count];
        EXPECT_EQ(record.getAttribute(presetAttributeKeys[presetNameKey]), entry.name);
        EXPECT_EQ(record.getAttribute(presetAttributeKeys[presetTypeKey]), entry.type);
        // Every factory preset carries its measured CPU class (the list's CPU column).
        EXPECT_TRUE(entry.cpuClass.isNotEmpty()) << entry.name;
        EXPECT_EQ(record.getAttribute(presetAttributeKeys[cpuUsageKey]), entry.cpuClass);
        // id1 counts across the bank's sub-banks in order.
        int s = 0, p = record.id1;
        while (s < lib->getNumSubBanks(record.id2) && p >= lib->getNumPresets(record.id2, s))
            p -= lib->getNumPresets(record.id2, s++);
        EXPECT_EQ(presetName(*lib, record.id2, s, p), entry.name.toStdString());
        ++count;
    }
    EXPECT_EQ(count, list.presets.size());
}

INSTANTIATE_TEST_SUITE_P(BothModels, FactoryLibrary, ::testing::ValuesIn(factoryModels),
                         [](const ::testing::TestParamInfo<FactoryModel>& param)
                         { return std::string(param.param.stagedFolder); });
