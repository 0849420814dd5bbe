/*
 * Walks the installation folder, wraps matching files in presets and lists them by identifier,
 * while a separate vector owns them so that raw pointers held elsewhere stay valid as long as the
 * manager lives. Changes reach the callbacks near the end, which post messages that handleMessage
 * later hands to the listeners. The category index is derived from the listed presets and the
 * attribute table; a stale flag delays its rebuild until a category query. scanPresets has to run
 * before the other operations are useful, since it sets the type tag, extension and table they
 * work with.
 */
#include "engines/meridan/plugin/VelmoraPresetManager.h"

#include "platform/DamagedFile.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace meridan
{
namespace
{
// True for "." or "...", false for ".a" and for an empty name.
bool onlyDots(const juce::String& name)
{
    return name.isNotEmpty() && name.containsOnly(".");
}

// A folder's files and subfolders from one listing, each by name. Deterministic: the order
// decides which of two files with one identifier is listed. The listing gives each entry's type,
// so an entry is looked up on its own only when it is a symbolic link (followed, as a lookup
// does): two listings of every folder and a lookup of every entry made the scan most of an
// instance's start.
struct FolderListing
{
    juce::Array<juce::File> files;
    juce::Array<juce::File> folders;
};

FolderListing listByName(const juce::File& folder)
{
    FolderListing listing;
    std::error_code error;
    // With an error code instead of exceptions, a folder that cannot be opened gives an empty
    // listing, and a failure midway keeps the entries read so far.
    std::filesystem::directory_iterator entry(folder.getFullPathName().toStdString(), error);
    for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error))
    {
        std::error_code typeError;
        // False when the type cannot be found, so a broken link lands among the files. A link to a
        // folder lands among the folders, where scanFolder drops it.
        const bool isFolder = entry->is_directory(typeError);
        (isFolder ? listing.folders : listing.files)
            .add(juce::File(juce::String::fromUTF8(entry->path().c_str())));
    }
    // The comparison is case-sensitive: "B" sorts before "a".
    const auto byName = [](const juce::File& x, const juce::File& y)
    { return x.getFileName().compare(y.getFileName()) < 0; };
    std::sort(listing.files.begin(), listing.files.end(), byName);
    std::sort(listing.folders.begin(), listing.folders.end(), byName);
    return listing;
}
} // namespace

// The folder finder is kept by reference, so it must outlive the manager.
VelmoraPresetManager::VelmoraPresetManager(int presetKind, const VelmoraFindFolder& folder)
    : kind(presetKind)
    , folderFinder(folder)
    , preferred(VelmoraPreferedPresetManager::fileFor(folder.getInstallFolder(), presetKind))
{
}

VelmoraPresetManager::~VelmoraPresetManager()
{
    listeners.clear();
    presets.clear();
    owned.clear();
}

void VelmoraPresetManager::handleMessage(const juce::Message& message)
{
    const auto* m = dynamic_cast<const VelmoraPresetMessage*>(&message);
    if (m == nullptr)
        return;
    // A copy: a listener may come or go while the message is handed round.
    const auto current = listeners;
    // The look-up in the live set skips a listener that an earlier one removed during this round;
    // one added during the round first hears the next message.
    for (auto* listener : current)
        if (listeners.count(listener) != 0)
            listener->presetManagerChanged(m->code, m->a, m->b, m->preset);
}

VelmoraPreset* VelmoraPresetManager::addPreset(std::unique_ptr<VelmoraPreset> preset, bool notify)
{
    if (preset == nullptr)
        return nullptr;
    auto* raw = preset.get();
    owned.push_back(std::move(preset));
    const auto& id = raw->getPresetId();
    presetIds.insert(id);
    // A new identifier gives a null slot here. When two files both carry "P1", the slot already
    // holds the first, which is reported and then replaced; it stays in owned, so pointers to it
    // do not dangle.
    auto& slot = presets[id];
    if (slot != nullptr && slot != raw)
        std::printf("Preset Manager : %s and %s share the identifier %s; the second is listed\n",
                    slot->getFile().getFullPathName().toRawUTF8(),
                    raw->getFile().getFullPathName().toRawUTF8(), id.toRawUTF8());
    slot = raw;
    // Marking instead of rebuilding lets a long scan cost one rebuild at the first query.
    indexDirty = true;
    if (notify)
        postPresetMessage(presetAdded, nullptr);
    return raw;
}

