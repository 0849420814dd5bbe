// The preset database at the size of a full library: 10,000 presets of the seven engines.
// How long the start takes to read such a library, from the text and from the file.
// A filter or sort click in the browser must answer within a frame (16 ms), so each click
// benchmark does what a click costs the browser: the manager's change, the rebuilt list,
// the visible rows and, for filters, the availability of every filter value.

#include "bench/support/LibraryPresets.h"
#include "platform/CheckedXml.h"
#include "player/PlayerDataStream.h"
#include "player/presets/CPresetManager.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr int numPresets = 10000;
constexpr int visibleRows = 40;
constexpr unsigned seed = 20261215; // fixed, so every run measures the same library

juce::String makeName(std::mt19937& rng)
{
    static const char* syllables[] = {"ka", "lo", "mi",  "zen", "tor", "vex", "ra", "nu",
                                      "ul", "sy", "pha", "dro", "qui", "bel", "or", "ix"};
    std::uniform_int_distribution<int> count(2, 4), pick(0, 15);
    juce::String name;
    for (int i = count(rng); i > 0; --i)
        name << syllables[pick(rng)];
    return name.substring(0, 1).toUpperCase() + name.substring(1);
}

// A factory database as an engine's "PresetList" element carries it.
std::unique_ptr<juce::XmlElement> makeDatabase(bool userPresets)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> engine(0, 6), type(1, 12), cat(1, 18), cats(1, 3),
        author(0, 19), cpu(1, 5), param(0, 220);
    auto root =
        std::make_unique<juce::XmlElement>(userPresets ? "WavoriumUserPresets" : "PresetList");
    std::vector<juce::XmlElement*> presets;
    for (int i = 0; i < numPresets; ++i)
    {
        auto* preset = new juce::XmlElement("Preset");
        auto* id = new juce::XmlElement("PresetId");
        const int e = engine(rng);
        id->setAttribute("id1", i);
        id->setAttribute("id2", e);
        id->setAttribute("idj", "");
        id->setAttribute("ids", (userPresets ? "U" : "F") + juce::String(e) + juce::String(i));
        std::vector<juce::XmlElement*> children{id};
        auto attribute = [&](const char* key, const juce::String& value)
        {
            auto* a = new juce::XmlElement("PresetAttributes");
            a->setAttribute(key, value);
            children.push_back(a);
        };
        attribute("instrument_name", instrumentNames[e]);
        attribute("preset_type", presetTypes[type(rng)]);
        for (int c = cats(rng); c > 0; --c)
            attribute("preset_cat", presetCharacteristics[cat(rng)]);
        attribute("preset_name", makeName(rng));
        attribute("preset_sdesigner", "Designer " + juce::String(author(rng)));
        attribute("cpu_usage", juce::String(cpu(rng)));
        attribute("available", "yes");
        for (int p = 0; p < 17; ++p)
        {
            auto* m = new juce::XmlElement("Parameter");
            m->setAttribute("param1", p);
            m->setAttribute("param2", param(rng));
            children.push_back(m);
        }
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            preset->prependChildElement(*it);
        presets.push_back(preset);
    }
    for (auto it = presets.rbegin(); it != presets.rend(); ++it)
        root->prependChildElement(*it);
    return root;
}

const juce::String& databaseText()
{
    static const juce::String text = makeDatabase(false)->toString();
    return text;
}

void ensureMessageLoop()
{
    juce::MessageManager::getInstance();
}

// Notifications pile up while nothing dispatches them; hand them over now and then.
void drainMessages(benchmark::State& state)
{
    state.PauseTiming();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(2);
    state.ResumeTiming();
}

std::unique_ptr<CPresetManager> loadedManager()
{
    ensureMessageLoop();
    auto manager = std::make_unique<CPresetManager>();
    auto xml = juce::parseXML(databaseText());
    CPresetManager::loadPresetList(xml.get(), *manager);
    manager->getNumPresets();
    return manager;
}

void touchVisibleRows(CPresetManager& manager)
{
    const int n = std::min(visibleRows, manager.getNumPresets());
    for (int row = 0; row < n; ++row)
        for (int key : {3, 0, 1, 7, 5})
            benchmark::DoNotOptimize(manager.getAttributeAt(row, key).length());
}

void checkFilterValues(CPresetManager& manager)
{
    for (int i = 1; i < numPresetTypes; ++i)
        benchmark::DoNotOptimize(manager.isValueAvailable("preset_type", presetTypes[i]));
    for (int i = 1; i < numPresetCharacteristics; ++i)
        benchmark::DoNotOptimize(manager.isValueAvailable("preset_cat", presetCharacteristics[i]));
    for (int i = 0; i < numInstrumentNames; ++i)
        benchmark::DoNotOptimize(manager.isValueAvailable("instrument_name", instrumentNames[i]));
}
} // namespace

