// Tonedeck's lasting data: the preference files, the preset databases, the user presets,
// preset banks, and the state element that snapshots and the host state block carry.
// Message thread only. Every file is written to a temporary file that is renamed over the
// old one, so a failed write (full disk, unwritable folder) keeps the previous version.

#include "player/Tonedeck.h"

#include "platform/Alert.h"
#include "platform/CheckedXml.h"
#include "platform/DamagedFile.h"
#include "platform/SafeFileWriter.h"
#include "player/PlayerDataStream.h"
#include "player/PlayerFiles.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>

namespace
{
// The performance settings in the order the state element writes them: attribute name and
// performance-setting type.
struct PerformanceSettingAttribute
{
    const char* name;
    int32_t type;
};
constexpr PerformanceSettingAttribute kPerformanceSettings[] = {
    {"preset_range", 1}, {"preset_polyphony", 3}, {"preset_polymode", 2},
    {"preset_step", 4},  {"preset_sync", 5},
};
// Bend ranges, voice counts and division steps all lie far below this.
constexpr double kLargestPerformanceStep = 1024.0;

constexpr const char* kStateTag = "WavoriumChunk";
constexpr const char* kPreferencesTag = "WavoriumPreferences";
constexpr const char* kPreferredTag = "WVPreferredPresets";
constexpr const char* kSnapshotsTag = "WVSnapshotPresets";
constexpr const char* kUserPresetsTag = "WavoriumUserPresets";
constexpr const char* kFavouritesTag = "FavPreset";

// What becomes of a file that is there but cannot be read (truncated, damaged, a gzip
// file, another program's, a wrong root). It loads nothing, and saying so on the standard
// output lets the user find out why a setting did not come back. A file the user's own
// settings went into is moreover kept aside under a new name, and the user told, before
// a save could replace it with defaults; the databases are the installation's and are
// never written, so they are only reported.
enum class OnDamage
{
    report,
    keepAside,
};

void refuse(const juce::File& file, const juce::String& reason, OnDamage onDamage)
{
    std::printf("Ignoring unreadable file %s: it %s\n", file.getFullPathName().toRawUTF8(),
                reason.toRawUTF8());
    std::fflush(stdout);
    if (onDamage == OnDamage::keepAside)
        DamagedFile::moveAside(file, reason);
}

std::unique_ptr<juce::XmlElement> readStreamFile(const juce::File& file, const char* rootTag,
                                                 OnDamage onDamage)
{
    // A folder or a special file in the file's place is refused below, not skipped.
    if (file == juce::File() || !file.exists())
        return nullptr;
    std::unique_ptr<juce::XmlElement> element;
    auto result = PlayerDataStream::readFile(file, CheckedXml::fileLimits, element);
    if (result.wasOk() && !element->hasTagName(rootTag))
    {
        result =
            juce::Result::fail("is a <" + element->getTagName() + ">, not a <" + rootTag + ">");
        element.reset();
    }
    if (result.failed())
        refuse(file, result.getErrorMessage(), onDamage);
    return element;
}

int32_t slotOf(const juce::XmlElement& snapshot)
{
    return snapshot.getIntAttribute("num", -1);
}
} // namespace

bool Tonedeck::writeStreamFile(const juce::File& file, const juce::XmlElement& element)
{
    const bool ok = file != juce::File() && PlayerDataStream::writeFile(file, element);
    noteWrite(ok, file);
    return ok;
}

void Tonedeck::noteWrite(bool ok, const juce::File& file)
{
    if (ok)
    {
        ++fileWrites.written;
        return;
    }
    ++fileWrites.failed;
    std::printf("Error writing %s\n", file.getFullPathName().toRawUTF8());
    std::fflush(stdout);
}

// ---- "plugin.prefs" ---------------------------------------------------------------------