void VelmoraPresetManager::addListener(VelmoraPresetManagerListener* listener)
{
    if (listener != nullptr)
        listeners.insert(listener);
}

void VelmoraPresetManager::removeListener(VelmoraPresetManagerListener* listener)
{
    listeners.erase(listener);
}

void VelmoraPresetManager::getCategoryKeys(juce::StringArray& keys)
{
    if (indexDirty)
        rebuildIndex();
    for (const auto& entry : index)
        keys.add(entry.first);
}

void VelmoraPresetManager::getCategoryValues(const juce::String& key, juce::StringArray& values)
{
    if (indexDirty)
        rebuildIndex();
    // The index has one entry per value and preset, so a value shared by three presets is added
    // three times before the duplicates go. With case ignored, "Bass" and "bass" also become one,
    // the first being kept.
    for (const auto& entry : index[key])
        values.add(entry.first);
    values.removeDuplicates(valuesIgnoreCase);
}

VelmoraPreset* VelmoraPresetManager::findPreset(const juce::String& identifier) const
{
    const auto it = presets.find(identifier);
    return it != presets.end() ? it->second : nullptr;
}

VelmoraPreset* VelmoraPresetManager::getPreset(const juce::String& identifier)
{
    if (auto* preset = findPreset(identifier))
        return preset;
    return getDefaultPreset();
}

std::unique_ptr<VelmoraPreset> VelmoraPresetManager::createDefaultPreset()
{
    auto preset =
        std::make_unique<VelmoraPreset>(typeTag, this, extension, folderFinder.getInstallFolder());
    preset->makeDemoPreset();
    preset->setPresetId(kDefaultId);
    preset->setName(kDefaultId);
    return preset;
}

VelmoraPreset* VelmoraPresetManager::getDefaultPreset()
{
    // A scanned file with this identifier takes precedence. Otherwise the new preset is listed, so
    // later calls find it, and listeners are told because the list grew outside a scan.
    if (auto* preset = findPreset(kDefaultId))
        return preset;
    return addPreset(createDefaultPreset(), true);
}

void VelmoraPresetManager::rebuildIndex()
{
    // Starting from nothing drops entries for values a preset no longer has and for presets no
    // longer listed.
    index.clear();
    const auto keys = table.getKeys();
    for (const auto& [id, preset] : presets)
    {
        for (const auto& key : keys)
        {
            if (isMultiValued(key))
            {
                juce::StringArray values;
                preset->getAttributeValues(key, values);
                // A preset "P1" with the values "Bass" and "Lead" gets two entries under the key.
                // Empty values are left out, so no empty category arises from them.
                for (const auto& v : values)
                    if (v.isNotEmpty())
                        index[key].emplace(v, id);
            }
            else if (const auto v = preset->getAttribute(key); v.isNotEmpty())
            {
                index[key].emplace(v, id);
            }
        }
    }
    indexDirty = false;
}

void VelmoraPresetManager::getPresetIdsFor(const juce::String& key, const juce::String& value,
                                           std::set<juce::String>& identifiers)
{
    // Matches the value exactly, including case, and adds to the set without clearing it, so a
    // caller can gather several values into one union.
    const auto range = index[key].equal_range(value);
    for (auto it = range.first; it != range.second; ++it)
        identifiers.insert(it->second);
}

juce::String VelmoraPresetManager::getColumnKey(int column) const
{
    const auto it = table.columns.find(column);
    return it != table.columns.end() ? it->second : juce::String();
}

void VelmoraPresetManager::presetAttributesChanged(VelmoraPreset* preset)
{
    // Set before posting, so a listener that queries categories on hearing the message gets a
    // rebuilt index.
    indexDirty = true;
    postPresetMessage(attributesChanged, preset);
}

void VelmoraPresetManager::presetNameChanged(VelmoraPreset* preset)
{
    postPresetMessage(nameChanged, preset);
}

