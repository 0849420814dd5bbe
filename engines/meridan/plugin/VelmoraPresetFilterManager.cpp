/*
 * Keeps a filtered, sorted view of a preset manager's presets, tracks the current one and feeds
 * its sound to the chunk handler. Changes to the criteria or the sorting mark the list dirty, and
 * queries bring it up to date before they read it. Selecting a preset loads it at once, while
 * listeners hear of it later through posted messages. Attaching comes first, since it captures the
 * fallback sound and supplies the manager. Slots sit above the criteria, which are rebuilt from
 * all slots whenever one slot's values change.
 */
#include "engines/meridan/plugin/VelmoraPresetFilterManager.h"

#include "engines/meridan/plugin/StateChunk.h"

#include <algorithm>

namespace meridan
{
namespace
{
// Only the letters A to Z are lowered, as the sort order is defined.
juce::String lowerAsciiLetters(const juce::String& text)
{
    juce::String out;
    out.preallocateBytes(text.getNumBytesAsUTF8());
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        auto c = p.getAndAdvance();
        if (c >= 'A' && c <= 'Z')
            c += 'a' - 'A';
        out += juce::String::charToString(c);
    }
    return out;
}

// Leading decimal digits of text; none counts as 0. Saturates far above any list's size.
juce::int64 leadingNumber(const juce::String& text)
{
    juce::int64 n = 0;
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c < '0' || c > '9')
            break;
        // Clamping after each digit keeps the next multiplication by 10 far inside 64 bits. "12a"
        // gives 12.
        n = std::min<juce::int64>(n * 10 + (c - '0'), juce::int64(1) << 40);
    }
    return n;
}
} // namespace

VelmoraPresetFilterManager::~VelmoraPresetFilterManager()
{
    // The manager holds a plain pointer to this object, so it has to be alive still when this
    // runs.
    if (manager != nullptr)
        manager->removeListener(this);
}

void VelmoraPresetFilterManager::handleMessage(const juce::Message& message)
{
    const auto* m = dynamic_cast<const VelmoraPresetMessage*>(&message);
    if (m == nullptr)
        return;
    // A listener removed during the round is skipped by the lookup in the live set; one added is
    // missing from the copy and waits for the next message.
    const auto copy = listeners; // a listener may come or go meanwhile
    for (auto* listener : copy)
        if (listeners.count(listener) != 0)
            listener->presetFilterChanged(m->code, m->a, m->b, m->preset);
}

void VelmoraPresetFilterManager::postFilterMessage(int code, int a, VelmoraPreset* preset)
{
    // Delivered after the caller has returned, so listeners find the state as it is then, not as
    // it was when posted.
    postMessage(new VelmoraPresetMessage(code, a, 0, preset)); // dropped when not queued
}

void VelmoraPresetFilterManager::attach(VelmoraPresetChunkInterface* handler,
                                        VelmoraPresetManager* presetManager, int id)
{
    chunkHandler = handler;
    // Nothing is loaded yet: the handler's sound is the engine's default program, which a
    // damaged preset file plays in its place.
    defaultSound.reset();
    if (chunkHandler != nullptr)
    {
        // The stream has to be destroyed before defaultSound is used, since that is when the block
        // gets its final size; the enclosing braces see to it.
        juce::MemoryOutputStream sound(defaultSound, false);
        chunkHandler->write(sound);
    }
    if (manager != nullptr)
        manager->removeListener(this);
    manager = presetManager;
    if (manager != nullptr)
        manager->addListener(this);
    // Set before selectPreset, whose presetSelected message carries it.
    filterId = id;
    listDirty = true;
    if (manager != nullptr)
        selectPreset(manager->getPreferredPreset(), false);
}

void VelmoraPresetFilterManager::addListener(VelmoraPresetFilterManagerListener* listener)
{
    if (listener != nullptr)
        listeners.insert(listener);
}

void VelmoraPresetFilterManager::removeListener(VelmoraPresetFilterManagerListener* listener)
{
    listeners.erase(listener);
}

