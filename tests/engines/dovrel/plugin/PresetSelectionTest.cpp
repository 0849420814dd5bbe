#include "engine_framework/BankTree.h"
#include "engine_framework/PresetNode.h"
#include "engines/dovrel/plugin/Dovrel.h"
#include "tests/engines/dovrel/plugin/DovrelTestStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace dovrel
{

namespace
{
VstMidiEvent selectionMidi(int status, int data1, int data2)
{
    VstMidiEvent e{};
    e.type = kVstMidiType;
    e.byteSize = sizeof(VstMidiEvent);
    e.midiData[0] = static_cast<char>(status);
    e.midiData[1] = static_cast<char>(data1);
    e.midiData[2] = static_cast<char>(data2);
    return e;
}

void sendSelection(Dovrel& d, VstMidiEvent e)
{
    VstEvents list{};
    list.numEvents = 1;
    list.events[0] = reinterpret_cast<VstEvent*>(&e);
    d.processEvents(&list);
}

// Bank 0 "Classics" (factory): sub-banks Leads (Solo, Sync) and Pads (Warm); bank 1 "Mine":
// sub-bank Leads (Mono). Each preset's text sets CUTOFF_FILTER to a value of its own.
void layOutStore(const DovrelTestStore& store)
{
    store.addControllerMap();
    store.addBank(0, "Classics FACTORY\n");
    store.addSubBank(0, 0, "Leads\n");
    store.addPreset(0, 0, 0, "Solo\n",
                    "Nom Solo lead\n@ATTR type=lead\nCUTOFF_FILTER 0.10\nMATRIX_LINE_3 12\n");
    store.addPreset(0, 0, 1, "Sync\n", "CUTOFF_FILTER 0.20\nSYNTH_MODE 1\n");
    store.addSubBank(0, 1, "Pads\n");
    store.addPreset(0, 1, 0, "Warm\n", "CUTOFF_FILTER 0.30\n");
    store.addBank(1, "Mine\n");
    store.addSubBank(1, 0, "Leads\n");
    store.addPreset(1, 0, 0, "Mono\n", "CUTOFF_FILTER 0.40\nMIDI_CHANNEL 3\n");
}

struct LaidOutEngine
{
    LaidOutEngine()
    {
        layOutStore(store);
        dovrel = std::make_unique<Dovrel>(nullptr, store.paths());
    }
    DovrelTestStore store;
    std::unique_ptr<Dovrel> dovrel;
};
} // namespace

TEST(PresetSelection, ConstructionLoadsTheFirstPreset)
{
    LaidOutEngine e;
    auto& d = *e.dovrel;
    EXPECT_EQ(d.getBankCount(), 3);
    EXPECT_EQ(d.getCurrentBankName(), "Classics");
    EXPECT_EQ(d.getCurrentSubBankName(), "Leads");
    EXPECT_EQ(d.getCurrentPresetName(), "Solo");
    EXPECT_FLOAT_EQ(d.getParameter(17), 0.10f);
    EXPECT_EQ(d.getParameterInt(196), 12);
    EXPECT_EQ(d.getProgramRecord().getPresetPath(), "Classics/Leads/Solo");
    EXPECT_TRUE(DovrelTestStore::notices().empty());
}

TEST(PresetSelection, SelectionByNumber)
{
    LaidOutEngine e;
    auto& d = *e.dovrel;
    struct Case
    {
        int b, s, p;
        float cutoff;
        const char* preset;
    };
    const Case cases[] = {
        {0, 0, 1, 0.20f, "Sync"},  {0, 1, 0, 0.30f, "Warm"},
        {1, 0, 0, 0.40f, "Mono"},  {0, 0, 7, 0.10f, "Solo"}, // at or beyond the count: 0
        {0, 0, -1, 0.20f, "Sync"},                           // negative: the last
        {5, 0, 0, 0.10f, "Solo"},                            // 5 >= 3 banks and "All": bank 0
    };
    for (const auto& c : cases)
    {
        d.selectPresetByIndex(c.b, c.s, c.p);
        EXPECT_FLOAT_EQ(d.getParameter(17), c.cutoff) << c.preset;
        EXPECT_EQ(d.getCurrentPresetName(), c.preset);
    }
}

TEST(PresetSelection, KeysMissingFromTheTextKeepTheirDefaults)
{
    LaidOutEngine e;
    auto& d = *e.dovrel;
    d.selectPresetByIndex(0, 0, 0);
    d.selectPresetByIndex(0, 1, 0);
    EXPECT_EQ(d.getParameterInt(196), 0); // line 3 back to its default
    EXPECT_EQ(d.getParameterInt(198), 64);
    EXPECT_FLOAT_EQ(d.getParameter(144), 13.0f / 22.0f);
    // A text without SYNTH_MODE keeps the model of the preset before it.
    d.selectPresetByIndex(0, 0, 1);
    EXPECT_EQ(d.getParameter(156), 1.0f);
    d.selectPresetByIndex(0, 1, 0);
    EXPECT_EQ(d.getParameter(156), 1.0f);
}

TEST(PresetSelection, TheAllBankLoadsTheHomeFile)
{
    LaidOutEngine e;
    auto& d = *e.dovrel;
    d.selectPresetByIndex(-1, 0, 0); // negative: the last bank, "All"
    EXPECT_EQ(d.getCurrentBank(), 2);
    EXPECT_EQ(d.getCurrentBankName(), "All");
    EXPECT_EQ(d.getCurrentSubBankName(), "Leads");
    // "All"/Leads lists Solo, Sync (bank 0) then Mono (bank 1).
    d.selectPresetByIndex(2, 0, 2);
    EXPECT_EQ(d.getCurrentPresetName(), "Mono");
    EXPECT_FLOAT_EQ(d.getParameter(17), 0.40f);
    EXPECT_EQ(d.getProgramRecord().getPresetPath(), "All/Leads/Mono");
}

TEST(PresetSelection, SelectionByName)
{
    LaidOutEngine e;
    auto& d = *e.dovrel;
    d.selectBankByName("Mine");
    EXPECT_EQ(d.getCurrentBank(), 1);
    d.selectBankByName("mine"); // exact comparison: no match, no change
    EXPECT_EQ(d.getCurrentBank(), 1);
    d.selectBankByName("All");
    EXPECT_EQ(d.getCurrentBank(), 2);
    d.selectBankByName("Classics");
    d.selectSubBankByName("Pads");
    EXPECT_EQ(d.getCurrentSubBank(), 1);
    d.selectPresetByName("Warm");
    EXPECT_EQ(d.getCurrentPreset(), 0);
    EXPECT_EQ(d.loadCurrentPreset(), 0);
    EXPECT_FLOAT_EQ(d.getParameter(17), 0.30f);

    // The saved names bring the position back.
    d.selectPresetByIndex(1, 0, 0);
    d.selectBankByName("Classics");
    d.presetTreeChanged();
    EXPECT_EQ(d.getCurrentBank(), 1);
}

TEST(PresetSelection, AttributesAreKeptOncePerKey)
{
    LaidOutEngine e;
    auto& d = *e.dovrel;
    d.selectPresetByIndex(0, 0, 0);
    d.selectPresetByIndex(0, 0, 0);
    const PresetNode* node = d.getBankTree().getPreset(0, 0, 0);
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->getAttributes().size(), 1u);
    EXPECT_EQ(node->getAttributes()[0].key, "type");
    EXPECT_EQ(node->getAttributes()[0].value, "lead");
}

