#pragma once

// The player's preset database: every factory and user preset of every engine, the
// favourites, an index of attribute values for the browser's filters, and the one list the
// browser shows (filtered, then sorted by one column).
//
// Derived data is lazy: changes to the records mark the index and the list, changes to the
// sort or the filters mark the list, and the next operation that reads them rebuilds once.
// The index maps each value of each attribute key to the records carrying it, so a filter
// click costs a pass over the marked records and a sort by cached lower-case keys; no
// record's attributes are scanned.
//
// Notifications (see PresetManagerListener) go through the message loop: this class is a
// juce::MessageListener and relays every message posted to it, its own and the player's
// code 7, to the listeners registered at delivery time. Message thread only; no locks.
//
// The manager owns every record it holds. A record taken out with removePreset() belongs
// to the caller again.

#include "player/presets/CVPreset.h"
#include "player/presets/IPresetManager.h"
#include "player/presets/PresetImportQuestion.h"
#include "player/presets/PresetManagerListener.h"
#include "player/presets/PresetVocabulary.h"

#include <juce_events/juce_events.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class CPresetManager : public IPresetManager, public juce::MessageListener
{
public:
    CPresetManager();
    ~CPresetManager() override;

    int getNumPresets() override;
    CVPreset* getPreset(int position) override;
    CVPreset* getPresetById(const std::string& ids) override;
    int getPresetIndex(const CVPreset* preset) override;
    void sortBy(int column) override;
    int getSortCode() override;
    int getSortDirection() override;
    CVPreset* addPreset(CVPreset* preset, bool notify) override;
    void setAttributeAt(int position, int keyIndex, const juce::String& value) override;
    void setAttribute(CVPreset* preset, int keyIndex, const juce::String& value) override;
    void removeAttributeValueAt(int position, int keyIndex, const juce::String& value) override;
    void removeAttributeValue(CVPreset* preset, int keyIndex, const juce::String& value) override;
    const juce::String& getAttributeAt(int position, int keyIndex) override;
    bool hasAttributeValueAt(int position, const juce::String& key,
                             const juce::String& value) override;
    void addListener(PresetManagerListener* listener) override;
    void removeListener(PresetManagerListener* listener) override;
    PresetValueSet getAttributeValues(const juce::String& key) override;
    bool isValueAvailable(const juce::String& key, const juce::String& value) override;
    void setFilter(const juce::String& key, const juce::String& value, bool on) override;
    bool hasFilter(const juce::String& key, const juce::String& value) override;
    void clearFilters() override;

    // The player calls this whenever its current preset changes: notification 3. The
    // manager keeps nothing about the current preset.
    virtual void setCurrentPreset(CVPreset* preset);

    // Takes the record out without destroying it; favourites are left as they are.
    void removePreset(CVPreset* preset, bool notify);

    // Reads a "PresetList" (an engine's factory database) or "WavoriumUserPresets" element
    // into the manager; other elements are ignored. Bad records are reported and dropped.
    // readIds, when given, receives the identifier of every record taken, in the element's
    // order (the manager keeps no order of its own but the browser's sorted list).
    static void loadPresetList(const juce::XmlElement* element, IPresetManager& manager,
                               std::vector<std::string>* readIds = nullptr);
    // The same from an element read for this alone: each record takes its "Preset" element
    // out of it instead of copying it (a large library is read at every start).
    static void loadPresetList(std::unique_ptr<juce::XmlElement> element, IPresetManager& manager,
                               std::vector<std::string>* readIds = nullptr);

    // An engine's factory database from its XML text, read in one pass without building its
    // elements (CheckedXml::visit); each record keeps the text to build its element from
    // when asked. The root must be a "PresetList" (ignoring case). A text the checked reader
    // refuses, or another root, loads nothing and gives the reason as the end of a sentence
    // about the file, as reading the text as an element would; otherwise as loadPresetList.
    // owner keeps the text's bytes alive, for the records to keep.
    static juce::Result loadDatabaseText(std::shared_ptr<const void> owner, std::string_view text,
                                         IPresetManager& manager,
                                         std::vector<std::string>* readIds = nullptr);

    // "WavoriumUserPresets" with a copy of every user preset's element as it stands.
    std::unique_ptr<juce::XmlElement> userPresetsToXml() const;

    // Applies a "FavPreset" element: every attribute value naming a held preset makes it a
    // favourite. Notification 1 (0, 0, null) in every case.
    void addFavourite(const juce::XmlElement* element);
    std::unique_ptr<juce::XmlElement> favouritesToXml() const;
    // The same favourites over as many "FavPreset" elements as it takes to give none more
    // than maxAttributes attributes (the files' reader refuses more); positions go on from
    // one element to the next. At least one element, empty when there is no favourite.
    std::vector<std::unique_ptr<juce::XmlElement>> favouritesToXml(int maxAttributes) const;

    // "WavoriumBank" with the user presets of the list as last built, in list order; null
    // when the list holds no user preset.
    std::unique_ptr<juce::XmlElement> exportBank();
    // 0 when the element was a bank, -1 for null or another element. Known presets are
    // handled as the import question answers, asked once per import. Notification 8.
    int importBank(const juce::XmlElement* element);

    // Replaces the import question (tests, programs without a display). Empty restores the
    // message box.
    void setImportAsker(PresetImportAsker asker);

    // Posts a notification to every listener (the player posts code 7 this way).
    void postNotification(int code, int a, int b, CVPreset* preset);

    const std::set<std::string>& getFavouriteIds() const noexcept { return favouriteIds; }
    int getNumHeldPresets() const noexcept { return static_cast<int>(presetsById.size()); }

private:
    struct Notification;

    // Records carrying each value of one attribute key, as positions in recordsInIdOrder
    // (ascending, so identifier order).
    using ValueIndex = std::unordered_map<juce::String, std::vector<uint32_t>>;

    void handleMessage(const juce::Message& message) override;

    void bringUpToDate();
    void rebuildIndex();
    void rebuildList();
    void markChanged() noexcept { indexDirty = listDirty = true; }
    // A change of one held record's attributes updates the index in place when it is
    // current: begin returns the record's ordinal (or -1, and the change marks everything).
    int beginRecordChange(const CVPreset* preset);
    void endRecordChange(int ordinal);
    void indexRecord(uint32_t ordinal);
    void unindexRecord(uint32_t ordinal);
    // Position of a held record in recordsInIdOrder, -1 when the index does not know it.
    int ordinalOf(const CVPreset* preset) const;
    // A record joining or leaving a current index moves the ordinals behind it.
    void insertIntoIndex(CVPreset* preset);
    void eraseFromIndex(int ordinal);
    void shiftOrdinals(uint32_t from, int delta);
    const std::vector<std::u16string>& sortKeysFor(int column);
    static int keyIndexOf(const juce::String& key) noexcept;
    bool isHeld(const CVPreset* preset) const { return heldRecords.count(preset) != 0; }
    void replaceHeld(CVPreset& held, std::unique_ptr<CVPreset> incoming);

    std::set<PresetManagerListener*> listeners;
    std::map<std::string, std::unique_ptr<CVPreset>> presetsById;
    std::unordered_set<const CVPreset*> heldRecords;
    std::set<std::string> favouriteIds;

    std::array<ValueIndex, numPresetAttributeKeys> attributeIndex;
    std::vector<CVPreset*> recordsInIdOrder;
    // Lower-cased first value of each key per record, built when a column is first sorted
    // by after an index rebuild.
    std::array<std::vector<std::u16string>, numPresetAttributeKeys> sortKeys;
    std::array<bool, numPresetAttributeKeys> sortKeysValid{};
    bool indexDirty = true;

    std::multimap<juce::String, juce::String, Utf16Less> filters;
    bool filterActive = false;
    bool listDirty = true;
    // One flag per record of recordsInIdOrder: passed the last filtering.
    std::vector<uint8_t> filteredIds;
    std::vector<CVPreset*> presetList;
    int32_t sortColumn = presetNameKey;
    int32_t sortDirection = 1;

    PresetImportAsker importAsker;

    JUCE_DECLARE_NON_COPYABLE(CPresetManager)
};