bool VelmoraPresetFilterManager::hasPresetsFor(const juce::String& key, const juce::String& value)
{
    // filteredIds is rebuilt only while a filter is active, so it must not be consulted otherwise.
    // Without a filter every value counts as having presets.
    if (!filterActive || manager == nullptr)
        return true;
    rebuildIfDirty();
    std::set<juce::String> ids;
    manager->getPresetIdsFor(key, value, ids);
    return std::any_of(ids.begin(), ids.end(),
                       [this](const juce::String& id) { return filteredIds.count(id) != 0; });
}

void VelmoraPresetFilterManager::setFilter(const juce::String& key, const juce::String& value,
                                           bool on)
{
    if (on)
    {
        // The same pair can be stored twice; switching it off removes every copy.
        criteria.emplace(key, value);
    }
    else
    {
        const auto range = criteria.equal_range(key);
        for (auto it = range.first; it != range.second;)
            it = it->second == value ? criteria.erase(it) : std::next(it);
    }
    listDirty = true;
    // Stays true even when the last criterion is removed; the list then holds all presets, as
    // nothing restricts it. No message is posted from here, so callers announce the change
    // themselves.
    filterActive = true;
}

bool VelmoraPresetFilterManager::isFilterSet(const juce::String& key,
                                             const juce::String& value) const
{
    const auto range = criteria.equal_range(key);
    return std::any_of(range.first, range.second,
                       [&value](const auto& pair) { return pair.second == value; });
}

void VelmoraPresetFilterManager::clearFilters()
{
    criteria.clear();
    listDirty = true;
    filterActive = false;
    postFilterMessage(criteriaChanged, 0, nullptr);
}

int VelmoraPresetFilterManager::getNumPresets()
{
    rebuildIfDirty();
    return static_cast<int>(list.size());
}

void VelmoraPresetFilterManager::getPresetNames(juce::StringArray& names)
{
    rebuildIfDirty();
    // The star marks unsaved changes of the current preset only: "Lead" is listed as "Lead*".
    // Names are appended to what the caller passed.
    for (const auto* preset : list)
        names.add(preset->getName() + (preset == current && preset->isModified() ? "*" : ""));
}

VelmoraPreset* VelmoraPresetFilterManager::getPresetAt(int position)
{
    rebuildIfDirty();
    return position >= 0 && static_cast<size_t>(position) < list.size()
               ? list[static_cast<size_t>(position)]
               : nullptr;
}

VelmoraPreset* VelmoraPresetFilterManager::getPresetById(const juce::String& identifier)
{
    // Asks the manager and not the list, so a preset hidden by the filter is found too.
    return manager != nullptr ? manager->getPreset(identifier) : nullptr;
}

int VelmoraPresetFilterManager::indexOf(const VelmoraPreset* preset)
{
    if (preset == nullptr)
        return -1;
    rebuildIfDirty();
    const auto it = std::find(list.begin(), list.end(), preset);
    return it != list.end() ? static_cast<int>(it - list.begin()) : -1;
}

void VelmoraPresetFilterManager::setSortOrder(const juce::String& key, int direction)
{
    sortKey = key;
    sortDirection = direction;
    listDirty = true;
    postFilterMessage(sortOrderChanged, direction, nullptr);
}

void VelmoraPresetFilterManager::getSortOrder(juce::String& key, int& direction) const
{
    key = sortKey;
    direction = sortDirection;
}

void VelmoraPresetFilterManager::switchTo(VelmoraPreset* preset)
{
    // The preset being left drops its edits in memory, so the list shows it as its file has it.
    // This comes before the load, and also happens when the current preset is selected again by
    // force.
    if (current != nullptr)
    {
        current->readHeader(); // identifier, name and attributes back from the file
        setModified(current, false, false);
    }
    // Set before loading, so that the owner's presetLoaded callback already finds the new current
    // preset. A null preset deselects: no sound is loaded, but the message is still posted.
    current = preset;
    loadPreset(preset);
    postFilterMessage(presetSelected, filterId, preset);
}

void VelmoraPresetFilterManager::selectPreset(VelmoraPreset* preset, bool force)
{
    if (preset == current && !force)
        return;
    switchTo(preset);
}

VelmoraPreset* VelmoraPresetFilterManager::getCurrentPreset()
{
    if (current != nullptr)
        return current;
    return manager != nullptr ? manager->getDefaultPreset() : nullptr;
}

