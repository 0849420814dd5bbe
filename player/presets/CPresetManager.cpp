/*
 * Keeps the preset library in memory: it owns the records by identifier, lists them filtered and
 * sorted, edits their attributes, and reads and writes them as XML. Each record has an ordinal,
 * its position in identifier order; the value index, the filter flags and the cached sort keys are
 * all addressed by it and must move together. Edits mark the list or the index dirty, and a query
 * such as getPreset rebuilds what is dirty, index before list, while the positional operations use
 * the list as last built. Changes reach listeners later through posted messages. Presets have to
 * be loaded before favourites, because a favourite whose record is not held is dropped.
 */
#include "player/presets/CPresetManager.h"

#include "platform/CheckedXml.h"

#include <algorithm>
#include <cstdio>

namespace
{
// The shared empty text that lookups return by reference; built on first use, so that it
// is ready whenever a static object of another file asks.
const juce::String& emptyText()
{
    static const juce::String empty;
    return empty;
}

bool isKeyIndex(int keyIndex) noexcept
{
    return keyIndex >= 0 && keyIndex < numPresetAttributeKeys;
}

// The lists, banks and their presets are known by their exact names: the player writes no
// other spelling, and a list spelled in other letters is not one (the GUI library's own tag
// test would take any letter case).
bool isNamed(const juce::XmlElement& element, const char* name)
{
    return element.getTagName() == name;
}
bool isNamed(std::string_view name, std::string_view wanted) noexcept
{
    return name == wanted;
}
} // namespace

// One change on its way to the listeners. The codes posted here are 0 for filters, 1 for
// attributes, 2 for sorting, 3 for the current preset, 4 for a record added, 5 for one removed and
// 8 for an imported bank; what a and b mean depends on the code.
struct CPresetManager::Notification : juce::Message
{
    Notification(int c, int va, int vb, CVPreset* p, bool held)
        : code(c)
        , a(va)
        , b(vb)
        , preset(p)
        , wasHeld(held)
    {
    }

    const int code, a, b;
    CVPreset* const preset;
    // Whether the manager held the record when the notification was posted; a record
    // taken out (and perhaps destroyed) before delivery is then passed as null.
    const bool wasHeld;
};

CPresetManager::CPresetManager() = default;

CPresetManager::~CPresetManager() = default;

//==============================================================================
// Notifications

void CPresetManager::postNotification(int code, int a, int b, CVPreset* preset)
{
    // The held state is taken now, while the caller's record is certainly alive; handleMessage
    // compares it with the state at delivery. The message queue owns the message and deletes it
    // after delivery.
    postMessage(new Notification(code, a, b, preset, preset != nullptr && isHeld(preset)));
}

void CPresetManager::handleMessage(const juce::Message& message)
{
    const auto* note = dynamic_cast<const Notification*>(&message);
    if (note == nullptr)
        return;
    CVPreset* preset = note->preset;
    // A record that was never held is passed on as it is, so whoever posts one has to keep it
    // alive until the message is delivered.
    if (note->wasHeld && !isHeld(preset))
        preset = nullptr;

    // A listener may add or remove listeners while it is called: call each listener that
    // was registered at delivery time and still is when its turn comes.
    const std::vector<PresetManagerListener*> snapshot(listeners.begin(), listeners.end());
    for (auto* listener : snapshot)
        if (listeners.count(listener) != 0)
            listener->presetManagerChanged(note->code, note->a, note->b, preset);
}

void CPresetManager::addListener(PresetManagerListener* listener)
{
    // Null is kept out because handleMessage calls the registered listeners without checking them.
    if (listener != nullptr)
        listeners.insert(listener);
}

void CPresetManager::removeListener(PresetManagerListener* listener)
{
    listeners.erase(listener);
}

void CPresetManager::setCurrentPreset(CVPreset* preset)
{
    // The choice is not stored here; it is only announced, and listeners get it after this call
    // has returned.
    postNotification(3, 0, 0, preset);
}

//==============================================================================
// Records