// Reading the databases' XML text into elements.
static void BM_ParseDatabaseXml(benchmark::State& state)
{
    const auto& text = databaseText();
    for (auto _ : state)
        benchmark::DoNotOptimize(juce::parseXML(text));
    state.SetItemsProcessed(state.iterations() * numPresets);
}
BENCHMARK(BM_ParseDatabaseXml)->Unit(benchmark::kMillisecond);

// Records built from the elements and handed to the manager, then the first list shown.
static void BM_LoadDatabase(benchmark::State& state)
{
    ensureMessageLoop();
    auto xml = juce::parseXML(databaseText());
    for (auto _ : state)
    {
        CPresetManager manager;
        CPresetManager::loadPresetList(xml.get(), manager);
        benchmark::DoNotOptimize(manager.getNumPresets());
        state.PauseTiming();
        // the manager's teardown is not part of loading
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * numPresets);
}
BENCHMARK(BM_LoadDatabase)->Unit(benchmark::kMillisecond);

// A database as the start reads it, from its text (decompressed) to records held by the
// manager, one way through elements built from the text and the other in one pass over the
// text; the manager's teardown is not timed.
static void BM_ReadDatabaseTextAsElements(benchmark::State& state)
{
    ensureMessageLoop();
    const auto text = databaseText().toStdString();
    for (auto _ : state)
    {
        auto manager = std::make_unique<CPresetManager>();
        std::unique_ptr<juce::XmlElement> root;
        CheckedXml::parse(text.data(), text.size(), CheckedXml::fileLimits, root);
        CPresetManager::loadPresetList(std::move(root), *manager);
        benchmark::DoNotOptimize(manager->getPresetById("F00"));
        state.PauseTiming();
        manager.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * numPresets);
}
BENCHMARK(BM_ReadDatabaseTextAsElements)->Unit(benchmark::kMillisecond);

static void BM_ReadDatabaseTextInOnePass(benchmark::State& state)
{
    ensureMessageLoop();
    const auto text = std::make_shared<const std::string>(databaseText().toStdString());
    for (auto _ : state)
    {
        auto manager = std::make_unique<CPresetManager>();
        CPresetManager::loadDatabaseText(text, *text, *manager);
        benchmark::DoNotOptimize(manager->getPresetById("F00"));
        state.PauseTiming();
        manager.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * numPresets);
}
BENCHMARK(BM_ReadDatabaseTextInOnePass)->Unit(benchmark::kMillisecond);

// What the start does with one database file (as loadPresetDatabase reads it) holding a
// library of 10,000 presets of the start-up benchmark's kind: from the file to records held
// by the manager, through elements as before and in one pass.
// Removed again when the benchmark ends.
struct TemporaryLibraryFile
{
    juce::File file;
    ~TemporaryLibraryFile() { file.deleteFile(); }
};

const juce::File& libraryFile()
{
    static const TemporaryLibraryFile library{
        []
        {
            juce::XmlElement root("PresetList");
            // Prepended from the last: appending walks the whole list each time.
            std::vector<juce::XmlElement*> presets;
            for (int i = 0; i < numPresets; ++i)
                presets.push_back(LibraryPresets::make(i).release());
            for (auto it = presets.rbegin(); it != presets.rend(); ++it)
                root.prependChildElement(*it);
            const auto made = juce::File::createTempFile(".wvdtb");
            PlayerDataStream::writeFile(made, root);
            return made;
        }()};
    return library.file;
}

static void BM_ReadLibraryFileAsElements(benchmark::State& state)
{
    ensureMessageLoop();
    const auto& file = libraryFile();
    for (auto _ : state)
    {
        auto manager = std::make_unique<CPresetManager>();
        std::vector<std::string> ids;
        std::unique_ptr<juce::XmlElement> root;
        PlayerDataStream::readFile(file, CheckedXml::fileLimits, root);
        CPresetManager::loadPresetList(std::move(root), *manager, &ids);
        benchmark::DoNotOptimize(manager->getPresetById(ids.front()));
        state.PauseTiming();
        manager.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * numPresets);
}
BENCHMARK(BM_ReadLibraryFileAsElements)->Unit(benchmark::kMillisecond);

static void BM_ReadLibraryFileInOnePass(benchmark::State& state)
{
    ensureMessageLoop();
    const auto& file = libraryFile();
    for (auto _ : state)
    {
        auto manager = std::make_unique<CPresetManager>();
        std::vector<std::string> ids;
        PlayerDataStream::Text text;
        PlayerDataStream::readFileText(file, CheckedXml::fileLimits, text);
        CPresetManager::loadDatabaseText(std::move(text.bytes), text.view, *manager, &ids);
        benchmark::DoNotOptimize(manager->getPresetById(ids.front()));
        state.PauseTiming();
        manager.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * numPresets);
}
BENCHMARK(BM_ReadLibraryFileInOnePass)->Unit(benchmark::kMillisecond);