TEST(PresetSelection, ALoadResetsTheMidiChannel)
{
    LaidOutEngine e;
    auto& d = *e.dovrel;
    d.selectPresetByIndex(1, 0, 0); // its text sets MIDI_CHANNEL 3
    EXPECT_EQ(d.getMidiChannel(), 3);
    d.selectPresetByIndex(0, 0, 0);
    EXPECT_EQ(d.getMidiChannel(), 0);
    EXPECT_EQ(d.getParameter(193), 0.0f);
}

TEST(PresetSelection, ProgramChangeLoadsOnTheMessageThreadOnly)
{
    LaidOutEngine e;
    auto& d = *e.dovrel;
    sendSelection(d, selectionMidi(0xC0, 1, 0)); // preset 1 of Classics/Leads
    // Nothing of the load ran with the event: the position moved, the sound did not.
    EXPECT_EQ(d.getCurrentPreset(), 1);
    EXPECT_FLOAT_EQ(d.getParameter(17), 0.10f);
    EXPECT_TRUE(d.hasPendingLoad());
    EXPECT_FALSE(d.isMidiSelectArmed());
    EXPECT_TRUE(d.handlePendingLoad());
    EXPECT_FLOAT_EQ(d.getParameter(17), 0.20f);
    EXPECT_EQ(d.getCurrentPresetName(), "Sync");
    EXPECT_FALSE(d.handlePendingLoad());
}