bool VelmoraPresetFilterManager::isMultiValued(const juce::String& key) const
{
    return manager != nullptr && manager->isMultiValued(key);
}

void VelmoraPresetFilterManager::loadPreset(VelmoraPreset* preset)
{
    if (preset == nullptr)
        return;
    // Loading also fails for a preset that has no file, but then the handler keeps the sound it
    // has; the default sound replaces only that of a file that exists and could not be loaded.
    if (preset->load(chunkHandler).failed() && preset->getFile().existsAsFile() &&
        chunkHandler != nullptr && !defaultSound.isEmpty())
    {
        juce::MemoryInputStream sound(defaultSound, false);
        chunkHandler->read(sound);
    }
    // The owner is told after a failed load as well.
    if (auto* owner = preset->getOwner())
        owner->presetLoaded(preset);
}

void VelmoraPresetFilterManager::setModified(VelmoraPreset* preset, bool modified, bool notify)
{
    if (preset == nullptr)
        return;
    if (preset->isModified() != modified)
    {
        preset->setModified(modified);
        if (notify && manager != nullptr)
            manager->postPresetMessage(VelmoraPresetManager::modifiedChanged, nullptr);
    }
    // Set even when the flag did not change: switchTo calls this after readHeader, which may have
    // altered the name and attributes that the list is sorted by.
    listDirty = true;
}

void VelmoraPresetFilterManager::saveState(juce::OutputStream& output)
{
    // With nothing selected this is the manager's default preset, so its identifier is what gets
    // saved.
    auto* preset = getCurrentPreset();
    std::vector<StateSlot> saved;
    for (const auto& [number, slot] : slots)
        saved.push_back({number, slot.key, slot.values});
    // The current sound, not the file's: what the player saved is what comes back.
    FilterStateRecord::write(output, preset != nullptr ? preset->getPresetId() : juce::String(),
                             chunkHandler, saved);
}

void VelmoraPresetFilterManager::restoreState(juce::InputStream& input)
{
    restoreRecord(input);
}

bool VelmoraPresetFilterManager::restoreRecord(juce::InputStream& input)
{
    std::vector<StateSlot> restored;
    // The record's counts come from outside: the record reader refuses what the bytes left
    // cannot hold and stops where the stream ends, keeping the slots read before.
    const bool whole = FilterStateRecord::read(
        input, [this](const juce::String& id) { selectPreset(getPresetById(id), false); },
        chunkHandler, restored); // the saved sound goes on top of the selected preset's
    // Replaced even when the record was cut short, so old slots never mix with restored ones.
    slots.clear();
    criteria.clear();
    filterActive = false;
    listDirty = true;
    for (const StateSlot& s : restored)
    {
        setSlotKey(s.number, s.key);
        // Each call rebuilds the criteria from the slots set so far, so the last one leaves those
        // of every slot. If no slot has values the filter stays off.
        if (!s.values.isEmpty())
            setSlotValues(s.number, s.values);
    }
    return whole;
}

void VelmoraPresetFilterManager::setSlotKey(int slot, const juce::String& key)
{
    // Creates the slot if it is new. The criteria do not follow until setSlotValues next runs.
    slots[slot].key = key;
    postFilterMessage(slotKeySet, slot, nullptr);
}

void VelmoraPresetFilterManager::setSlotValues(int slot, const juce::StringArray& values)
{
    slots[slot].values = values;
    // A criterion does not record which slot it came from, so one slot's old values cannot be
    // taken out alone; everything is cleared and added again. With no values in any slot,
    // filterActive stays false.
    clearFilters();
    for (const auto& [number, s] : slots)
        if (s.key.isNotEmpty())
            for (const auto& v : s.values)
                setFilter(s.key, v, true);
    postFilterMessage(criteriaChanged, slot, nullptr);
}