CVPreset* CPresetManager::addPreset(CVPreset* preset, bool notify)
{
    if (preset == nullptr)
        return nullptr;
    // The manager owns the record from here on. A caller must go on with the returned pointer:
    // when the identifier is already held, the incoming object is destroyed after its content has
    // moved into the held one.
    std::unique_ptr<CVPreset> incoming(preset);

    // A freshly generated identity that collides with a held preset (a clock set back since
    // the held one was stored) takes another one instead of replacing that preset.
    if (incoming->hasFreshGeneratedId() && presetsById.count(incoming->ids) != 0)
    {
        // Repeats until the identifier is free, since a regenerated one could collide as well. The
        // XML form is written again afterwards so that it agrees with the new identifier.
        do
            incoming->regenerateId();
        while (presetsById.count(incoming->ids) != 0);
        incoming->toXml();
    }
    incoming->acceptIdentity();

    CVPreset* held = nullptr;
    // One search finds the record or the place for it: a library adds thousands.
    auto it = presetsById.lower_bound(incoming->ids);
    if (it != presetsById.end() && it->first == incoming->ids)
    {
        held = it->second.get();
        if (held != incoming.get())
        {
            // The old values must leave the index before the content is replaced, because
            // unindexRecord finds its entries through the attributes the record has at that
            // moment.
            const int ordinal = beginRecordChange(held);
            replaceHeld(*held, std::move(incoming));
            endRecordChange(ordinal);
        }
        else
        {
            // The very record already held was passed in again. Letting go here keeps it from
            // having two owners and being deleted when this function ends.
            incoming.release();
        }
    }
    else
    {
        held = incoming.get();
        // heldRecords names the same records as presetsById, by address, so both have to change
        // together, here and in removePreset.
        heldRecords.insert(held);
        presetsById.emplace_hint(it, held->ids, std::move(incoming));
        // Loading a database marks the index once; a preset stored later joins it.
        if (indexDirty)
            markChanged();
        else
            insertIntoIndex(held);
    }

    // Set whether or not listeners are told. The loading functions pass false for notify, so that
    // a large library does not post one message per record.
    listDirty = true;
    if (notify)
        postNotification(4, 0, 0, nullptr);
    return held;
}

void CPresetManager::replaceHeld(CVPreset& held, std::unique_ptr<CVPreset> incoming)
{
    // The held record stays where it is, so whoever points at it (the player's current
    // preset, the browser's list) keeps reaching the record that is saved. A favourite
    // stays one: the favourites still list its identifier, and saved forms never carry it.
    const auto& favourite = presetAttributeKeys[favouriteKey];
    // This has to happen before the content moves, because the held record takes over whatever
    // attributes the incoming one has then.
    if (favouriteIds.count(incoming->ids) != 0 && incoming->getAttribute(favourite).isEmpty())
    {
        incoming->removeAttribute(favourite, {});
        incoming->addAttribute(favourite, yesValue);
    }
    held.takeContentFrom(*incoming);
}

void CPresetManager::removePreset(CVPreset* preset, bool notify)
{
    // A successful removal hands ownership back to the caller; the record is not destroyed here. A
    // null or unheld preset changes no record, yet the list is still marked dirty and notification
    // 5 still goes out if asked for.
    if (preset != nullptr)
    {
        // The identifier is the quick way in. If the entry found there is another record, or there
        // is none, the search by address still finds a record whose identifier no longer matches
        // its key in the map.
        auto it = presetsById.find(preset->ids);
        if (it == presetsById.end() || it->second.get() != preset)
            it = std::find_if(presetsById.begin(), presetsById.end(),
                              [preset](const auto& entry) { return entry.second.get() == preset; });
        if (it != presetsById.end())
        {
            // With a known ordinal only this record's entries are taken out. Without one,
            // recordsInIdOrder may still point at the record, so the whole index has to be rebuilt
            // before it is read again.
            const int ordinal = ordinalOf(preset);
            if (ordinal >= 0)
                eraseFromIndex(ordinal);
            else
                indexDirty = true;
            // Releasing first keeps the erase on the next line from deleting a record that now
            // belongs to the caller.
            it->second.release();
            presetsById.erase(it);
            heldRecords.erase(preset);
            // The positional operations read the list as last built; the caller may destroy
            // the record right away, so it leaves that list now.
            presetList.erase(std::remove(presetList.begin(), presetList.end(), preset),
                             presetList.end());
        }
    }
    listDirty = true;
    if (notify)
        postNotification(5, 0, 0, nullptr);
}

CVPreset* CPresetManager::getPresetById(const std::string& ids)
{
    const auto it = presetsById.find(ids);
    return it != presetsById.end() ? it->second.get() : nullptr;
}

//==============================================================================
// The list

int CPresetManager::getNumPresets()
{
    // This counts the listed presets, so an active filter lowers the number.
    bringUpToDate();
    return static_cast<int>(presetList.size());
}

CVPreset* CPresetManager::getPreset(int position)
{
    bringUpToDate();
    if (position < 0 || static_cast<size_t>(position) >= presetList.size())
        return nullptr;
    return presetList[static_cast<size_t>(position)];
}

int CPresetManager::getPresetIndex(const CVPreset* preset)
{
    if (preset == nullptr)
        return -1;
    // A preset that is held but filtered out of the list gives -1, just like one that is not held
    // at all.
    bringUpToDate();
    const auto it = std::find(presetList.begin(), presetList.end(), preset);
    return it != presetList.end() ? static_cast<int>(it - presetList.begin()) : -1;
}