TEST(PresetSelection, ProgramChangeBeyondTheCountSelectsTheLast)
{
    DovrelTestStore store;
    store.addControllerMap();
    store.addBank(0, "B FACTORY\n");
    store.addSubBank(0, 0, "S\n");
    for (int p = 0; p < 4; ++p)
        store.addPreset(0, 0, p, "P" + std::to_string(p) + "\n",
                        "CUTOFF_FILTER 0." + std::to_string(p + 1) + "\n");
    Dovrel d(nullptr, store.paths());
    sendSelection(d, selectionMidi(0xC0, 10, 0));
    EXPECT_EQ(d.getParameter(208), 0.75f);
    EXPECT_TRUE(d.handlePendingLoad());
    EXPECT_EQ(d.getCurrentPreset(), 3);
    EXPECT_FLOAT_EQ(d.getParameter(17), 0.4f);
}

TEST(PresetSelection, ProgramChangeWithoutPresetsIsIgnored)
{
    DovrelTestStore store;
    store.addControllerMap();
    Dovrel d(nullptr, store.paths());
    const float before = d.getParameter(208);
    sendSelection(d, selectionMidi(0xC0, 3, 0));
    EXPECT_EQ(d.getParameter(208), before);
    EXPECT_FALSE(d.hasPendingLoad());
    EXPECT_FALSE(d.isMidiSelectArmed());
}

TEST(PresetSelection, EmptyStoreGivesDefinedMenusAndDefaults)
{
    DovrelTestStore store;
    store.addControllerMap();
    Dovrel d(nullptr, store.paths());
    EXPECT_EQ(d.getBankCount(), 1); // the "All" bank only
    EXPECT_EQ(d.getParameter(206), 0.0f);
    EXPECT_EQ(d.getParameter(207), 0.0f); // no sub-bank: 0, not 0/0
    EXPECT_EQ(d.getParameter(208), 0.0f);
    EXPECT_EQ(d.loadCurrentPreset(), 1);
    EXPECT_EQ(d.getProgramRecord().getProgramName(), "defaut");
    d.selectPresetByIndex(3, 4, 5);
    EXPECT_EQ(d.getCurrentBank(), 0);
    sendSelection(d, selectionMidi(0xB0, 32, 3)); // sub-bank select with no sub-banks
    EXPECT_FALSE(d.hasPendingLoad());
}

TEST(PresetSelection, BankSelectController)
{
    DovrelTestStore store;
    store.addControllerMap();
    store.addBank(0, "One FACTORY\n");
    store.addSubBank(0, 0, "S\n");
    store.addPreset(0, 0, 0, "A\n", "CUTOFF_FILTER 0.1\n");
    store.addBank(1, "Two\n");
    store.addSubBank(1, 0, "S\n");
    store.addPreset(1, 0, 0, "B\n", "CUTOFF_FILTER 0.2\n");
    Dovrel d(nullptr, store.paths());
    ASSERT_EQ(d.getBankCount(), 3);
    for (const int value : {2, 7})
    {
        d.selectPresetByIndex(0, 0, 0);
        sendSelection(d, selectionMidi(0xB0, 0, value));
        EXPECT_FLOAT_EQ(d.getParameter(206), 2.0f / 3.0f) << value;
        EXPECT_EQ(d.getCurrentBank(), 2);
        EXPECT_TRUE(d.handlePendingLoad());
        EXPECT_EQ(d.getCurrentBankName(), "All");
    }
    // The same position again changes nothing.
    sendSelection(d, selectionMidi(0xB0, 0, 2));
    EXPECT_FALSE(d.hasPendingLoad());
    sendSelection(d, selectionMidi(0xB0, 0, 1));
    EXPECT_TRUE(d.handlePendingLoad());
    EXPECT_FLOAT_EQ(d.getParameter(17), 0.2f);
}

TEST(PresetSelection, MenuParameterLoadsOnlyWhenMidiArmedIt)
{
    LaidOutEngine e;
    auto& d = *e.dovrel;
    d.setParameter(208, 0.99f); // 2 presets: trunc(2.48) = 2, lowered to 1
    EXPECT_EQ(d.getCurrentPreset(), 1);
    EXPECT_FALSE(d.hasPendingLoad());
    EXPECT_FLOAT_EQ(d.getParameter(17), 0.10f);
}

TEST(PresetSelection, RenderIsHeldOffWhileALoadIsApplied)
{
    LaidOutEngine e;
    auto& d = *e.dovrel;
    // A render never sees a half-applied preset: the guard is closed only inside the load.
    EXPECT_FALSE(d.isBusy());
    d.selectPresetByIndex(0, 0, 1);
    EXPECT_FALSE(d.isBusy());
    std::vector<float> left(44, 0.0f), right(44, 0.0f);
    float* outputs[] = {left.data(), right.data()};
    d.processReplacing(nullptr, outputs, 44);
}

