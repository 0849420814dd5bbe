// The preset browser at the size of a full library: 10,000 presets of the seven engines.
// Each click must answer within a frame (16 ms), so each benchmark does all that a click
// costs on the message thread: the manager's change, the delivery of its notification to
// the list, the filter bar and the panel, and the list's visible rows painted into an image.

#include "player/presets/CPresetManager.h"
#include "player_ui/CPresetPanel.h"
#include "tests/player_ui/FakePlayer.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

namespace
{
constexpr int numPresets = 10000;
constexpr unsigned seed = 20261215; // fixed, so every run measures the same library

CVPreset* makePreset(std::mt19937& rng, int i)
{
    static const char* syllables[] = {"ka", "lo", "mi",  "zen", "tor", "vex", "ra", "nu",
                                      "ul", "sy", "pha", "dro", "qui", "bel", "or", "ix"};
    std::uniform_int_distribution<int> engine(0, 6), type(1, 12), cat(1, 18), cats(1, 3),
        count(2, 4), pick(0, 15), cpu(1, 5), author(0, 19);
    juce::XmlElement preset("Preset");
    const int e = engine(rng);
    auto* id = preset.createNewChildElement("PresetId");
    id->setAttribute("id1", i);
    id->setAttribute("id2", e);
    id->setAttribute("ids", "F" + juce::String(e) + "-" + juce::String(i));
    auto add = [&](const char* key, const juce::String& value)
    { preset.createNewChildElement("PresetAttributes")->setAttribute(key, value); };
    juce::String name;
    for (int n = count(rng); n > 0; --n)
        name << syllables[pick(rng)];
    add("instrument_name", instrumentNames[e]);
    add("preset_type", presetTypes[type(rng)]);
    for (int c = cats(rng); c > 0; --c)
        add("preset_cat", presetCharacteristics[cat(rng)]);
    add("preset_name", name);
    add("preset_sdesigner", "Designer " + juce::String(author(rng)));
    add("cpu_usage", juce::String(cpu(rng)));
    return new CVPreset(preset, false);
}

class LibraryPlayer : public FakePlayer
{
public:
    IPresetManager* getPresetManager() override { return &manager; }
    void selectPreset(CVPreset* preset) override
    {
        if (preset == nullptr || preset == current)
            return;
        current = preset;
        manager.setCurrentPreset(preset);
    }
    CVPreset* getCurrentPreset() override { return current; }

    CPresetManager manager;
    CVPreset* current = nullptr;
};

// Delivers what the click posted: one notification (other messages, such as timers, would
// only move a delivery into the next iteration).
void deliverOne()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(0);
}

struct Browser
{
    Browser()
    {
        std::mt19937 rng(seed);
        for (int i = 0; i < numPresets; ++i)
            player.manager.addPreset(makePreset(rng, i), false);
        player.selectPreset(player.manager.getPreset(numPresets / 2));
        panel = std::make_unique<CPresetPanel>(player, nullptr, player.manager, &lookAndFeel);
        panel->setVisible(true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(300);
    }
    ~Browser()
    {
        panel.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    }

    void paintRows()
    {
        juce::Graphics g(rows);
        panel->getList().paintEntireComponent(g, false);
    }

    CFilterButton* button(const juce::String& value)
    {
        for (auto* b : panel->getFilterBar().getButtons())
            if (b->valueText == value)
                return b;
        return nullptr;
    }

    juce::ScopedJuceInitialiser_GUI gui;
    CVLookAndFeel lookAndFeel;
    LibraryPlayer player;
    std::unique_ptr<CPresetPanel> panel;
    juce::Image rows{juce::Image::ARGB, 350, 240, true};
};

Browser& browser()
{
    static Browser b;
    return b;
}

// An instrument value on and off again, each click timed on its own.
void BM_FilterClick(benchmark::State& state)
{
    auto& b = browser();
    auto* brex = b.button("BREX");
    for (auto _ : state)
    {
        b.panel->getFilterBar().buttonClicked(brex);
        deliverOne();
        b.paintRows();
        benchmark::DoNotOptimize(b.panel->getList().getNumRows());
    }
    state.counters["rows"] = b.panel->getList().getNumRows();
    // Each click's notification was delivered within its own iteration.
    if (b.panel->getEntryCount().getText() !=
        "ENTRIES FOUND : " + juce::String(b.player.manager.getNumPresets()))
        state.SkipWithError("a notification was not delivered in its iteration");
}
BENCHMARK(BM_FilterClick)->Unit(benchmark::kMillisecond);

// A title click: the name column's direction flips every time.
void BM_SortClick(benchmark::State& state)
{
    auto& b = browser();
    auto& title = b.panel->getHeader().getTitle(0);
    const juce::MouseEvent press(juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f,
                                 0.0f, 0.0f, 0.0f, 0.0f, &title, &title, juce::Time(), {},
                                 juce::Time(), 1, false);
    for (auto _ : state)
    {
        title.mouseDown(press);
        deliverOne();
        b.paintRows();
    }
    if (title.sortState != b.player.manager.getSortDirection())
        state.SkipWithError("a notification was not delivered in its iteration");
}
BENCHMARK(BM_SortClick)->Unit(benchmark::kMillisecond);

// A favourite tick on the first visible row, with the filter bar's rebuild that the
// attribute change brings.
void BM_FavouriteToggle(benchmark::State& state)
{
    auto& b = browser();
    auto& list = b.panel->getList();
    for (auto _ : state)
    {
        auto* row = dynamic_cast<CPresetRow*>(
            list.getComponentForRowNumber(list.getRowContainingPosition(4, 20)));
        if (row == nullptr)
        {
            state.SkipWithError("no visible row");
            break;
        }
        auto& tick = row->getFavouriteButton();
        tick.setToggleState(!tick.getToggleState(), juce::sendNotificationSync);
        deliverOne();
        b.paintRows();
    }
}
BENCHMARK(BM_FavouriteToggle)->Unit(benchmark::kMillisecond);
} // namespace