// The first list after loading: the attribute index and the name sort.
static void BM_FirstIndexAndList(benchmark::State& state)
{
    ensureMessageLoop();
    auto xml = juce::parseXML(databaseText());
    for (auto _ : state)
    {
        state.PauseTiming();
        auto manager = std::make_unique<CPresetManager>();
        CPresetManager::loadPresetList(xml.get(), *manager);
        state.ResumeTiming();
        benchmark::DoNotOptimize(manager->getNumPresets());
        state.PauseTiming();
        manager.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstIndexAndList)->Unit(benchmark::kMillisecond);

// A filter click: switch one filter value, rebuild the list, show its first rows and tell
// which other values still find presets.
static void BM_FilterClick(benchmark::State& state)
{
    auto manager = loadedManager();
    manager->setFilter("instrument_name", "DOVREL", true);
    manager->setFilter("preset_cat", "Dark", true);
    int i = 0;
    for (auto _ : state)
    {
        const juce::String& type = presetTypes[1 + (i / 2) % 12];
        manager->setFilter("preset_type", type, (i % 2) == 0);
        benchmark::DoNotOptimize(manager->getNumPresets());
        touchVisibleRows(*manager);
        checkFilterValues(*manager);
        if ((++i % 512) == 0)
            drainMessages(state);
    }
    state.counters["listed"] = manager->getNumPresets();
}
BENCHMARK(BM_FilterClick)->Unit(benchmark::kMillisecond);

// Clearing every filter: the whole library listed and sorted again.
static void BM_ClearFiltersClick(benchmark::State& state)
{
    auto manager = loadedManager();
    int i = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        manager->setFilter("preset_type", "Bass", true);
        manager->getNumPresets();
        state.ResumeTiming();
        manager->clearFilters();
        benchmark::DoNotOptimize(manager->getNumPresets());
        touchVisibleRows(*manager);
        checkFilterValues(*manager);
        if ((++i % 512) == 0)
            drainMessages(state);
    }
}
BENCHMARK(BM_ClearFiltersClick)->Unit(benchmark::kMillisecond);

// A column-header click on the whole library, through the browser's sort columns.
static void BM_SortClick(benchmark::State& state)
{
    auto manager = loadedManager();
    const int columns[] = {3, 0, 1, 7, 5, 3};
    int i = 0;
    for (auto _ : state)
    {
        manager->sortBy(columns[i % 6]);
        benchmark::DoNotOptimize(manager->getNumPresets());
        touchVisibleRows(*manager);
        if ((++i % 512) == 0)
            drainMessages(state);
    }
}
BENCHMARK(BM_SortClick)->Unit(benchmark::kMillisecond);

// Marking a favourite changes a record: the index is rebuilt before the list.
static void BM_FavouriteClick(benchmark::State& state)
{
    auto manager = loadedManager();
    int i = 0;
    for (auto _ : state)
    {
        auto* preset = manager->getPreset(i % 100);
        manager->setAttribute(preset, favouriteKey, (i % 2) == 0 ? yesValue : noValue);
        benchmark::DoNotOptimize(manager->getNumPresets());
        touchVisibleRows(*manager);
        if ((++i % 512) == 0)
            drainMessages(state);
    }
}
BENCHMARK(BM_FavouriteClick)->Unit(benchmark::kMillisecond);

// Storing the current sound as a user preset: a new record, so the index is rebuilt.
static void BM_StoreUserPresetClick(benchmark::State& state)
{
    auto manager = loadedManager();
    int i = 0;
    for (auto _ : state)
    {
        auto* stored = manager->addPreset(new CVPreset(*manager->getPreset(i % 100)), true);
        benchmark::DoNotOptimize(manager->getPresetIndex(stored));
        touchVisibleRows(*manager);
        state.PauseTiming();
        manager->removePreset(stored, false);
        delete stored;
        manager->getNumPresets();
        if ((++i % 512) == 0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(2);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StoreUserPresetClick)->Unit(benchmark::kMillisecond);

// Saving a library of 10,000 user presets: the element the user-preset file is written from.
static void BM_UserPresetsToXml(benchmark::State& state)
{
    ensureMessageLoop();
    CPresetManager manager;
    auto xml = makeDatabase(true);
    CPresetManager::loadPresetList(xml.get(), manager);
    for (auto _ : state)
        benchmark::DoNotOptimize(manager.userPresetsToXml());
    state.SetItemsProcessed(state.iterations() * numPresets);
}
BENCHMARK(BM_UserPresetsToXml)->Unit(benchmark::kMillisecond);