void Tonedeck::loadPreferences()
{
    const auto root =
        readStreamFile(PlayerFiles::pluginPrefsFile(), kPreferencesTag, OnDamage::keepAside);
    if (root == nullptr)
        return;

    bool sawUiPrefs = false;
    for (auto* child : root->getChildIterator())
    {
        if (child->hasTagName("lastpreset"))
        {
            lastPresetId = child->getStringAttribute("presetid").toStdString();
        }
        else if (child->hasTagName(kStateTag))
        {
            // Older files kept the snapshots here.
            const int32_t slot = slotOf(*child);
            if (slot >= 0 && slot < kNumSnapshots)
                snapshots[static_cast<size_t>(slot)] = std::make_unique<juce::XmlElement>(*child);
        }
        else if (child->hasTagName(kFavouritesTag))
        {
            // Older files kept the favourites here too. They name presets that are read
            // only later, so they are applied with "preferred.prefs".
            olderFavourites.push_back(std::make_unique<juce::XmlElement>(*child));
        }
        else if (child->hasTagName("ui_prefs"))
        {
            sawUiPrefs = true;
            lcdColour = child->getIntAttribute("lcd", 2);
            showAnimation = child->getIntAttribute("anim", 1);
            popupOnMouseOver = child->getIntAttribute("over", 1);
            popupOnClick = child->getIntAttribute("clic", 1);
            showAssignments = child->getIntAttribute("assign", 0);
        }
    }
    if (!sawUiPrefs)
        lcdColour = 2;

    const auto tune = CheckedXml::numberAttribute(*root, "tune", -1.0);
    if (!tune)
    {
        std::printf("Ignoring the tune of %s: it is no number\n",
                    PlayerFiles::pluginPrefsFile().getFullPathName().toRawUTF8());
        std::fflush(stdout);
    }
    else if (*tune >= 0.0)
        setParameterNotifyingHost(kMasterTuneParameter, static_cast<float>(std::min(*tune, 1.0)));
}

bool Tonedeck::savePreferences()
{
    juce::XmlElement root(kPreferencesTag);
    if (currentPreset != nullptr)
        root.createNewChildElement("lastpreset")
            ->setAttribute("presetid", CheckedXml::stringFromUtf8(currentPreset->ids));
    auto* ui = root.createNewChildElement("ui_prefs");
    ui->setAttribute("lcd", static_cast<int>(lcdColour));
    ui->setAttribute("anim", static_cast<int>(showAnimation));
    ui->setAttribute("over", static_cast<int>(popupOnMouseOver));
    ui->setAttribute("clic", static_cast<int>(popupOnClick));
    ui->setAttribute("assign", static_cast<int>(showAssignments));
    root.setAttribute("tune", static_cast<double>(getParameter(kMasterTuneParameter)));
    return writeStreamFile(PlayerFiles::pluginPrefsFile(), root);
}

// ---- "preferred.prefs" and "snap.prefs" -------------------------------------------------

void Tonedeck::loadPreferredPresets()
{
    if (presetManager != nullptr)
        for (const auto& favourites : olderFavourites)
            presetManager->addFavourite(favourites.get());
    olderFavourites.clear();

    const auto root =
        readStreamFile(PlayerFiles::preferredPrefsFile(), kPreferredTag, OnDamage::keepAside);
    if (root == nullptr || presetManager == nullptr)
        return;
    for (auto* child : root->getChildIterator())
        if (child->hasTagName(kFavouritesTag))
            presetManager->addFavourite(child);
}

bool Tonedeck::savePreferredPresets(bool deferred)
{
    if (deferred)
    {
        markFavouritesChanged();
        return true;
    }
    if (presetManager == nullptr)
        return false;
    juce::XmlElement root(kPreferredTag);
    // Children are prepended in reverse: appending walks the list each time.
    auto favourites = presetManager->favouritesToXml(CheckedXml::fileLimits.maxAttributes);
    for (auto it = favourites.rbegin(); it != favourites.rend(); ++it)
        root.prependChildElement(it->release());
    return writeStreamFile(PlayerFiles::preferredPrefsFile(), root);
}

void Tonedeck::loadSnapshots()
{
    const auto root =
        readStreamFile(PlayerFiles::snapPrefsFile(), kSnapshotsTag, OnDamage::keepAside);
    if (root == nullptr)
        return;
    for (auto* child : root->getChildIterator())
    {
        if (!child->hasTagName(kStateTag))
            continue;
        const int32_t slot = slotOf(*child);
        if (slot >= 0 && slot < kNumSnapshots)
            snapshots[static_cast<size_t>(slot)] = std::make_unique<juce::XmlElement>(*child);
    }
}

bool Tonedeck::saveSnapshots(bool deferred)
{
    if (deferred)
    {
        markSnapshotsChanged();
        return true;
    }
    juce::XmlElement root(kSnapshotsTag);
    for (const auto& snapshot : snapshots)
        if (snapshot != nullptr)
            root.addChildElement(new juce::XmlElement(*snapshot));
    return writeStreamFile(PlayerFiles::snapPrefsFile(), root);
}

// ---- Preset databases and user presets --------------------------------------------------