juce::String VelmoraPresetFilterManager::makeUniqueName(const juce::String& name)
{
    juce::String base = name, candidate = name;
    juce::int64 n = 1;
    const int underscore = name.lastIndexOfChar('_');
    if (underscore >= 0)
    {
        // The number and all that follows it are dropped and counting goes on from there: "Pad_7"
        // first tries "Pad", then "Pad_8". "Pad_x" has no number, so it is kept whole and next
        // tries "Pad_x_2".
        if (const auto suffix = leadingNumber(name.substring(underscore + 1)); suffix != 0)
        {
            base = name.substring(0, underscore);
            n = suffix;
            candidate = base;
        }
    }
    if (manager == nullptr)
        return candidate;
    const auto& presets = manager->getListedPresets();
    for (auto it = presets.begin(); it != presets.end();)
    {
        if (it->second->getName() == candidate)
        {
            ++n;
            candidate = base + "_" + juce::String(n);
            // Starts over, because a preset already passed may bear the new candidate. It ends
            // because n rises with each clash and the names are finite.
            it = presets.begin();
            continue;
        }
        ++it;
    }
    return candidate;
}

juce::String VelmoraPresetFilterManager::getColumnKey(int column) const
{
    return manager != nullptr ? manager->getColumnKey(column) : juce::String();
}

void VelmoraPresetFilterManager::rebuildList()
{
    list.clear();
    // Cleared before the early return, so without a manager the empty list counts as up to date.
    listDirty = false;
    if (manager == nullptr)
        return;
    manager->rebuildIndex();
    if (filterActive)
    {
        // Values of one key widen the choice and different keys narrow it: Type=Bass, Type=Lead
        // and Mood=Dark keep the dark presets that are bass or lead. Criteria whose key is not in
        // the manager's table have no effect.
        filteredIds = manager->getPresetIds();
        for (const auto& key : manager->getTable().getKeys())
        {
            const auto range = criteria.equal_range(key);
            if (range.first == range.second)
                continue; // keys without criteria do not restrict
            std::set<juce::String> matching;
            for (auto it = range.first; it != range.second; ++it)
                manager->getPresetIdsFor(key, it->second, matching);
            std::set<juce::String> kept;
            // set_intersection needs sorted input, which both sets provide. It cannot write into a
            // set it is reading, hence kept and the swap.
            std::set_intersection(filteredIds.begin(), filteredIds.end(), matching.begin(),
                                  matching.end(), std::inserter(kept, kept.end()));
            filteredIds.swap(kept);
        }
        for (const auto& id : filteredIds)
            if (auto* preset = manager->findPreset(id))
                list.push_back(preset);
    }
    else
    {
        for (const auto& id : manager->getPresetIds())
            if (auto* preset = manager->findPreset(id))
                list.push_back(preset);
    }
    sortList();
}

void VelmoraPresetFilterManager::sortList()
{
    // By name, all keys are empty and the comparison falls through to the names, which run from A
    // to Z whatever the direction.
    const bool byName = sortKey.isEmpty();
    std::vector<std::pair<juce::String, VelmoraPreset*>> keyed;
    keyed.reserve(list.size());
    // The lowered keys are computed once per preset here instead of in each comparison. A preset
    // without the attribute gets an empty key and comes first in ascending order.
    for (auto* preset : list)
        keyed.emplace_back(
            byName ? juce::String() : lowerAsciiLetters(preset->getAttribute(sortKey)), preset);
    const bool ascending = sortDirection > 0;
    std::stable_sort(keyed.begin(), keyed.end(),
                     [ascending](const auto& x, const auto& y)
                     {
                         // Equal keys are ordered by name, ascending even when the keys descend;
                         // equal names keep the order they had in the list.
                         if (x.first == y.first)
                             return x.second->getName().compareIgnoreCase(y.second->getName()) < 0;
                         return ascending ? x.first.compare(y.first) < 0
                                          : y.first.compare(x.first) < 0;
                     });
    for (size_t i = 0; i < keyed.size(); ++i)
        list[i] = keyed[i].second;
}

void VelmoraPresetFilterManager::presetManagerChanged(int code, int a, int b, VelmoraPreset* preset)
{
    // Marked at once and not on delivery of the message, so a query made in between already
    // rebuilds the list. The manager's code is passed on unchanged to this object's own listeners.
    if (code == VelmoraPresetManager::attributesChanged)
        listDirty = true;
    postMessage(new VelmoraPresetMessage(code, a, b, preset));
}
} // namespace meridan
