/*
 * Drives the engine through IVelmoraPlugin, the interface a player sees, for both models. The
 * fixture fills a private store with two banks and then lets createDovrelLib build the plugin,
 * which gets only the model and a host callback and so has to find the files through the model's
 * registry key. The tests pin return codes, texts and parameter values that callers may rely on,
 * including the answers for indices that do not exist. Two further tests leave the fixture aside
 * and check a missing installation and the paths of each model.
 */
#include "engine_framework/CWinFileIO.h"
#include "engines/dovrel/plugin/Dovrel.h"
#include "engines/dovrel/plugin/dovrelLib.h"
#include "tests/engines/dovrel/plugin/DovrelTestStore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace dovrel
{

namespace
{
// Answers the version request with 7 and everything else with 0, so no host time or tempo is
// available to the engine.
VstIntPtr playerHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 7 : 0;
}

class LibInterface : public ::testing::TestWithParam<DovrelModel>
{
protected:
    // The store is complete before the library is created, because the bank tree is expected to be
    // there from the start. The presets carry different cutoffs (0.1, 0.2, 0.3) so that a test can
    // tell from parameter 17 which one was loaded.
    void SetUp() override
    {
        store = std::make_unique<DovrelTestStore>(GetParam());
        store->addControllerMap();
        store->addBank(0, "Classics FACTORY\n");
        store->addSubBank(0, 0, "Leads\n");
        store->addPreset(0, 0, 0, "Solo\n", "CUTOFF_FILTER 0.1\nMODE_JEUX 0\n");
        store->addPreset(0, 0, 1, "Sync\n", "CUTOFF_FILTER 0.2\n");
        store->addBank(1, "Mine\n");
        store->addSubBank(1, 0, "Pads\n");
        store->addPreset(1, 0, 0, "Warm\n", "CUTOFF_FILTER 0.3\n");
        lib.reset(createDovrelLib(GetParam(), &playerHost));
        ASSERT_NE(lib, nullptr);
    }

    std::string text(void (*get)(IVelmoraPlugin&, char*))
    {
        char buffer[IVelmoraPlugin::kTextBufferSize] = {};
        get(*lib, buffer);
        return buffer;
    }

    // Declared before `lib`, so the plugin is destroyed while its files and registry key still
    // exist.
    std::unique_ptr<DovrelTestStore> store;
    std::unique_ptr<IVelmoraPlugin> lib;
};
} // namespace

TEST_P(LibInterface, CountsAndIdentity)
{
    // The reported count is not the limit of the index: other tests here read and write parameters
    // 156, 191 and 201 through the same interface.
    EXPECT_EQ(lib->getNumParameters(), 156);
    char buffer[IVelmoraPlugin::kTextBufferSize] = {};
    EXPECT_EQ(lib->dispatcher(effGetVendorString, 0, 0, buffer, 0.0f), 1);
    EXPECT_STREQ(buffer, "Velmora");
    EXPECT_EQ(lib->dispatcher(effGetProductString, 0, 0, buffer, 0.0f), 1);
    EXPECT_STREQ(buffer, "Dovrel");
    EXPECT_EQ(lib->dispatcher(effGetVendorVersion, 0, 0, nullptr, 0.0f), 1210);
    char canDo[] = "receiveVstMidiEvent";
    EXPECT_EQ(lib->dispatcher(effCanDo, 0, 0, canDo, 0.0f), 1);
    // One letter short of the supported name: a prefix must not count as a match.
    char cannot[] = "receiveVstMidiEven";
    EXPECT_EQ(lib->dispatcher(effCanDo, 0, 0, cannot, 0.0f), -1);
    VstPinProperties pin{};
    // Output pins are counted from 0 but labelled from 1, so pin 1 is "Dovrel 2" and pin 2, past
    // the stereo pair, is refused.
    EXPECT_EQ(lib->dispatcher(effGetOutputProperties, 1, 0, &pin, 0.0f), 1);
    EXPECT_STREQ(pin.label, "Dovrel 2");
    EXPECT_NE(pin.flags & kVstPinIsStereo, 0);
    EXPECT_EQ(lib->dispatcher(effGetOutputProperties, 2, 0, &pin, 0.0f), 0);
    EXPECT_EQ(lib->isParameterOffered(0), 1);
    lib->getParameterName(17, buffer);
    EXPECT_LE(std::string(buffer).size(), 9u);
}