TEST(PresetSelection, LoadsWhileTheAudioThreadRenders)
{
    LaidOutEngine e;
    auto& d = *e.dovrel;
    std::atomic<bool> stop{false};
    std::atomic<bool> finite{true};
    std::atomic<int> blocks{0};
    std::thread audio(
        [&]
        {
            std::vector<float> left(44), right(44);
            float* outputs[] = {left.data(), right.data()};
            while (!stop.load())
            {
                d.processReplacing(nullptr, outputs, 44);
                for (size_t i = 0; i < 44; ++i)
                    if (!std::isfinite(left[i]) || !std::isfinite(right[i]))
                        finite.store(false);
                blocks.fetch_add(1);
            }
        });
    for (int i = 0; i < 40; ++i)
        d.selectPresetByIndex(i % 3, 0, i % 2);
    d.setSampleRate(48000.0f);
    // Let the audio thread run at least once after the last load (no timing is asserted).
    const int seen = blocks.load();
    while (blocks.load() < seen + 2)
        std::this_thread::yield();
    stop.store(true);
    audio.join();
    EXPECT_TRUE(finite.load());
    EXPECT_FALSE(d.isBusy());
    d.setSampleRate(44100.0f);
}

TEST(PresetSelection, NumbersReadWithAPointUnderACommaLocale)
{
    DovrelTestStore store;
    store.addControllerMap();
    store.addBank(0, "B FACTORY\n");
    store.addSubBank(0, 0, "S\n");
    store.addPreset(0, 0, 0, "Point\n", "CUTOFF_FILTER 0.75\n");
    store.addPreset(0, 0, 1, "Comma\n", "CUTOFF_FILTER 0,75\nRESONANCE_FILTER 0.3\n");
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr &&
        std::setlocale(LC_NUMERIC, "de_DE.utf8") == nullptr)
        GTEST_SKIP() << "no German locale on this machine";
    Dovrel d(nullptr, store.paths());
    EXPECT_EQ(d.getParameter(17), 0.75f);
    d.selectPresetByIndex(0, 0, 1);
    // The word "0,75" reads as 0 (the number stops at the comma); reading goes on.
    EXPECT_EQ(d.getParameter(17), 0.0f);
    EXPECT_FLOAT_EQ(d.getParameter(19), 0.3f);
    std::setlocale(LC_NUMERIC, previous.c_str());
}

TEST(ControllerMapUse, MissingMapStillGivesADefinedEngine)
{
    DovrelTestStore store;
    layOutStore(store);
    store.file("save/controlMidi").deleteFile();
    Dovrel d(nullptr, store.paths());
    EXPECT_EQ(d.getAssignedController(0), -1);
    EXPECT_EQ(d.getCurrentPresetName(), "Solo");
    EXPECT_FLOAT_EQ(d.getParameter(17), 0.10f);
    EXPECT_EQ(d.getLearnCount(), 0);
    EXPECT_EQ(d.readControllerMap(), 1);
}

TEST(ControllerMapUse, ExtraEntriesAreKeptAndWrittenBack)
{
    DovrelTestStore store;
    layOutStore(store);
    store.addControllerMap("CUTOFF_FILTER 74\nANIM_ON 1\nRESONANCE_FILTER 71\n"
                           "RESONANCE_FILTER 72\nSYNTH_MODE 5\n");
    {
        Dovrel d(nullptr, store.paths());
        EXPECT_EQ(d.getAssignedController(17), 74);
        // Two lines for one parameter: the second wins, the first still lists it.
        EXPECT_EQ(d.getAssignedController(19), 72);
        EXPECT_EQ(d.getControllerMap().parametersOfController[71][0], 19);
        EXPECT_EQ(d.getAssignedController(156), 5);
        EXPECT_EQ(d.getParameter(217), 1.0f);
        EXPECT_TRUE(d.getControllerMap().changed);
    }
    const auto text = store.readText("save/controlMidi");
    EXPECT_NE(text.find("CUTOFF_FILTER 74\n"), std::string::npos);
    EXPECT_NE(text.find("ANIM_ON 1\n"), std::string::npos);
    EXPECT_NE(text.find("WIDTH_OSC1 -1\n"), std::string::npos);
    EXPECT_EQ(text.find("SYNTH_MODE"), std::string::npos);
    int lines = 0;
    for (char c : text)
        lines += c == '\n' ? 1 : 0;
    EXPECT_EQ(lines, 171 + 1);
}

