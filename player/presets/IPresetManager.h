#pragma once

// The preset database as the player and the preset browser see it: every preset of every
// engine, the favourites, and the one list the browser shows, filtered by the browser's
// filters and sorted by one column. Message thread only.
//
// "Position" arguments are positions in that list. Operations that read the list bring it
// up to date first (filter, then sort); the *At operations and getAttributeAt work on the
// list as it was last built. Key indexes are indexes of presetAttributeKeys (0 to 13).

#include "player/presets/PresetTextOrder.h"

#include <juce_core/juce_core.h>

#include <string>

class CVPreset;
class PresetManagerListener;

class IPresetManager
{
public:
    // Number of records in the list.
    virtual int getNumPresets() = 0;
    // The record at a list position; null outside the list.
    virtual CVPreset* getPreset(int position) = 0;
    // The record held under an identifier (compared byte by byte), filtered or not.
    virtual CVPreset* getPresetById(const std::string& ids) = 0;
    // Position of the record in the list, -1 for null or a record not listed.
    virtual int getPresetIndex(const CVPreset* preset) = 0;
    // The same column again flips the direction; another column sorts ascending by it.
    virtual void sortBy(int column) = 0;
    // Direction (+1 or -1) times column.
    virtual int getSortCode() = 0;
    // The sort direction alone (+1 ascending, -1 descending): the sort code cannot tell it
    // while column 0 is the sort column.
    virtual int getSortDirection() = 0;
    // Takes ownership. A record already held under the same identifier is replaced in
    // place: the held record takes the new content, so pointers to it stay valid, and the
    // passed record is destroyed. Returns the record now held under that identifier.
    virtual CVPreset* addPreset(CVPreset* preset, bool notify) = 0;
    virtual void setAttributeAt(int position, int keyIndex, const juce::String& value) = 0;
    // "favourite" also updates the favourites; keys other than "preset_cat" lose their old
    // values first. A user preset's element is rebuilt at once.
    virtual void setAttribute(CVPreset* preset, int keyIndex, const juce::String& value) = 0;
    virtual void removeAttributeValueAt(int position, int keyIndex, const juce::String& value) = 0;
    // An empty value removes every value of the key.
    virtual void removeAttributeValue(CVPreset* preset, int keyIndex,
                                      const juce::String& value) = 0;
    // First value of the key for the listed record, or an empty text outside the list;
    // valid until that record's attributes change.
    virtual const juce::String& getAttributeAt(int position, int keyIndex) = 0;
    virtual bool hasAttributeValueAt(int position, const juce::String& key,
                                     const juce::String& value) = 0;
    virtual void addListener(PresetManagerListener* listener) = 0;
    virtual void removeListener(PresetManagerListener* listener) = 0;
    // Every distinct value of the key over all held records, regardless of filters.
    virtual PresetValueSet getAttributeValues(const juce::String& key) = 0;
    // Whether choosing this value would still find presets under the active filters
    // (always true while no filter is active).
    virtual bool isValueAvailable(const juce::String& key, const juce::String& value) = 0;
    // Values of one key are alternatives; different keys all apply.
    virtual void setFilter(const juce::String& key, const juce::String& value, bool on) = 0;
    virtual bool hasFilter(const juce::String& key, const juce::String& value) = 0;
    virtual void clearFilters() = 0;

    virtual ~IPresetManager() = default;

    // The names the browser knows these operations by.
    int indexOf(const CVPreset* preset) { return getPresetIndex(preset); }
    void setSortColumn(int column) { sortBy(column); }
    int getSortKey() { return getSortCode(); }
    bool isFilterActive(const juce::String& key, const juce::String& value)
    {
        return hasFilter(key, value);
    }
};