void CPresetManager::sortBy(int column)
{
    // Only attribute columns can be sorted by; the key-less titles are not.
    if (!isKeyIndex(column))
        return;
    // Choosing the current column again flips the direction, 1 to -1 and back; another column
    // starts ascending. The notification carries the new direction.
    if (column == sortColumn)
        sortDirection = -sortDirection;
    else
        sortDirection = 1;
    sortColumn = column;
    listDirty = true;
    postNotification(2, column, sortDirection, nullptr);
}

int CPresetManager::getSortCode()
{
    // Column and direction in one number: column 3 gives 3 ascending and -3 descending. Column 0
    // gives 0 either way, and getSortDirection then tells the direction.
    return sortDirection * sortColumn;
}

int CPresetManager::getSortDirection()
{
    return sortDirection;
}

//==============================================================================
// Attributes

void CPresetManager::setAttributeAt(int position, int keyIndex, const juce::String& value)
{
    // The position counts in the list as last built. It is not brought up to date here, so several
    // edits in a row by position reach the records the caller saw, even if the first edit would
    // move or hide one of them.
    if (position >= 0 && static_cast<size_t>(position) < presetList.size())
        setAttribute(presetList[static_cast<size_t>(position)], keyIndex, value);
}

void CPresetManager::setAttribute(CVPreset* preset, int keyIndex, const juce::String& value)
{
    if (preset == nullptr || !isKeyIndex(keyIndex))
        return;
    const auto& key = presetAttributeKeys[keyIndex];
    if (keyIndex == favouriteKey)
    {
        // Only yesValue makes a favourite; any other value takes the identifier out. This set is
        // what favouritesToXml writes, so it has to follow the attribute.
        if (value == yesValue)
            favouriteIds.insert(preset->ids);
        else
            favouriteIds.erase(preset->ids);
    }
    // The edit must stay between beginRecordChange and endRecordChange. Changing the attributes
    // first would leave the old value in the index pointing at this record, and filters would go
    // on finding it there.
    const int ordinal = beginRecordChange(preset);
    // A single-valued key loses its old value first, because the index reads only the first value
    // stored for such a key. A multi-valued key keeps what it has and gains one more.
    if (!multiValuedKeys[keyIndex])
        preset->removeAttribute(key, {});
    preset->addAttribute(key, value);
    endRecordChange(ordinal);
    // userPresetsToXml and exportBank copy the stored XML element instead of building one from the
    // attributes, so a user preset's element has to be renewed after each edit.
    if (preset->isUser)
        preset->toXml();
    postNotification(1, 0, keyIndex, preset);
}

void CPresetManager::removeAttributeValueAt(int position, int keyIndex, const juce::String& value)
{
    if (position >= 0 && static_cast<size_t>(position) < presetList.size())
        removeAttributeValue(presetList[static_cast<size_t>(position)], keyIndex, value);
}

void CPresetManager::removeAttributeValue(CVPreset* preset, int keyIndex, const juce::String& value)
{
    if (preset == nullptr || !isKeyIndex(keyIndex))
        return;
    const int ordinal = beginRecordChange(preset);
    preset->removeAttribute(presetAttributeKeys[keyIndex], value);
    endRecordChange(ordinal);
    if (preset->isUser)
        preset->toXml();
    postNotification(1, 0, keyIndex, preset);
}

const juce::String& CPresetManager::getAttributeAt(int position, int keyIndex)
{
    // The text comes back by reference, so it should be copied if it is needed after the record
    // changes. A bad position or key gives the shared empty text.
    if (position < 0 || static_cast<size_t>(position) >= presetList.size() || !isKeyIndex(keyIndex))
        return emptyText();
    return presetList[static_cast<size_t>(position)]->getAttribute(presetAttributeKeys[keyIndex]);
}

bool CPresetManager::hasAttributeValueAt(int position, const juce::String& key,
                                         const juce::String& value)
{
    if (position < 0 || static_cast<size_t>(position) >= presetList.size())
        return false;
    return presetList[static_cast<size_t>(position)]->hasAttributeValue(key, value);
}

PresetValueSet CPresetManager::getAttributeValues(const juce::String& key)
{
    // Only the index is needed, so the values come from the whole library, whatever filters are
    // set. An unknown key gives an empty set.
    if (indexDirty)
        rebuildIndex();
    PresetValueSet values;
    const int keyIndex = keyIndexOf(key);
    if (keyIndex >= 0)
        for (const auto& entry : attributeIndex[static_cast<size_t>(keyIndex)])
            values.insert(entry.first);
    return values;
}