TEST_P(LibInterface, PerformanceDescriptions)
{
    struct Case
    {
        int type;
        int description;
    };
    // A description of 0 does not mean that a type is ignored: type 3 has one and still sets the
    // voices in the next test, while 0 and 6 give the same answer.
    for (const Case c :
         {Case{1, 3073}, Case{2, 6}, Case{3, 0}, Case{4, 0}, Case{5, -1}, Case{0, 0}, Case{6, 0}})
        EXPECT_EQ(lib->getPerfParamInfo(c.type), c.description) << c.type;
}

TEST_P(LibInterface, PerformanceSettings)
{
    // The setting runs over 11 steps, so 11 becomes 1.0. Zero is stored as a quarter step, 0.25 /
    // 11 or about 0.0227, and must still read back as 0.
    lib->setPerfParam(1, 11);
    EXPECT_EQ(lib->getParameter(144), 1.0f);
    EXPECT_EQ(lib->getPerfParam(1), 11);
    lib->setPerfParam(1, 0);
    EXPECT_FLOAT_EQ(lib->getParameter(144), 0.25f / 11.0f);
    EXPECT_EQ(lib->getPerfParam(1), 0);

    int voices = 0;
    bool unison = false;
    // Type 2 is inverted against unison: 0 turns it on and 1 turns it off.
    lib->setPerfParam(2, 0);
    EXPECT_EQ(lib->getPerfParam(2), 0);
    EXPECT_TRUE(lib->getVoiceMode(&voices, &unison));
    EXPECT_TRUE(unison);
    lib->setPerfParam(2, 1);
    EXPECT_EQ(lib->getPerfParam(2), 1);
    EXPECT_FALSE(lib->getVoiceMode(&voices, &unison));

    struct VoiceCase
    {
        int value;
        int voices;
    };
    // The value is a position in a list of voice counts, not the count: 3 means 4 voices and 8
    // means 16. Reading the setting returns the position.
    for (const VoiceCase c : {VoiceCase{8, 16}, VoiceCase{9, 32}, VoiceCase{0, 1}, VoiceCase{3, 4}})
    {
        lib->setPerfParam(3, c.value);
        lib->getVoiceMode(&voices, &unison);
        EXPECT_EQ(voices, c.voices) << c.value;
        EXPECT_EQ(lib->getPerfParam(3), c.value);
    }

    // One setting drives three parameters together. It acts as a switch: 7 reads back as -1, not
    // as 7.
    lib->setPerfParam(5, 7);
    EXPECT_EQ(lib->getParameter(134), 1.0f);
    EXPECT_EQ(lib->getParameter(120), 1.0f);
    EXPECT_EQ(lib->getParameter(121), 1.0f);
    EXPECT_EQ(lib->getPerfParam(5), -1);
    lib->setPerfParam(5, 0);
    EXPECT_EQ(lib->getPerfParam(5), 0);
    EXPECT_EQ(lib->getPerfParam(4), 0);
    lib->setPerfParam(9, 3); // ignored
    EXPECT_EQ(lib->getPerfParam(9), 0);
}