void VelmoraPresetManager::presetCode8(VelmoraPreset* preset)
{
    postPresetMessage(code8, preset);
}

void VelmoraPresetManager::presetLoaded(VelmoraPreset* preset)
{
    postPresetMessage(presetLoadedCode, preset);
}

void VelmoraPresetManager::presetModifiedChanged(VelmoraPreset* preset)
{
    postPresetMessage(modifiedChanged, preset);
}

bool VelmoraPresetManager::isMultiValued(const juce::String& key) const
{
    if (!table.hasKey(key))
        return false;
    const auto it = table.multiValued.find(key);
    return it != table.multiValued.end() && it->second;
}

bool VelmoraPresetManager::getKeyFlag3(const juce::String& key) const
{
    // A key without an entry counts as true, the opposite of isMultiValued; unknown keys get true
    // as well.
    const auto it = table.flag3.find(key);
    return it == table.flag3.end() || it->second;
}

VelmoraPreset* VelmoraPresetManager::getPreferredPreset()
{
    return getPreset(preferred.getPreferred());
}

void VelmoraPresetManager::postPresetMessage(int code, VelmoraPreset* preset)
{
    postMessage(new VelmoraPresetMessage(code, 0, 0, preset)); // dropped when not queued
}

void VelmoraPresetManager::scanPresets(const juce::String& tag, const juce::String& ext,
                                       const PresetAttributeTable& attributeTable,
                                       const juce::String& newName)
{
    // These are stored before the scan because scanFolder compares the extension and
    // addScannedFile passes on the type tag.
    table = attributeTable;
    extension = ext;
    typeTag = tag;
    newPresetName = newName;
    const auto& installFolder = folderFinder.getInstallFolder();
    if (installFolder.isDirectory())
        scanFolder(installFolder, 0);
    // Added to the manager's own copy of the table, even when the folder is missing. The next
    // index rebuild takes them in with the other keys.
    table.addKey(VelmoraPreset::kDemo, 0, PresetAttributeTable::kNoColumn);
    table.addValues(VelmoraPreset::kDemo, {"True", "False"});
    table.addKey(VelmoraPreset::kFactUser, 4, PresetAttributeTable::kNoColumn);
    table.addValues(VelmoraPreset::kFactUser, {"Factory", "User"});
}

void VelmoraPresetManager::scanFolder(const juce::File& folder, int depth)
{
    const FolderListing listing = listByName(folder);
    // A folder's files come before those of its subfolders, so with a shared identifier the deeper
    // file is the one listed. The extension must match in case and include its dot.
    for (const auto& file : listing.files)
        if (!onlyDots(file.getFileName()) && file.getFileExtension() == extension)
            addScannedFile(file);
    // Folders at depth 32 still have their files read, but nothing below them is visited.
    if (depth >= kMaxScanDepth)
        return;
    // A link could point back to a parent folder and make the scan read the same files again.
    for (const auto& sub : listing.folders)
        if (!onlyDots(sub.getFileName()) && !sub.isSymbolicLink())
            scanFolder(sub, depth + 1);
}

void VelmoraPresetManager::addScannedFile(const juce::File& file)
{
    auto preset = std::make_unique<VelmoraPreset>(typeTag, this, file);
    auto result = preset->getLastReadResult(); // the constructor read the header
    // Without this test, files lacking an identifier would all compete for the one empty key.
    if (result.wasOk() && preset->getPresetId().isEmpty())
        result = juce::Result::fail("the header gives no identifier");
    if (result.failed())
    {
        std::printf("Preset Manager : skipped %s : %s\n", file.getFullPathName().toRawUTF8(),
                    result.getErrorMessage().toRawUTF8());
        // Kept beside itself and named to the user once; whatever names it plays the
        // default in its place.
        DamagedFile::copyAside(file, "cannot be listed (" + result.getErrorMessage() +
                                         "); the engine plays its default program in its place");
        return;
    }
    // No message per file; on the failure path above, the preset is freed on return because owned
    // never received it.
    addPreset(std::move(preset), false);
}
} // namespace meridan