//==============================================================================
// Filters

bool CPresetManager::isValueAvailable(const juce::String& key, const juce::String& value)
{
    // Without a filter every value counts as available, even for an unknown key. With one, a value
    // is available if at least one record that passes the filters carries it.
    if (!filterActive)
        return true;
    bringUpToDate();
    const int keyIndex = keyIndexOf(key);
    if (keyIndex < 0)
        return false;
    const auto& index = attributeIndex[static_cast<size_t>(keyIndex)];
    const auto it = index.find(value);
    if (it == index.end())
        return false;
    // filteredIds is addressed by ordinal and filled only while a filter is active, which is why
    // the early return and bringUpToDate have to come before this.
    for (const auto ordinal : it->second)
        if (filteredIds[ordinal] != 0)
            return true;
    return false;
}

void CPresetManager::setFilter(const juce::String& key, const juce::String& value, bool on)
{
    if (on)
    {
        filters.emplace(key, value);
    }
    else
    {
        auto range = filters.equal_range(key);
        // All equal entries go, so a pair that was stored twice is gone after one call. Erasing
        // returns the next iterator, which keeps the loop valid.
        for (auto it = range.first; it != range.second;)
            it = (it->second == value) ? filters.erase(it) : std::next(it);
    }
    listDirty = true;
    // This stays true even when the last filter is turned off; no key then narrows the result and
    // every record is listed. Only clearFilters resets it.
    filterActive = true;
    postNotification(0, 0, 0, nullptr);
}

bool CPresetManager::hasFilter(const juce::String& key, const juce::String& value)
{
    auto range = filters.equal_range(key);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == value)
            return true;
    return false;
}

void CPresetManager::clearFilters()
{
    filters.clear();
    listDirty = true;
    filterActive = false;
    postNotification(0, 0, 0, nullptr);
}

//==============================================================================
// Rebuilding

int CPresetManager::keyIndexOf(const juce::String& key) noexcept
{
    for (int i = 0; i < numPresetAttributeKeys; ++i)
        if (presetAttributeKeys[i] == key)
            return i;
    return -1;
}

void CPresetManager::bringUpToDate()
{
    // The index goes first because rebuildList reads recordsInIdOrder and the ordinals in
    // attributeIndex.
    if (indexDirty)
        rebuildIndex();
    if (listDirty)
        rebuildList();
}

void CPresetManager::rebuildIndex()
{
    // Ordinals are handed out in the map's order, so recordsInIdOrder is sorted by identifier. The
    // binary searches in ordinalOf and insertIntoIndex depend on that.
    recordsInIdOrder.clear();
    recordsInIdOrder.reserve(presetsById.size());
    for (const auto& entry : presetsById)
        recordsInIdOrder.push_back(entry.second.get());

    for (auto& index : attributeIndex)
        index.clear();
    // The cached keys are addressed by ordinal and would belong to the wrong records once ordinals
    // are handed out anew; sortKeysFor builds them again when a column is needed.
    sortKeysValid.fill(false);

    for (size_t ordinal = 0; ordinal < recordsInIdOrder.size(); ++ordinal)
        indexRecord(static_cast<uint32_t>(ordinal));
    indexDirty = false;
}

// Every non-empty value of the multi-valued key, the first value of the others. A value
// held twice by one record is one entry.
void CPresetManager::indexRecord(uint32_t ordinal)
{
    const auto& attributes = recordsInIdOrder[ordinal]->attributes;
    for (int k = 0; k < numPresetAttributeKeys; ++k)
    {
        auto& index = attributeIndex[static_cast<size_t>(k)];
        auto range = attributes.equal_range(presetAttributeKeys[k]);
        for (auto it = range.first; it != range.second; ++it)
        {
            if (it->second.isNotEmpty())
            {
                auto& list = index[it->second];
                // Records are indexed in ordinal order at a rebuild, so this appends then.
                const auto at = std::lower_bound(list.begin(), list.end(), ordinal);
                if (at == list.end() || *at != ordinal)
                    list.insert(at, ordinal);
            }
            // For a single-valued key the loop ends after the first value, even an empty one, so a
            // record whose first value is empty has no entry under that key.
            if (!multiValuedKeys[k])
                break;
        }
    }
}