int32_t Tonedeck::loadPresetDatabase()
{
    if (presetManager == nullptr)
        return 0;
    // Missing, damaged and foreign files are skipped: the player runs with what it read.
    // The engines' order of loading, and each file's own order, give the order the
    // start-up preset is looked for in when no last preset can be restored.
    // A large library is read at every start: its text is read once, straight into the
    // records, which build their elements only if ever asked.
    factoryReadOrder.clear();
    for (const int32_t id : kEngineLoadOrder)
    {
        if (getProxy(id) == nullptr)
            continue;
        const auto file = PlayerFiles::presetDatabaseFile(id);
        if (file == juce::File() || !file.exists())
            continue;
        PlayerDataStream::Text text;
        auto result = PlayerDataStream::readFileText(file, CheckedXml::fileLimits, text);
        if (result.wasOk())
            result = CPresetManager::loadDatabaseText(std::move(text.bytes), text.view,
                                                      *presetManager, &factoryReadOrder);
        if (result.failed())
            refuse(file, result.getErrorMessage(), OnDamage::report);
    }
    return 0;
}

void Tonedeck::loadUserPresets()
{
    if (presetManager == nullptr)
        return;
    const auto file = PlayerFiles::userPresetsFile();
    if (!file.exists())
        return;
    std::unique_ptr<juce::XmlElement> root;
    const auto result = CheckedXml::readFile(file, CheckedXml::fileLimits, kUserPresetsTag, root);
    if (result.failed())
    {
        refuse(file, result.getErrorMessage(), OnDamage::keepAside);
        return;
    }
    std::vector<std::string> readIds;
    CPresetManager::loadPresetList(root.get(), *presetManager, &readIds);
    // A preset the file holds but that could not be taken would be missing from the next
    // save: the file as it was is kept beside it.
    const auto held = static_cast<size_t>(
        std::count_if(root->getChildIterator().begin(), root->getChildIterator().end(),
                      [](const juce::XmlElement* child) { return child->hasTagName("Preset"); }));
    if (readIds.size() < held)
        DamagedFile::copyAside(file, "holds " + juce::String(juce::int64(held - readIds.size())) +
                                         " preset(s) that could not be read");
}

void Tonedeck::saveUserPresets()
{
    ++userPresetSaves;
    if (presetManager == nullptr)
        return;
    const auto root = presetManager->userPresetsToXml();
    if (root == nullptr)
        return;
    const auto file = PlayerFiles::userPresetsFile();
    // Written as it is read: a file its own reader refused would lose every user preset at
    // the next start, so one that would not be read back is not written, and the previous
    // file stays.
    noteWrite(SafeFileWriter::writeXml(file, *root, CheckedXml::fileLimits).wasOk(), file);
}

void Tonedeck::removeLeftoverSaves()
{
    for (const auto& file : {PlayerFiles::userPresetsFile(), PlayerFiles::pluginPrefsFile(),
                             PlayerFiles::preferredPrefsFile(), PlayerFiles::snapPrefsFile(),
                             PlayerFiles::midiPrefsFile(), PlayerFiles::standalonePrefsFile()})
        SafeFileWriter::removeLeftovers(file);
}

// ---- Preset banks -----------------------------------------------------------------------

juce::File Tonedeck::askForFile(const FileRequest& request)
{
    if (fileAsker)
        return fileAsker(request);
    juce::FileChooser chooser(request.title, request.startFolder, request.pattern);
    if (request.save)
        return chooser.browseForFileToSave(true) ? chooser.getResult() : juce::File();
    return chooser.browseForFileToOpen() ? chooser.getResult() : juce::File();
}

void Tonedeck::importBank()
{
    if (presetManager == nullptr)
        return;
    FileRequest request;
    request.title = "Select preset bank to import";
    request.startFolder = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    request.pattern = presetBankWildcard;
    const auto file = askForFile(request);
    if (file == juce::File())
        return;

    const auto bank = PlayerDataStream::readFile(file);
    if (presetManager->importBank(bank.get()) != 0)
    {
        Alert::show("Error",
                    ("An error occurs while importing " + file.getFullPathName()).toStdString());
        return;
    }
    // Imported presets are user presets: keep them even if the program ends abruptly.
    saveUserPresets();
}

void Tonedeck::exportPresetList()
{
    if (presetManager == nullptr)
        return;
    presetManager->getNumPresets(); // the list as the browser shows it, brought up to date
    const auto bank = presetManager->exportBank();
    if (bank == nullptr)
    {
        Alert::show("Export presets", "There is no preset to export");
        return;
    }
    FileRequest request;
    request.save = true;
    request.title = "Export current preset list";
    request.startFolder = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    request.pattern = presetBankWildcard;
    const auto chosen = askForFile(request);
    if (chosen == juce::File())
        return;
    writeStreamFile(chosen.withFileExtension(presetBankExtension), *bank);
}

