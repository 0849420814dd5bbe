#pragma once

// Every engine F preset of one kind (programs or multis) found under the installation
// folder: one VelmoraPreset per identifier, look-ups by identifier, the preset "Default"
// created on first need, an index from category values to identifiers for the filters,
// and the kind's preferred preset. Listeners hear of changes through messages the GUI
// library delivers later on the message thread, so a listener never runs inside the
// operation that caused it.
//
// Codes posted (second and third values always 0):
//   1 a preset's name changed (the preset)      2 a preset's attributes changed (the preset)
//   5 the list gained a preset (null)           7 a modified flag changed (null)
//   8 reserved (the preset)                     9 a preset was loaded (the preset)
// A message the queue does not take (no message loop, loop ending) is dropped.
//
// The manager owns every preset it creates, listed or not: a file whose identifier a later
// file takes stays allocated until the manager goes, reachable through nothing. Files that
// cannot be read, are damaged, have another type or no identifier are not listed; each is
// named with its reason on the standard output. The list only grows; nothing is written.
//
// Message thread only; no lock.

#include "engines/meridan/plugin/PresetAttributeTable.h"
#include "engines/meridan/plugin/VelmoraFindFolder.h"
#include "engines/meridan/plugin/VelmoraPreferedPresetManager.h"
#include "engines/meridan/plugin/VelmoraPreset.h"

#include <juce_events/juce_events.h>

#include <map>
#include <memory>
#include <set>
#include <vector>

namespace meridan
{
class VelmoraPresetManagerListener
{
public:
    virtual ~VelmoraPresetManagerListener() = default;
    virtual void presetManagerChanged(int code, int a, int b, VelmoraPreset* preset) = 0;
};

// The message both the managers and the filter managers post to themselves.
struct VelmoraPresetMessage final : public juce::Message
{
    VelmoraPresetMessage(int c, int first, int second, VelmoraPreset* p)
        : code(c)
        , a(first)
        , b(second)
        , preset(p)
    {
    }
    int code, a, b;
    VelmoraPreset* preset;
};

class VelmoraPresetManager : public juce::MessageListener, public VelmoraPresetManagerInterface
{
public:
    enum Code
    {
        nameChanged = 1,
        attributesChanged = 2,
        presetAdded = 5,
        modifiedChanged = 7,
        code8 = 8,
        presetLoadedCode = 9
    };
    static constexpr const char* kDefaultId = "Default";
    // The scan goes no deeper below the installation folder (and follows no links).
    static constexpr int kMaxScanDepth = 32;

    using Index = std::map<juce::String, std::multimap<juce::String, juce::String>>;

    // kind 0 programs, 1 multis: names the preferred-preset file, read here.
    VelmoraPresetManager(int kind, const VelmoraFindFolder& folder);
    ~VelmoraPresetManager() override;

    void handleMessage(const juce::Message& message) override;

    // Takes the preset; lists it under its identifier (a preset listed there before is no
    // longer listed). With notify, posts code 5.
    virtual VelmoraPreset* addPreset(std::unique_ptr<VelmoraPreset> preset, bool notify);
    virtual void addListener(VelmoraPresetManagerListener* listener);
    virtual void removeListener(VelmoraPresetManagerListener* listener);
    virtual void getCategoryKeys(juce::StringArray& keys);
    virtual void getCategoryValues(const juce::String& key, juce::StringArray& values);
    // The listed preset, else the default preset.
    virtual VelmoraPreset* getPreset(const juce::String& identifier);
    virtual VelmoraPreset* getDefaultPreset();
    virtual void setValuesIgnoreCase(bool ignoreCase) { valuesIgnoreCase = ignoreCase; }
    virtual void rebuildIndex();
    // Does not rebuild the index: callers rebuild first.
    virtual void getPresetIdsFor(const juce::String& key, const juce::String& value,
                                 std::set<juce::String>& identifiers);
    virtual juce::String getColumnKey(int column) const;

    // VelmoraPresetManagerInterface
    void presetAttributesChanged(VelmoraPreset* preset) override;
    void presetNameChanged(VelmoraPreset* preset) override;
    void presetCode8(VelmoraPreset* preset) override;
    void presetLoaded(VelmoraPreset* preset) override;
    void presetModifiedChanged(VelmoraPreset* preset) override;
    bool isMultiValued(const juce::String& key) const override;
    bool getKeyFlag3(const juce::String& key) const override;

    VelmoraPreset* getPreferredPreset();
    void postPresetMessage(int code, VelmoraPreset* preset);

    int getKind() const noexcept { return kind; }
    const std::set<juce::String>& getPresetIds() const noexcept { return presetIds; }
    const PresetAttributeTable& getTable() const noexcept { return table; }
    const juce::File& getInstallFolder() const noexcept { return folderFinder.getInstallFolder(); }
    const VelmoraPreferedPresetManager& getPreferred() const noexcept { return preferred; }
    const juce::String& getTypeTag() const noexcept { return typeTag; }
    const juce::String& getExtension() const noexcept { return extension; }
    const juce::String& getNewPresetName() const noexcept { return newPresetName; }
    // The index must be rebuilt before its look-ups are current.
    bool isIndexStale() const noexcept { return indexDirty; }
    // The listed preset, or null (no default preset is made).
    VelmoraPreset* findPreset(const juce::String& identifier) const;
    // Every listed preset, by identifier.
    const std::map<juce::String, VelmoraPreset*>& getListedPresets() const noexcept
    {
        return presets;
    }

protected:
    // Called once by the derived manager's constructor.
    void scanPresets(const juce::String& typeTag, const juce::String& extension,
                     const PresetAttributeTable& table, const juce::String& newPresetName);
    // A new demo preset "Default" of this kind, not yet listed.
    std::unique_ptr<VelmoraPreset> createDefaultPreset();
    Index& getIndex() noexcept { return index; }
    void setIndexClean() noexcept { indexDirty = false; }

private:
    void scanFolder(const juce::File& folder, int depth);
    void addScannedFile(const juce::File& file);

    int kind;
    PresetAttributeTable table;
    const VelmoraFindFolder& folderFinder;
    juce::String extension;
    juce::String typeTag;
    std::set<VelmoraPresetManagerListener*> listeners;
    std::map<juce::String, VelmoraPreset*> presets;
    std::set<juce::String> presetIds;
    Index index;
    bool indexDirty = true;
    juce::String newPresetName{"Untitled"};
    bool valuesIgnoreCase = true;
    VelmoraPreferedPresetManager preferred;
    // Every preset this manager made, listed or not; deleted with the manager.
    std::vector<std::unique_ptr<VelmoraPreset>> owned;
};
} // namespace meridan