TEST_P(LibInterface, BankQueries)
{
    EXPECT_EQ(lib->getNumBanks(), 2);
    EXPECT_EQ(lib->getNumSubBanks(0), 1);
    // The two misses answer differently: an unknown bank has 0 sub-banks, while an unknown
    // sub-bank has -1 presets.
    EXPECT_EQ(lib->getNumSubBanks(9), 0);
    EXPECT_EQ(lib->getNumPresets(0, 0), 2);
    EXPECT_EQ(lib->getNumPresets(0, 5), -1);
    // Indices at or past the bank count also answer true, so a caller cannot use this to find out
    // whether a bank exists.
    EXPECT_TRUE(lib->isFactoryBank(0));
    EXPECT_FALSE(lib->isFactoryBank(1));
    EXPECT_TRUE(lib->isFactoryBank(2)); // the bank count
    EXPECT_TRUE(lib->isFactoryBank(7)); // missing

    char buffer[IVelmoraPlugin::kTextBufferSize] = {};
    // The index equal to the bank count names the "All" entry; only those beyond it are errors.
    lib->getBankName(buffer, 2);
    EXPECT_STREQ(buffer, "All");
    lib->getBankName(buffer, 3);
    EXPECT_STREQ(buffer, "Error");
    lib->getBankName(buffer, 1);
    EXPECT_STREQ(buffer, "Mine");
    lib->getSubBankName(buffer, 1, 0);
    EXPECT_STREQ(buffer, "Pads");
    lib->getSubBankName(buffer, 1, 3);
    EXPECT_STREQ(buffer, "Error");

    // An index of -1 stands for the current selection, so bank 1 is selected first and "Warm" and
    // "Pads" are then found without naming it.
    lib->selectPreset(1, 0, 0);
    lib->getPresetName(buffer, -1, -1, 0);
    EXPECT_STREQ(buffer, "Warm");
    lib->getSubBankName(buffer, -1, 0);
    EXPECT_STREQ(buffer, "Pads");
    lib->getPresetName(buffer, 0, 0, 9);
    EXPECT_STREQ(buffer, "Error");
}

TEST_P(LibInterface, SelectPresetLoadsAndFixesPlayMode)
{
    // This preset's text has no play mode, and parameter 191 must be 1 all the same.
    lib->selectPreset(0, 0, 1);
    EXPECT_FLOAT_EQ(lib->getParameter(17), 0.2f);
    EXPECT_EQ(lib->getParameter(191), 1.0f);
    // Its text sets MODE_JEUX 0: selection raises it to 1.
    lib->selectPreset(0, 0, 0);
    EXPECT_FLOAT_EQ(lib->getParameter(17), 0.1f);
    EXPECT_EQ(lib->getParameter(191), 1.0f);
}

TEST_P(LibInterface, ModelDefaults)
{
    EXPECT_EQ(lib->checkState(false, false), 0);
    const bool qx = GetParam() == DovrelModel::modelQX;
    // Parameter 156 holds the model, so it is set to the one under test before its defaults are
    // requested.
    lib->setParameter(156, qx ? 1.0f : 0.0f);
    if (!qx)
    {
        EXPECT_EQ(lib->checkState(true, true), 2); // reset 1, check 2
        EXPECT_EQ(lib->getParameter(122), 1.0f);
        EXPECT_EQ(lib->getParameter(119), 1.0f);
        EXPECT_FLOAT_EQ(lib->getParameter(51), 0.7187424f);
        EXPECT_EQ(lib->resetParameters(), 3);
    }
    else
    {
        // The first reset answers 1 and an immediate repeat 3; checkParameters below follows the
        // same pattern.
        EXPECT_EQ(lib->resetParameters(), 1);
        EXPECT_EQ(lib->getParameter(201), 2048.0f);
        EXPECT_EQ(lib->getParameter(195), 15.0f);
        EXPECT_FLOAT_EQ(lib->getParameter(152), 0.2f);
        EXPECT_EQ(lib->resetParameters(), 3);
        EXPECT_EQ(lib->checkParameters(), 1);
        EXPECT_EQ(lib->getParameter(196), 64.0f);
        EXPECT_EQ(lib->getParameter(147), 0.75f);
        EXPECT_EQ(lib->checkParameters(), 3);
    }
}

TEST_P(LibInterface, RenderAndMidiThroughTheInterface)
{
    lib->setSampleRate(48000.0f);
    float left[44] = {}, right[44] = {};
    float* outputs[] = {left, right};
    VstMidiEvent note{};
    note.type = kVstMidiType;
    note.byteSize = sizeof(note);
    // The note starts inside the first block of 44 samples, not on its edge.
    note.deltaFrames = 10;
    note.midiData[0] = static_cast<char>(0x90);
    note.midiData[1] = 69;
    note.midiData[2] = 100;
    VstEvents list{};
    list.numEvents = 1;
    list.events[0] = reinterpret_cast<VstEvent*>(&note);
    EXPECT_EQ(lib->dispatcher(effProcessEvents, 0, 0, &list, 0.0f), 1);
    // 50 blocks are 2200 samples, about 46 ms at 48 kHz. Only finite output is required here, not
    // an audible level.
    for (int block = 0; block < 50; ++block)
    {
        lib->processReplacing(nullptr, outputs, 44);
        for (int i = 0; i < 44; ++i)
        {
            ASSERT_TRUE(std::isfinite(left[i]));
            ASSERT_TRUE(std::isfinite(right[i]));
        }
    }
}