void CPresetManager::unindexRecord(uint32_t ordinal)
{
    // This walks the attributes exactly as indexRecord does and works only if they have not
    // changed since the record was indexed. The two loops must be changed together.
    const auto& attributes = recordsInIdOrder[ordinal]->attributes;
    for (int k = 0; k < numPresetAttributeKeys; ++k)
    {
        auto& index = attributeIndex[static_cast<size_t>(k)];
        auto range = attributes.equal_range(presetAttributeKeys[k]);
        for (auto it = range.first; it != range.second; ++it)
        {
            const auto found = index.find(it->second);
            if (found != index.end())
            {
                auto& list = found->second;
                const auto at = std::lower_bound(list.begin(), list.end(), ordinal);
                if (at != list.end() && *at == ordinal)
                    list.erase(at);
                // A value no record carries any more is no value of the key.
                if (list.empty())
                    index.erase(found);
            }
            if (!multiValuedKeys[k])
                break;
        }
    }
}

int CPresetManager::ordinalOf(const CVPreset* preset) const
{
    // While the index is dirty, recordsInIdOrder may hold pointers to records that have been
    // removed, so it must not be searched.
    if (indexDirty || preset == nullptr)
        return -1;
    const auto at = std::lower_bound(recordsInIdOrder.begin(), recordsInIdOrder.end(), preset->ids,
                                     [](const CVPreset* record, const std::string& ids)
                                     { return record->ids < ids; });
    // The search goes by identifier but the answer by address: another record with the same
    // identifier is held at most, not this one, and gives -1.
    if (at == recordsInIdOrder.end() || *at != preset)
        return -1;
    return static_cast<int>(at - recordsInIdOrder.begin());
}

int CPresetManager::beginRecordChange(const CVPreset* preset)
{
    // Returns the ordinal for endRecordChange, or -1 if nothing was taken out of the index. The
    // identifier must stay the same between the two calls, since the ordinal depends on it.
    const int ordinal = ordinalOf(preset);
    if (ordinal >= 0)
        unindexRecord(static_cast<uint32_t>(ordinal));
    return ordinal;
}

void CPresetManager::shiftOrdinals(uint32_t from, int delta)
{
    // Adds delta to every ordinal from "from" upwards. Inserting at 1 turns a list 0, 1, 2 into 0,
    // 2, 3 and leaves 1 free; the lists stay sorted because the whole tail moves by the same
    // amount.
    for (auto& index : attributeIndex)
        for (auto& entry : index)
        {
            auto& list = entry.second;
            for (auto it = std::lower_bound(list.begin(), list.end(), from); it != list.end(); ++it)
                *it = static_cast<uint32_t>(static_cast<int64_t>(*it) + delta);
        }
}

void CPresetManager::insertIntoIndex(CVPreset* preset)
{
    const auto at = std::lower_bound(recordsInIdOrder.begin(), recordsInIdOrder.end(), preset->ids,
                                     [](const CVPreset* record, const std::string& ids)
                                     { return record->ids < ids; });
    const auto ordinal = static_cast<uint32_t>(at - recordsInIdOrder.begin());
    // The shift must come before indexRecord; done afterwards, it would also move the new record's
    // own entries.
    shiftOrdinals(ordinal, +1);
    recordsInIdOrder.insert(at, preset);
    for (int k = 0; k < numPresetAttributeKeys; ++k)
        if (sortKeysValid[static_cast<size_t>(k)])
        {
            // Only columns already cached need the new key, put in at the same ordinal; the others
            // are built in full when first used.
            auto& keys = sortKeys[static_cast<size_t>(k)];
            keys.insert(keys.begin() + ordinal,
                        toUtf16Units(preset->getAttribute(presetAttributeKeys[k]).toLowerCase()));
        }
    indexRecord(ordinal);
}

void CPresetManager::eraseFromIndex(int ordinal)
{
    const auto o = static_cast<uint32_t>(ordinal);
    // Must run while recordsInIdOrder still has the record at this position, because its
    // attributes are read from there.
    unindexRecord(o);
    recordsInIdOrder.erase(recordsInIdOrder.begin() + ordinal);
    for (int k = 0; k < numPresetAttributeKeys; ++k)
        if (sortKeysValid[static_cast<size_t>(k)])
            sortKeys[static_cast<size_t>(k)].erase(sortKeys[static_cast<size_t>(k)].begin() +
                                                   ordinal);
    // Comes after the record's own entries are gone. With ordinal 1 removed, a list 0, 2, 3
    // becomes 0, 1, 2 without a duplicate.
    shiftOrdinals(o + 1, -1);
}

void CPresetManager::endRecordChange(int ordinal)
{
    // No ordinal means that beginRecordChange took nothing out, so there is no single entry to put
    // back.
    if (ordinal < 0)
    {
        markChanged();
        return;
    }
    const auto o = static_cast<uint32_t>(ordinal);
    // The record takes its old ordinal again with its new attributes, and the cached keys at that
    // position follow, so the other records need no work.
    indexRecord(o);
    for (int k = 0; k < numPresetAttributeKeys; ++k)
        if (sortKeysValid[static_cast<size_t>(k)])
            sortKeys[static_cast<size_t>(k)][o] = toUtf16Units(
                recordsInIdOrder[o]->getAttribute(presetAttributeKeys[k]).toLowerCase());
    listDirty = true;
}