// ---- State ------------------------------------------------------------------------------

std::unique_ptr<juce::XmlElement> Tonedeck::createStateXml()
{
    auto element = std::make_unique<juce::XmlElement>(kStateTag);
    if (currentPreset != nullptr)
    {
        element->setAttribute("preset_identifier", CheckedXml::stringFromUtf8(currentPreset->ids));
        for (int32_t i = 0; i < kNumHostParameters; ++i)
            element->setAttribute(juce::String(i), static_cast<double>(getParameter(i)));
    }
    element->setAttribute("tune", static_cast<double>(getParameter(kMasterTuneParameter)));
    for (const auto& setting : kPerformanceSettings)
        element->setAttribute(setting.name, static_cast<double>(getPerfParam(setting.type)));
    return element;
}

bool Tonedeck::applyStateXml(const juce::XmlElement& element)
{
    if (!element.hasTagName(kStateTag) || presetManager == nullptr)
        return false;

    // Every number is read before anything changes: one that is no number (or one the GUI
    // library's reader would overflow on) refuses the whole element.
    std::array<double, kNumHostParameters> stored{};
    std::array<double, std::size(kPerformanceSettings)> settings{};
    juce::String badName;
    const auto number = [&element, &badName](const juce::String& name, double fallback)
    {
        const auto value = CheckedXml::numberAttribute(element, name, fallback);
        if (!value && badName.isEmpty())
            badName = name;
        return value.value_or(fallback);
    };
    for (int32_t i = 0; i < kNumHostParameters; ++i)
        stored[static_cast<size_t>(i)] = number(juce::String(i), -1.0);
    const double tune = number("tune", -1.0);
    for (size_t k = 0; k < settings.size(); ++k)
        settings[k] = number(kPerformanceSettings[k].name, -10.0);
    if (badName.isNotEmpty())
    {
        std::printf("Ignoring a state element: its attribute \"%s\" is no number\n",
                    badName.toRawUTF8());
        std::fflush(stdout);
        return false;
    }

    auto* preset =
        presetManager->getPresetById(element.getStringAttribute("preset_identifier").toStdString());
    if (preset == nullptr)
        return false;

    selectPreset(preset);

    for (int32_t i = 0; i < kNumHostParameters; ++i)
    {
        // Absent (-1), negative or NaN: not stored. A host value is at most 1.
        const double value = stored[static_cast<size_t>(i)];
        if (!(value >= 0.0))
            continue;
        const auto clamped = static_cast<float>(std::min(value, 1.0));
        if (auto* incoming = incomingProxy.load(); incoming != nullptr && switchPending.load())
            incoming->setParameter(i, clamped);
        setParameterNotifyingHost(i, clamped);
    }

    if (tune >= 0.0 && tune <= 1.0)
        setParameterNotifyingHost(kMasterTuneParameter, static_cast<float>(tune));

    CVelmoraInstrument* engine = incomingProxy.load();
    if (engine == nullptr)
        engine = currentProxy.load();
    if (engine != nullptr)
    {
        for (size_t k = 0; k < settings.size(); ++k)
        {
            // The settings are small steps and counts; anything else (NaN, infinities, values
            // no int holds) is no setting.
            const double value = settings[k];
            if (value >= -9.0 && value <= kLargestPerformanceStep)
                engine->setPerfParam(kPerformanceSettings[k].type, static_cast<int>(value));
        }
    }
    return true;
}

void Tonedeck::getStateInformation(juce::MemoryBlock& destData)
{
    if (!initialisationComplete.load())
        return;
    const auto element = createStateXml();
    destData = PlayerDataStream::toMemory(*element);
}

void Tonedeck::setStateInformation(const void* data, int32_t sizeInBytes)
{
    if (!initialisationComplete.load() || data == nullptr || sizeInBytes <= 0)
        return;
    // A host's block is checked within the limits of one state element, so that no block
    // can take the message thread or its memory for long; a refused one changes nothing.
    std::unique_ptr<juce::XmlElement> element;
    const auto result = PlayerDataStream::read(data, static_cast<size_t>(sizeInBytes),
                                               CheckedXml::stateLimits, element);
    if (result.failed())
    {
        std::printf("Ignoring the host's state: it %s\n", result.getErrorMessage().toRawUTF8());
        std::fflush(stdout);
        return;
    }
    applyStateXml(*element);
}