TEST_P(LibInterface, CloseLeavesOnlyTheDestructor)
{
    // The cast reaches the wrapper's own accessor, which shows that closing drops the instance
    // while the wrapper lives on.
    auto* object = static_cast<dovrelLib*>(lib.get());
    ASSERT_NE(object->getInstance(), nullptr);
    EXPECT_EQ(lib->dispatcher(effClose, 0, 0, nullptr, 0.0f), 1);
    EXPECT_EQ(object->getInstance(), nullptr);
    // Nothing is left to answer; none of these may touch the closed instance.
    EXPECT_EQ(lib->dispatcher(effGetVendorVersion, 0, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(lib->getParameter(17), 0.0f);
    // Destroyed here rather than with the fixture, so that deleting an already closed plugin is
    // part of this test.
    lib.reset();
}

namespace
{
// The names become part of the test names, where GoogleTest accepts only letters, digits and
// underscores.
std::string modelName(const ::testing::TestParamInfo<DovrelModel>& param)
{
    return param.param == DovrelModel::model3 ? "Model3" : "ModelQX";
}
} // namespace

INSTANTIATE_TEST_SUITE_P(BothModels, LibInterface,
                         ::testing::Values(DovrelModel::model3, DovrelModel::modelQX), modelName);

TEST(LibInstallation, MissingRegistryKeyGivesMinus28WithOneNoticePerOpen)
{
    DovrelTestStore store(DovrelModel::model3, false);
    // Compared letter for letter with the notice shown, so the spelling has to stay as the engine
    // has it.
    const std::string message = "Your Dovrel is not correcty installed";

    CWinFileIO file(store.paths());
    EXPECT_EQ(file.openInInstallFolder("kzwt.dat", "rb"), CCPFileIO::errorNotInstalled);
    // Fatal on failure, because the next lines index the first notice.
    ASSERT_EQ(DovrelTestStore::notices().size(), 1u);
    EXPECT_EQ(DovrelTestStore::notices()[0].first, "Alert");
    EXPECT_EQ(DovrelTestStore::notices()[0].second, message);

    std::unique_ptr<IVelmoraPlugin> lib(createDovrelLib(DovrelModel::model3, &playerHost));
    ASSERT_NE(lib, nullptr); // the engine exists, with an empty tree
    EXPECT_EQ(lib->getNumBanks(), 0);
    // Creating the engine may add notices of its own; their number is left open and only their
    // text is checked.
    for (const auto& notice : DovrelTestStore::notices())
        EXPECT_EQ(notice.second, message);

    auto* dovrel = static_cast<dovrelLib*>(lib.get())->getInstance();
    // Notices accumulate over the test, so the count is taken anew before each call. Both calls
    // must report failure with 1 and add exactly one notice.
    auto before = DovrelTestStore::notices().size();
    EXPECT_EQ(dovrel->readControllerMap(), 1);
    EXPECT_EQ(DovrelTestStore::notices().size(), before + 1);
    before = DovrelTestStore::notices().size();
    EXPECT_EQ(dovrel->loadCurrentPreset(), 1);
    EXPECT_EQ(DovrelTestStore::notices().size(), before + 1);
}

TEST(LibInstallation, ModelsUseTheirOwnRegistryKeys)
{
    // Keys are compared for both models, since a shared one would make them read the same
    // installation.
    const auto three = makeDovrelSessionPaths(DovrelModel::model3);
    const auto qx = makeDovrelSessionPaths(DovrelModel::modelQX);
    EXPECT_EQ(three->getRegistryKey(), "Software\\Velmora\\Wavorium\\Dovrel3");
    EXPECT_EQ(qx->getRegistryKey(), "Software\\Velmora\\Wavorium\\DovrelQX");
    EXPECT_EQ(three->getEngineTag(), "DOVREL");
    EXPECT_EQ(qx->getBankFileExtension(), ".dovbank");
}
} // namespace dovrel