const std::vector<std::u16string>& CPresetManager::sortKeysFor(int column)
{
    auto& keys = sortKeys[static_cast<size_t>(column)];
    // Lower-case keys are made once per column and then kept current by the three functions that
    // change single records, so a sort compares ready strings. The result runs parallel to
    // recordsInIdOrder.
    if (!sortKeysValid[static_cast<size_t>(column)])
    {
        keys.clear();
        keys.reserve(recordsInIdOrder.size());
        const auto& key = presetAttributeKeys[column];
        for (const auto* record : recordsInIdOrder)
            keys.push_back(toUtf16Units(record->getAttribute(key).toLowerCase()));
        sortKeysValid[static_cast<size_t>(column)] = true;
    }
    return keys;
}

void CPresetManager::rebuildList()
{
    presetList.clear();
    const size_t count = recordsInIdOrder.size();
    std::vector<uint32_t> listed;
    listed.reserve(count);

    if (filterActive)
    {
        // Every record starts as passing, and each key that has filters can only take records out.
        // Values of one key are alternatives, while different keys must all match: with matches 1,
        // 1, 0 for one key and 0, 1, 1 for another, only the record with ordinal 1 stays.
        filteredIds.assign(count, 1);
        std::vector<uint8_t> matches;
        for (int k = 0; k < numPresetAttributeKeys; ++k)
        {
            auto range = filters.equal_range(presetAttributeKeys[k]);
            // A key without filters must be skipped, since its empty matches would clear every
            // record.
            if (range.first == range.second)
                continue;
            matches.assign(count, 0);
            const auto& index = attributeIndex[static_cast<size_t>(k)];
            for (auto it = range.first; it != range.second; ++it)
            {
                // A filter value that no record carries adds no match; if it is the only filter of
                // its key, the list ends up empty.
                const auto found = index.find(it->second);
                if (found != index.end())
                    for (const auto ordinal : found->second)
                        matches[ordinal] = 1;
            }
            for (size_t i = 0; i < count; ++i)
                filteredIds[i] &= matches[i];
        }
        for (size_t i = 0; i < count; ++i)
            if (filteredIds[i] != 0)
                listed.push_back(static_cast<uint32_t>(i));
    }
    else
    {
        for (size_t i = 0; i < count; ++i)
            listed.push_back(static_cast<uint32_t>(i));
    }

    // Stable, so that records comparing equal keep identifier order. The favourite column
    // sorts the other way round: ascending lists "yes" before "no" before nothing.
    const auto& keys = sortKeysFor(sortColumn);
    const int direction = sortColumn == favouriteKey ? -sortDirection : sortDirection;
    // Descending swaps the operands instead of reversing the sorted list, so equal records keep
    // identifier order in both directions.
    if (direction > 0)
        std::stable_sort(listed.begin(), listed.end(),
                         [&keys](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
    else
        std::stable_sort(listed.begin(), listed.end(),
                         [&keys](uint32_t a, uint32_t b) { return keys[b] < keys[a]; });

    presetList.reserve(listed.size());
    for (const auto ordinal : listed)
        presetList.push_back(recordsInIdOrder[ordinal]);
    listDirty = false;
}

//==============================================================================
// XML

namespace
{
// Whether the element is a list loadPresetList reads, and whether of user presets.
bool isPresetList(const juce::XmlElement* element, bool& isUser)
{
    if (element == nullptr)
        return false;
    isUser = isNamed(*element, "WavoriumUserPresets");
    return isUser || isNamed(*element, "PresetList");
}

void takeRecord(std::unique_ptr<CVPreset> record, IPresetManager& manager,
                std::vector<std::string>* readIds)
{
    // A record that could not be read is reported and destroyed here, and the load goes on with
    // the next one.
    if (record->loadStatus != 0)
    {
        std::printf("Error %d loading preset %s\n", static_cast<int>(record->loadStatus),
                    record->loadStatus == CVPreset::badNumberStatus ? "(a value is no number)"
                                                                    : "");
        std::fflush(stdout);
        return;
    }
    // The identifier is read from the returned record, because addPreset may have destroyed the
    // one passed in or given it another identifier. readIds is appended to, never cleared.
    const auto* held = manager.addPreset(record.release(), false);
    if (held != nullptr && readIds != nullptr)
        readIds->push_back(held->ids);
}
} // namespace

void CPresetManager::loadPresetList(const juce::XmlElement* element, IPresetManager& manager,
                                    std::vector<std::string>* readIds)
{
    bool isUser = false;
    if (!isPresetList(element, isUser))
        return;
    // The caller's tree stays intact here; the overload below takes its tree apart and hands each
    // element over to its record.
    for (auto* child : element->getChildIterator())
        if (isNamed(*child, "Preset"))
            takeRecord(std::make_unique<CVPreset>(*child, isUser), manager, readIds);
}

void CPresetManager::loadPresetList(std::unique_ptr<juce::XmlElement> element,
                                    IPresetManager& manager, std::vector<std::string>* readIds)
{
    bool isUser = false;
    if (!isPresetList(element.get(), isUser))
        return;
    // The first child comes out in constant time; the list is read front to back.
    while (auto* child = element->getFirstChildElement())
    {
        // False detaches the child without deleting it, and owned takes it at once. Each pass
        // removes one child of whatever name, so the loop ends, and children that are no presets
        // are deleted on the way.
        element->removeChildElement(child, false);
        std::unique_ptr<juce::XmlElement> owned(child);
        if (isNamed(*owned, "Preset"))
            takeRecord(std::make_unique<CVPreset>(std::move(owned), isUser), manager, readIds);
    }
}

namespace
{
// The records of a database as the checked reader goes through its text: the root, its
// "Preset" children and their children. Records are only kept here until the whole text
// has proved good.
class DatabaseVisitor final : public CheckedXml::ElementVisitor
{
public:
    explicit DatabaseVisitor(std::shared_ptr<const void> textOwner)
        : owner(std::move(textOwner))
    {
    }

    void elementOpened(std::string_view name, const CheckedXml::AttributeView* attributes,
                       size_t numAttributes) override
    {
        // Depth counts the open elements: 1 is the root, 2 a preset, 3 a preset's child; anything
        // deeper changes only the count. elementClosed lowers it last, so both calls see the same
        // depth for the same element.
        ++depth;
        if (depth == 1)
        {
            rootName = name;
            rootMatches = isNamed(name, databaseTag);
        }
        else if (depth == 2)
        {
            // Under a wrong root no record is begun, so the rest of the text is only checked and
            // loadDatabaseText can still report the root's name.
            if (rootMatches && isNamed(name, "Preset"))
                current = std::make_unique<CVPreset>(false);
        }
        else if (depth == 3 && current != nullptr)
        {
            current->readChild(name, attributes, numAttributes, pool);
        }
    }

    void elementClosed(std::string_view source) override
    {
        if (depth == 2 && current != nullptr)
        {
            current->finishReading();
            // The record keeps a view of its own source text together with a share of the text's
            // owner, so the text stays in memory as long as such a record needs it.
            current->element = PresetElement(owner, source);
            // The move leaves current null, so children of a later element that is no preset are
            // not read into this record.
            records.push_back(std::move(current));
        }
        --depth;
    }

    static constexpr const char* databaseTag = "PresetList";

    std::shared_ptr<const void> owner;
    int depth = 0;
    std::string_view rootName;
    bool rootMatches = false;
    std::unique_ptr<CVPreset> current;
    std::vector<std::unique_ptr<CVPreset>> records;
    PresetTextPool pool;
};
} // namespace

juce::Result CPresetManager::loadDatabaseText(std::shared_ptr<const void> owner,
                                              std::string_view text, IPresetManager& manager,
                                              std::vector<std::string>* readIds)
{
    DatabaseVisitor visitor(std::move(owner));
    // Nothing reaches the manager until the whole text has been read and the root has the right
    // name, so a damaged database leaves the library as it was. The text must lie in memory that
    // owner keeps alive.
    if (auto result = CheckedXml::visit(text.data(), text.size(), CheckedXml::fileLimits, visitor);
        result.failed())
        return result;
    if (!visitor.rootMatches)
        return juce::Result::fail(
            "is a <" +
            juce::String::fromUTF8(visitor.rootName.data(),
                                   static_cast<int>(visitor.rootName.size())) +
            ">, not a <" + DatabaseVisitor::databaseTag + ">");
    for (auto& record : visitor.records)
        takeRecord(std::move(record), manager, readIds);
    return juce::Result::ok();
}

std::unique_ptr<juce::XmlElement> CPresetManager::userPresetsToXml() const
{
    auto root = std::make_unique<juce::XmlElement>("WavoriumUserPresets");
    // Prepending in reverse keeps this linear for large libraries.
    for (auto it = presetsById.rbegin(); it != presetsById.rend(); ++it)
        if (it->second->isUser)
            root->prependChildElement(new juce::XmlElement(*it->second->element));
    return root;
}

void CPresetManager::addFavourite(const juce::XmlElement* element)
{
    if (element != nullptr && element->hasTagName("FavPreset"))
    {
        const auto& favourite = presetAttributeKeys[favouriteKey];
        for (int i = 0; i < element->getNumAttributes(); ++i)
        {
            const std::string ids = element->getAttributeValue(i).toStdString();
            // The attribute names do not matter, only their values. An identifier that is not held
            // is passed over and does not enter favouriteIds, so a later favouritesToXml will not
            // write it.
            if (auto* record = getPresetById(ids))
            {
                favouriteIds.insert(ids);
                record->removeAttribute(favourite, {});
                record->addAttribute(favourite, yesValue);
            }
        }
        // Favourites read after the list was built must show in its filters and sorting.
        markChanged();
    }
    // Posted even if the element was null or of another name; the null preset says that no single
    // record is meant.
    postNotification(1, 0, 0, nullptr);
}

std::vector<std::unique_ptr<juce::XmlElement>>
CPresetManager::favouritesToXml(int maxAttributes) const
{
    std::vector<std::unique_ptr<juce::XmlElement>> elements;
    elements.push_back(std::make_unique<juce::XmlElement>("FavPreset"));
    const int perElement = std::max(1, maxAttributes);
    int position = 0;
    for (const auto& ids : favouriteIds)
    {
        // A full element is followed by a new one while the numbering runs on: five favourites
        // with at most two per element give 0 and 1, then 2 and 3, then 4. Without favourites one
        // empty element is returned, and a limit below 1 counts as 1.
        if (elements.back()->getNumAttributes() >= perElement)
            elements.push_back(std::make_unique<juce::XmlElement>("FavPreset"));
        elements.back()->setAttribute(juce::String(position++), CheckedXml::stringFromUtf8(ids));
    }
    return elements;
}

std::unique_ptr<juce::XmlElement> CPresetManager::favouritesToXml() const
{
    auto root = std::make_unique<juce::XmlElement>("FavPreset");
    int position = 0;
    for (const auto& ids : favouriteIds)
        root->setAttribute(juce::String(position++), CheckedXml::stringFromUtf8(ids));
    return root;
}

std::unique_ptr<juce::XmlElement> CPresetManager::exportBank()
{
    auto root = std::make_unique<juce::XmlElement>("WavoriumBank");
    bool any = false;
    // Exports the user presets of the list as last built, in its order, so those hidden by a
    // filter are left out. The result is null if there are none.
    for (auto it = presetList.rbegin(); it != presetList.rend(); ++it)
    {
        if ((*it)->isUser)
        {
            root->prependChildElement(new juce::XmlElement(*(*it)->element));
            any = true;
        }
    }
    if (!any)
        return nullptr;
    return root;
}

void CPresetManager::setImportAsker(PresetImportAsker asker)
{
    importAsker = std::move(asker);
}

int CPresetManager::importBank(const juce::XmlElement* element)
{
    // Returns -1 without a notification for anything but a bank. Otherwise the result is 0, even
    // if single records could not be read or were skipped.
    if (element == nullptr || !isNamed(*element, "WavoriumBank"))
        return -1;

    bool asked = false;
    PresetImportChoice choice = PresetImportChoice::skip;
    for (auto* child : element->getChildIterator())
    {
        if (!isNamed(*child, "Preset"))
            continue;
        auto record = std::make_unique<CVPreset>(*child, true);
        if (record->loadStatus != 0)
        {
            std::printf("Error %d importing preset \n", static_cast<int>(record->loadStatus));
            std::fflush(stdout);
            continue;
        }
        // Has to be tested before addPreset, which would replace the held record without asking.
        // Records added earlier from the same bank count too, so an identifier that occurs twice
        // in it collides the second time.
        if (presetsById.count(record->ids) == 0)
        {
            addPreset(record.release(), false);
            continue;
        }
        // The question comes up at the first collision only, and the answer holds for the rest of
        // this bank. Without an importAsker the message box asks.
        if (!asked)
        {
            choice = importAsker ? importAsker() : PresetImportQuestion::askWithMessageBox();
            asked = true;
        }
        switch (choice)
        {
        case PresetImportChoice::replace:
            // In place: the held record takes the imported content.
            addPreset(record.release(), false);
            break;
        case PresetImportChoice::duplicate:
            // The record needs an identifier of its own first; with the old one addPreset would
            // replace the held preset.
            record->makeUnique();
            addPreset(record.release(), false);
            break;
        case PresetImportChoice::skip:
            break;
        }
    }
    // One notification for the whole bank, since the records were added without any.
    postNotification(8, 0, 0, nullptr);
    return 0;
}
