// Engine F's engine object through the engine interface, in process.

#include "engines/meridan/plugin/Meridan6Lib.h"
#include "tests/engines/meridan/plugin/PresetTreeSupport.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace meridan;

namespace
{
// Exercises the engine object as a plugin host and the player would: parameters, performance
// settings, voice mode, checks, preset lists, audio and closing. Calls go through the engine
// interface, and some results are compared with the filter behind it. The host callback answers
// the version query with 2400, VST 2.4, and returns 0 to everything else. The fixture's engine
// sees no preset files, while the last test writes its files before making its own engine.
VstIntPtr quietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

// Members are made in order: the test environment first, then the folder, then the engine that
// takes it. Destruction runs the other way, so the engine goes while the environment still stands.
class MeridanEngineObject : public ::testing::Test
{
protected:
    MeridanEngineObject()
        : folder("Meridan-6")
        , engine(std::make_unique<Meridan6Lib>(&quietHost, folder))
    {
    }
    ScopedTestEnvironment env;
    VelmoraFindFolder folder;
    std::unique_ptr<Meridan6Lib> engine;
};
} // namespace

TEST_F(MeridanEngineObject, ParametersAndScaling)
{
    ASSERT_TRUE(engine->isUsable());
    // Valid indices are 0 to 1009. The engine offers all of them, while its filter reports a
    // smaller count of 211.
    EXPECT_EQ(engine->getNumParameters(), 1010);
    EXPECT_EQ(engine->getFilter()->getNumParameters(), 211);
    engine->setParameter(242, 0.9f);
    // The engine divides this index by nine on the way to the filter: 0.9 / 9 = 0.1.
    EXPECT_FLOAT_EQ(engine->getFilter()->getParameter(242), 0.1f);
    // The player reads back the wheel position it wrote, not the ninth the filter holds.
    EXPECT_FLOAT_EQ(engine->getParameter(242), 0.9f);
    engine->setParameter(1009, 0.3f);
    EXPECT_FLOAT_EQ(engine->getParameter(1009), 0.3f);
    // One past the last index: the write has no readable effect and the reading is 0.
    engine->setParameter(1010, 0.3f);
    EXPECT_EQ(engine->getParameter(1010), 0.0f);

    char name[IVelmoraPlugin::kTextBufferSize];
    // Filled with a non-zero byte so that an empty string can come just from the call writing a
    // terminator for the unknown index.
    std::memset(name, 'x', sizeof name);
    engine->getParameterName(5000, name);
    EXPECT_STREQ(name, "");
}

TEST_F(MeridanEngineObject, PerformanceSettings)
{
    // Indexed by type. The ends, 0 and 6, give 0, and type 5 gives -1.
    const int info[] = {0, 6144, 7, 152829, 152829, -1, 0};
    for (int type = 0; type <= 6; ++type)
        EXPECT_EQ(engine->getPerfParamInfo(type), info[type]) << type;

    struct Range
    {
        int type, last;
    };
    // Each setting must return exactly the integer written, over its whole range with both ends
    // included.
    for (const auto& r : {Range{1, 24}, Range{2, 2}, Range{3, 30}})
        for (int p = 0; p <= r.last; ++p)
        {
            engine->setPerfParam(r.type, p);
            EXPECT_EQ(engine->getPerfParam(r.type), p) << "type " << r.type;
        }
    engine->setParameter(238, 1.0f);
    // Parameter 238 at full reads as 25, one above the highest value the loop wrote through the
    // setting itself.
    EXPECT_EQ(engine->getPerfParam(1), 25);
    EXPECT_EQ(engine->getPerfParam(4), 0);

    engine->setPerfParam(5, 1);
    // Writing 1 to type 5 raises all of these parameters, yet the setting then reads -1 and not 1.
    // Writing 0 does read back as 0.
    for (int index : {580, 941, 440, 801, 212, 223, 233})
        EXPECT_EQ(engine->getParameter(index), 1.0f) << index;
    EXPECT_EQ(engine->getPerfParam(5), -1);
    engine->setPerfParam(5, 0);
    EXPECT_EQ(engine->getPerfParam(5), 0);
}

TEST_F(MeridanEngineObject, VoiceModeAndChecks)
{
    int voices = 0;
    bool unison = false;
    engine->setParameter(973, 0.45f);
    engine->setParameter(977, 1.0f);
    EXPECT_TRUE(engine->getVoiceMode(&voices, &unison));
    EXPECT_EQ(voices, 4);
    EXPECT_TRUE(unison);
    engine->setParameter(973, 0.25f);
    engine->setParameter(1009, 1.0f);
    // Parameter 977 is still 1.0 from above, so unison can be off here just because of the two
    // values written since.
    engine->getVoiceMode(&voices, &unison);
    EXPECT_EQ(voices, 32);
    EXPECT_FALSE(unison);

    engine->setParameter(600, 0.5f);
    engine->setParameter(603, 0.3f);
    // A result of 3 leaves the values alone: 600 still holds the 0.5 written to it.
    EXPECT_EQ(engine->checkParameters(), 3);
    EXPECT_FLOAT_EQ(engine->getParameter(600), 0.5f);
    engine->setParameter(600, 0.0f);
    // With 600 at zero the check returns 1 and rewrites both parameters, so this call can change
    // state and is not a mere query.
    EXPECT_EQ(engine->checkParameters(), 1);
    EXPECT_FLOAT_EQ(engine->getParameter(600), 0.7222222f);
    EXPECT_FLOAT_EQ(engine->getParameter(603), 0.75f);
    EXPECT_EQ(engine->checkState(false, false), 0);

    EXPECT_EQ(engine->resetParameters(), 1);
    EXPECT_FLOAT_EQ(engine->getParameter(0), 0.664f);
    EXPECT_FLOAT_EQ(engine->getParameter(92), 0.664f);
    EXPECT_FLOAT_EQ(engine->getParameter(245), 1.0f);
}