TEST(ControllerMapUse, UnchangedMapIsNotWritten)
{
    DovrelTestStore store;
    layOutStore(store);
    store.addControllerMap("CUTOFF_FILTER 74\n");
    {
        Dovrel d(nullptr, store.paths());
    }
    EXPECT_EQ(store.readText("save/controlMidi"), "CUTOFF_FILTER 74\n");
}

TEST(ControllerMapUse, RampsMoveAssignedParameters)
{
    DovrelTestStore store;
    layOutStore(store);
    store.addControllerMap("CUTOFF_FILTER 74\nRESONANCE_FILTER 74\n");
    Dovrel d(nullptr, store.paths());
    // A new entry starts at its value; a move while it is still in use ramps.
    d.handleController(74, 0);
    EXPECT_EQ(d.getRampsInUse(), 1);
    d.handleController(74, 127);
    int calls = 0;
    while (d.getParameter(17) != 1.0f && calls < 5000)
    {
        d.updateParameterRamps();
        ++calls;
    }
    // A full jump ends after 1128 steps (fast above 0.2 from the target, slow below).
    EXPECT_EQ(calls, 1128);
    EXPECT_EQ(d.getParameter(19), 1.0f);
    // The entry is free again and is reused by the next controller.
    d.handleController(75, 10);
    EXPECT_EQ(d.getRampsInUse(), 1);
}
} // namespace dovrel

namespace dovrel
{
namespace
{
// A preset stored at a General Volume, the volume set afterwards, and the output gain that
// reaches the core (as its display shows it).
struct CeilingCase
{
    const char* stored;
    float setTo;
    const char* gain;
};
// 8.0 dB above the stored gain at most (2.512 times); the curve's own top (3.0) where that
// is lower; 0.25 for a program stored silent. Below the ceiling the curve stands as it is.
const CeilingCase ceilingCases[] = {
    {"0.211", 1.0f, "0.53"}, {"0.211", 0.5f, "0.50"}, {"0.211", 0.2f, "0.20"},
    {"0.5", 1.0f, "1.26"},   {"0.5", 0.75f, "1.00"},  {"0.862", 1.0f, "3.00"},
    {"0", 1.0f, "0.25"},     {"0", 0.0f, "0.00"},
};
} // namespace

TEST(PresetSelection, GeneralVolumeRisesAtMost8DbAboveTheLoadedProgram)
{
    DovrelTestStore store;
    store.addControllerMap();
    store.addBank(0, "Levels FACTORY\n");
    store.addSubBank(0, 0, "All\n");
    const std::vector<std::string> stored{"0.211", "0.5", "0.862", "0"};
    for (size_t i = 0; i < stored.size(); ++i)
        store.addPreset(0, 0, static_cast<int>(i), "P" + std::to_string(i) + "\n",
                        "VOLUME_GENERAL " + stored[i] + "\n");
    auto d = std::make_unique<Dovrel>(nullptr, store.paths());
    for (const auto& c : ceilingCases)
    {
        SCOPED_TRACE(std::string("stored ") + c.stored + ", set to " + std::to_string(c.setTo));
        const auto at = std::find(stored.begin(), stored.end(), c.stored) - stored.begin();
        d->selectPresetByIndex(0, 0, static_cast<int32_t>(at));
        d->setParameter(106, c.setTo);
        EXPECT_STREQ(d->getParameterDisplay(106), c.gain);
        // The value itself is kept: the bound lies in what the core receives.
        EXPECT_FLOAT_EQ(d->getParameter(106), c.setTo);
    }
    // A record restored (the host's saved state) sets the ceiling as a load does.
    d->selectPresetByIndex(0, 0, 0);
    d->setParameter(106, 0.5f);
    void* live = nullptr;
    ASSERT_EQ(d->vendorSpecific(Dovrel::vendorSelector, 0, &live, 1.0f),
              static_cast<VstIntPtr>(DovrelProgramRecord::size));
    std::vector<char> saved(static_cast<char*>(live),
                            static_cast<char*>(live) + DovrelProgramRecord::size);
    d->selectPresetByIndex(0, 0, 3);
    d->vendorSpecific(Dovrel::vendorSelector, 0, saved.data(), 2.0f);
    d->setParameter(106, 1.0f);
    EXPECT_STREQ(d->getParameterDisplay(106), "1.26");
}
} // namespace dovrel
