// Engine B's factory library from its source (factory/brex2): the list is well formed and
// varied, every preset's text names only keys and sources engine B knows and loads, and the
// preset whose name sorts first is the plain 16-voice stereo sound the checks rely on.
// How each preset sounds is measured in BrexSoundTest, over the real core.

#include "engine_framework/BankTree.h"
#include "engines/brex/plugin/BrexConversions.h"
#include "engines/brex/plugin/BrexParameterTable.h"
#include "factory/FactoryList.h"
#include "tests/engines/brex/plugin/BrexPluginFixture.h"

#include <algorithm>
#include <set>

namespace brex_test
{
namespace
{
class BrexFactoryTest : public BrexPluginTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(factorySource().getChildFile("save").copyDirectoryTo(store.file("save")));
        juce::String error;
        ASSERT_TRUE(list.read(factorySource().getChildFile("presets.txt"), error))
            << error.toStdString();
    }
    FactoryList list;
};
} // namespace

TEST_F(BrexFactoryTest, TheListIsLargeAndVaried)
{
    EXPECT_GE(list.presets.size(), 16u);
    std::set<juce::String> types;
    for (const auto& p : list.presets)
        types.insert(p.type);
    EXPECT_GE(types.size(), 8u);
}

TEST_F(BrexFactoryTest, EveryTextNamesKnownKeysAndSourcesAndLoads)
{
    for (const auto& preset : list.presets)
    {
        SCOPED_TRACE(preset.name.toStdString());
        const auto& words = preset.parameterWords;
        ASSERT_EQ(words.size() % 2, 0);
        for (int i = 0; i < words.size(); i += 2)
        {
            const auto key = words[i].toStdString();
            const int32_t index = brex::BrexParameterTable::indexOfKey(key.c_str());
            ASSERT_GE(index, 0) << key;
            if (brex::BrexParameterTable::isCord(index))
                EXPECT_TRUE(words[i + 1] == "None" ||
                            brex::BrexConversions::patchSourceOfName(words[i + 1].toRawUTF8()) >= 0)
                    << key << " " << words[i + 1];
            else
                EXPECT_TRUE(words[i + 1].containsOnly("0123456789.-")) << key;
        }
    }
    auto engine = makeInstance();
    for (const auto& preset : list.presets)
    {
        SCOPED_TRACE(preset.name.toStdString());
        EXPECT_EQ(engine->selectPreset(preset.bank, preset.subBank, preset.preset), 0);
        EXPECT_EQ(engine->getBankTree()->getPresetName(preset.bank, preset.subBank, preset.preset),
                  preset.name.toStdString());
    }
}

TEST_F(BrexFactoryTest, TheFirstPresetByNameIsAPlainSixteenVoiceStereoSound)
{
    const auto first = std::min_element(list.presets.begin(), list.presets.end(),
                                        [](const FactoryPreset& a, const FactoryPreset& b)
                                        { return a.name.compare(b.name) < 0; });
    auto engine = makeInstance();
    ASSERT_EQ(engine->selectPreset(first->bank, first->subBank, first->preset), 0);
    brex::bxmLib lib(nullptr, std::make_unique<RecordingCore>(log));
    lib.getInstance()->selectPreset(first->bank, first->subBank, first->preset);
    int voices = 0;
    bool unison = true;
    ASSERT_TRUE(lib.getVoiceMode(&voices, &unison));
    EXPECT_EQ(voices, 16);
    EXPECT_FALSE(unison);
    const auto& v = engine->getProgramRecord().values;
    EXPECT_EQ(v[762], 0.0f); // no unison detune
    for (const int tune : {157, 181})
        EXPECT_EQ(v[tune], 0.5f); // oscillators 1 and 2 in tune
    const float range1 = v[159], range2 = v[183];
    EXPECT_TRUE(range1 == range2 || std::fabs(range2 - range1) > 0.1f); // unison or octaves
    for (int k = 0; k < 9; ++k)
        for (int input = 0; input < 7; ++input)
            EXPECT_EQ(v[170 + 24 * k + input], -1.0f)
                << "oscillator " << k + 1;       // no FM: no vibrato
    EXPECT_TRUE(v[437] < 0.5f || v[417] < 0.5f); // chorus or delay on VCA 1
    EXPECT_NE(v[377], v[378]);                   // the two VCAs stand apart: a stereo sound
}

} // namespace brex_test
