#pragma once

// A view of one preset manager: the presets matching a set of category criteria, sorted by
// one attribute, with one current preset that it loads into the engine through its chunk
// handler, and a state record that saves and restores the selection, its sound and the
// filter slots.
//
// Criteria: values of one key are alternatives (OR), different keys must all match (AND);
// keys the manager's table does not know are ignored. Sort: by the lower-cased first value
// of the sort key (ascending for a direction above 0, else descending), ties and an empty
// sort key by name ignoring case.
//
// Listeners hear, one turn of the message loop later:
//   0 criteria cleared or rebuilt from the slots (a: 0 or the slot)   3 sort order changed
//   (a: the direction; the key through getSortOrder)   4 a preset was selected (a: filter
//   id; the preset)   11 a slot's key was set (a: the slot)   12 a part was chosen (Meridan
//   multis; a: the part)   and the manager's own codes 1, 2, 5, 7, 8, 9 relayed unchanged.
//
// State record (int32 little-endian, texts zero-terminated UTF-8): the current preset's
// identifier, the chunk handler's data, the slot count, then per slot in ascending number
// its number, key, value count and values. A record from outside is read defensively:
// reading stops where the stream ends and no count is taken beyond it.
//
// Message thread only; no lock. The manager outlives the filter manager.

#include "engines/meridan/plugin/VelmoraPresetManager.h"

#include <juce_events/juce_events.h>

#include <map>
#include <set>
#include <vector>

namespace meridan
{
class VelmoraPresetFilterManagerListener
{
public:
    virtual ~VelmoraPresetFilterManagerListener() = default;
    virtual void presetFilterChanged(int code, int a, int b, VelmoraPreset* preset) = 0;
};

class VelmoraPresetFilterManager : public juce::MessageListener, public VelmoraPresetManagerListener
{
public:
    enum Code
    {
        criteriaChanged = 0,
        sortOrderChanged = 3,
        presetSelected = 4,
        slotKeySet = 11,
        partSelected = 12
    };

    struct Slot
    {
        juce::String key;
        juce::StringArray values;
    };

    VelmoraPresetFilterManager() = default;
    ~VelmoraPresetFilterManager() override;

    void handleMessage(const juce::Message& message) override;

    // Listens to the manager, then selects and loads its preferred (or default) preset.
    virtual void attach(VelmoraPresetChunkInterface* handler, VelmoraPresetManager* manager,
                        int filterId);
    virtual void addListener(VelmoraPresetFilterManagerListener* listener);
    virtual void removeListener(VelmoraPresetFilterManagerListener* listener);
    virtual bool hasPresetsFor(const juce::String& key, const juce::String& value);
    // on stores the pair (again when stored); off removes every copy of it.
    virtual void setFilter(const juce::String& key, const juce::String& value, bool on);
    virtual bool isFilterSet(const juce::String& key, const juce::String& value) const;
    virtual void clearFilters();
    virtual int getNumPresets();
    // Each listed name; the current preset's gets "*" while it is modified.
    virtual void getPresetNames(juce::StringArray& names);
    virtual VelmoraPreset* getPresetAt(int position);
    // Among all the manager's presets: the listed one, else the default preset.
    virtual VelmoraPreset* getPresetById(const juce::String& identifier);
    virtual int indexOf(const VelmoraPreset* preset);
    virtual void setSortOrder(const juce::String& key, int direction);
    virtual void getSortOrder(juce::String& key, int& direction) const;
    // Reverts the preset left (its unsaved edits are dropped), loads the new one, posts 4.
    // The current preset again does nothing unless forced.
    virtual void selectPreset(VelmoraPreset* preset, bool force);
    // The current preset, or the manager's default preset before any selection.
    virtual VelmoraPreset* getCurrentPreset();
    virtual bool isMultiValued(const juce::String& key) const;
    virtual void setUnusedFlag(bool flag) { unusedFlag = flag; }
    virtual void loadPreset(VelmoraPreset* preset);
    virtual void setModified(VelmoraPreset* preset, bool modified, bool notify);
    virtual void restoreState(juce::InputStream& input);
    // restoreState's work: false when the record was cut short or held an impossible count
    // (what follows it on the stream cannot be read then).
    bool restoreRecord(juce::InputStream& input);
    virtual void saveState(juce::OutputStream& output);
    // name, or base_n with the first free n from 2 (or from the name's own number suffix).
    virtual juce::String makeUniqueName(const juce::String& name);
    virtual juce::String getColumnKey(int column) const;
    virtual void rebuildList();
    virtual void sortList();

    // VelmoraPresetManagerListener: relays the manager's messages to this one's listeners.
    void presetManagerChanged(int code, int a, int b, VelmoraPreset* preset) override;

    void setSlotKey(int slot, const juce::String& key);
    // Stores the slot's values, then rebuilds the criteria from every slot with a key.
    void setSlotValues(int slot, const juce::StringArray& values);
    const std::map<int, Slot>& getSlots() const noexcept { return slots; }

    VelmoraPresetManager* getManager() const noexcept { return manager; }
    VelmoraPresetChunkInterface* getChunkHandler() const noexcept { return chunkHandler; }
    int getFilterId() const noexcept { return filterId; }
    bool isFilterActive() const noexcept { return filterActive; }

protected:
    void postFilterMessage(int code, int a, VelmoraPreset* preset);
    // The base selection, with no re-selection test.
    void switchTo(VelmoraPreset* preset);
    VelmoraPreset* getSelected() const noexcept { return current; }

private:
    void rebuildIfDirty()
    {
        if (listDirty)
            rebuildList();
    }

    VelmoraPresetManager* manager = nullptr;
    VelmoraPresetChunkInterface* chunkHandler = nullptr;
    // The handler's sound as it was attached, before any load.
    juce::MemoryBlock defaultSound;
    VelmoraPreset* current = nullptr;
    std::set<VelmoraPresetFilterManagerListener*> listeners;
    std::multimap<juce::String, juce::String> criteria;
    bool filterActive = false;
    bool listDirty = true;
    std::set<juce::String> filteredIds;
    std::vector<VelmoraPreset*> list;
    juce::String sortKey;
    int sortDirection = 1;
    bool unusedFlag = true;
    int filterId = -1;
    std::map<int, Slot> slots;
};

// The filter manager of one part's programs (lower: filter id 0, upper: 1).
class MeridanProgramFilterManager : public VelmoraPresetFilterManager
{
};
} // namespace meridan