TEST_F(MeridanEngineObject, EmptyMultiListAndClose)
{
    // No preset files: the default multi alone, made in memory.
    EXPECT_EQ(engine->getNumPresets(0, 0), 1);
    char text[IVelmoraPlugin::kTextBufferSize];
    engine->getPresetName(text, 0, 0, 0);
    // The third argument picks the text: 0 is the identifier and 1 the name.
    EXPECT_STREQ(text, "Default");
    std::strcpy(text, "keep");
    engine->getPresetName(text, 0, 2, 0);
    // An unknown text kind leaves the buffer untouched, whereas an index past the list, as in the
    // next call, empties it.
    EXPECT_STREQ(text, "keep");
    engine->getPresetName(text, 3, 1, 0);
    EXPECT_STREQ(text, "");
    std::strcpy(text, "keep");
    engine->getBankName(text, 7);
    EXPECT_STREQ(text, "");

    float l[64], r[64];
    float* out[2] = {l, r};
    // Input may be null, as the engine is played by notes and needs just the output buffers.
    engine->processReplacing(nullptr, out, 64);
    engine->dispatcher(effClose, 0, 0, nullptr, 0.0f);
    // After closing, calls must still return without the filter: readings are 0, writes do nothing
    // visible and audio calls come back.
    EXPECT_FALSE(engine->isUsable());
    EXPECT_EQ(engine->getParameter(12), 0.0f);
    engine->setParameter(12, 1.0f);
    engine->processReplacing(nullptr, out, 64);
    EXPECT_EQ(engine->dispatcher(effGetVendorVersion, 0, 0, nullptr, 0.0f), 0);
}

// The multi list from an installation's preset files: all multis in the multi filter
// manager's order (by mode, then name), their banks, upper program types and names, and
// selection by identifier with its two programs.
TEST(MeridanEngineMultis, ListAndSelectFromPresetFiles)
{
    using namespace preset_tests;
    ScopedTestEnvironment env;
    const auto install = env.root().getChildFile("Meridan-6");
    // The install folder and all preset files are in place before the engine is made, so that it
    // finds them when it builds its list.
    ASSERT_TRUE(setInstallFolder(install));
    const auto tree = install.getChildFile("Factory");
    writeProgram(tree.getChildFile("Bass/b.mdp"), "PB", "Sub Bass", {{"Type", "Bass"}});
    writeProgram(tree.getChildFile("Lead/l.mdp"), "PL", "Saw Lead", {{"Type", "Lead"}});
    // Program1 is the upper program and Program2 the lower, each named by identifier. Project
    // supplies the bank.
    writeMulti(tree.getChildFile("Multis/split.mdm"), "MS", "Bass and Lead",
               {{"Mode", "Split"}, {"Program1", "PL"}, {"Program2", "PB"}, {"Project", "Live"}});
    writeMulti(tree.getChildFile("Multis/whole.mdm"), "MW", "Big Bass",
               {{"Mode", "Whole"}, {"Program1", "PB"}, {"Project", "Studio"}});

    const VelmoraFindFolder folder("Meridan-6");
    Meridan6Lib engine(&quietHost, folder);
    ASSERT_TRUE(engine.isUsable());
    ASSERT_EQ(engine.getNumPresets(0, 0), 3);
    struct Row
    {
        const char *id, *name, *bank, *type;
    };
    // Mode outranks name: Big Bass comes first although Bass and Lead sorts before it by name. The
    // type is that of the upper program, so MS shows Lead from PL, and the default multi has
    // neither bank nor type.
    const Row rows[] = {{"MW", "Big Bass", "Studio", "Bass"},
                        {"MS", "Bass and Lead", "Live", "Lead"},
                        {"Default", "Default", "", ""}};
    char text[IVelmoraPlugin::kTextBufferSize];
    for (int i = 0; i < 3; ++i)
    {
        engine.getPresetName(text, i, 0, 0);
        EXPECT_STREQ(text, rows[i].id) << i;
        engine.getPresetName(text, i, 1, 0);
        EXPECT_STREQ(text, rows[i].name) << i;
        engine.getBankName(text, i);
        EXPECT_STREQ(text, rows[i].bank) << i;
        engine.getSubBankName(text, i, 0);
        EXPECT_STREQ(text, rows[i].type) << i;
    }

    engine.selectPresetByName("MS");
    auto* filter = engine.getFilter();
    EXPECT_EQ(filter->getMultiFilter()->getCurrentPreset()->getPresetId(), "MS");
    EXPECT_EQ(filter->getUpperProgramFilter()->getCurrentPreset()->getPresetId(), "PL");
    EXPECT_EQ(filter->getLowerProgramFilter()->getCurrentPreset()->getPresetId(), "PB");
    // An unknown identifier does not keep the current multi MS but selects the default one.
    engine.selectPresetByName("no such multi");
    EXPECT_EQ(filter->getMultiFilter()->getCurrentPreset()->getPresetId(), "Default");
    EXPECT_FALSE(install.getChildFile("Factory").getChildFile("Demo").exists())
        << "the default presets are made in memory";
}
