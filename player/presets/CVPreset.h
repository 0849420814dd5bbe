#pragma once

// One preset of the player's database: a factory preset from an engine's database or a
// user preset made by storing the current sound.
//
// A record carries its identity (id1, id2, idj and the identifier `ids` under which the
// preset manager holds it), its descriptive attributes as an ordered multimap of texts,
// the mapping of the player's 17 performance parameters onto its engine's parameters and
// the 17 performance values stored with a user preset. It owns the XML element "Preset"
// that user-preset files and bank files carry; toXml() rebuilds that element from the
// fields and must run after any change that is meant to be saved.
//
// Records are reached through pointers and owned by the preset manager. Message thread
// only; a record knows nothing of engines or files.

#include "platform/CheckedXml.h"
#include "player/presets/PresetTextOrder.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// A record's XML element. A record read from a database text keeps only where its element
// stands in that text and builds the element the first time it is asked for: the start
// reads every database, and only user presets' elements are ever written out.
class PresetElement
{
public:
    PresetElement() = default;
    PresetElement(std::unique_ptr<juce::XmlElement> built) noexcept
        : element(std::move(built))
    {
    }
    // source: the element's text, inside the bytes that owner keeps alive.
    PresetElement(std::shared_ptr<const void> owner, std::string_view source) noexcept
        : sharedText(std::move(owner))
        , sourceText(source)
    {
    }
    PresetElement(PresetElement&&) noexcept = default;
    PresetElement& operator=(PresetElement&&) noexcept = default;
    PresetElement& operator=(std::unique_ptr<juce::XmlElement> built) noexcept
    {
        element = std::move(built);
        sharedText.reset();
        sourceText = {};
        return *this;
    }

    juce::XmlElement* get() const;
    juce::XmlElement& operator*() const { return *get(); }
    juce::XmlElement* operator->() const { return get(); }

    bool isBuilt() const noexcept { return element != nullptr; }

private:
    mutable std::unique_ptr<juce::XmlElement> element;
    mutable std::shared_ptr<const void> sharedText;
    mutable std::string_view sourceText;
};

// A record's attributes in the order of a multimap of texts (keys by UTF-16 code units,
// entries with equal keys in the order they were added), held side by side: a record has a
// handful, and a library holds thousands of records.
class PresetAttributeList
{
public:
    using value_type = std::pair<juce::String, juce::String>;
    using iterator = std::vector<value_type>::iterator;
    using const_iterator = std::vector<value_type>::const_iterator;

    // After every entry of the key.
    iterator emplace(const juce::String& key, const juce::String& value)
    {
        return entries.emplace(upperBound(key), key, value);
    }

    std::pair<iterator, iterator> equal_range(const juce::String& key)
    {
        const auto range = std::as_const(*this).equal_range(key);
        return {entries.begin() + (range.first - entries.cbegin()),
                entries.begin() + (range.second - entries.cbegin())};
    }
    std::pair<const_iterator, const_iterator> equal_range(const juce::String& key) const
    {
        const auto first = lower_bound(key);
        auto last = first;
        while (last != entries.end() && Utf16Less::compare(last->first, key) == 0)
            ++last;
        return {first, last};
    }
    const_iterator lower_bound(const juce::String& key) const
    {
        return std::lower_bound(entries.begin(), entries.end(), key,
                                [](const value_type& entry, const juce::String& k)
                                { return Utf16Less::compare(entry.first, k) < 0; });
    }

    iterator erase(const_iterator at) { return entries.erase(at); }
    iterator erase(const_iterator first, const_iterator last) { return entries.erase(first, last); }
    void reserve(size_t n) { entries.reserve(n); }

    iterator begin() noexcept { return entries.begin(); }
    iterator end() noexcept { return entries.end(); }
    const_iterator begin() const noexcept { return entries.begin(); }
    const_iterator end() const noexcept { return entries.end(); }
    size_t size() const noexcept { return entries.size(); }
    bool empty() const noexcept { return entries.empty(); }

    bool operator==(const PresetAttributeList& other) const { return entries == other.entries; }
    bool operator!=(const PresetAttributeList& other) const { return !(*this == other); }

private:
    const_iterator upperBound(const juce::String& key) const
    {
        return std::upper_bound(entries.begin(), entries.end(), key,
                                [](const juce::String& k, const value_type& entry)
                                { return Utf16Less::compare(k, entry.first) < 0; });
    }

    std::vector<value_type> entries;
};

// The texts that repeat across a database (attribute keys, types, characteristics, authors)
// made once per read and shared by every record that holds them.
class PresetTextPool
{
public:
    const juce::String& keyText(std::string_view utf8);
    // shared: a value many records may hold (not a preset's own name).
    juce::String valueText(std::string_view utf8, bool shared);

private:
    // Keyed by the held text's own bytes, which stay where they are while it is held.
    using Pool = std::unordered_map<std::string_view, juce::String>;
    static const juce::String& find(Pool& pool, std::string_view utf8);

    Pool keys, values;
};

class CVPreset
{
public:
    static constexpr int numPerformanceValues = 17;
    static constexpr float unsetValue = -1.0f;

    // Load status of a record whose "Parameter" element had a missing or negative "param1".
    static constexpr int32_t badParameterStatus = -5;
    // Load status of a record whose "paramsnap" value is no number, or one beyond a double.
    static constexpr int32_t badNumberStatus = -6;

    using AttributeMap = PresetAttributeList;

    // Reads a "Preset" element (deep-copied into `element`). Test loadStatus afterwards.
    CVPreset(const juce::XmlElement& source, bool isUserPreset);
    // The same, keeping the given element itself.
    CVPreset(std::unique_ptr<juce::XmlElement> source, bool isUserPreset);

    // A record read from a text as CheckedXml::visit goes through it: this empty record,
    // each child of the element with readChild() in document order, then finishReading()
    // and the element's place in the text (PresetElement). The same fields come out as from
    // the element itself.
    explicit CVPreset(bool isUserPreset);
    void readChild(std::string_view name, const CheckedXml::AttributeView* childAttributes,
                   size_t numAttributes, PresetTextPool& pool);
    void finishReading();

    // Storing the current sound: a user preset with a new identity and the source's name
    // followed by " copy". Not a plain copy.
    CVPreset(const CVPreset& source);
    CVPreset& operator=(const CVPreset&) = delete;

    virtual ~CVPreset();

    // A new identity and the name followed by " dup", for an imported preset that is added
    // beside a held one with the same identifier. Rebuilds the element.
    void makeUnique();

    // Inserts after any existing entries of the key; duplicates are allowed.
    void addAttribute(const juce::String& key, const juce::String& value);
    // An empty value removes every entry of the key; otherwise the first entry of the key
    // with exactly that value, if any.
    void removeAttribute(const juce::String& key, const juce::String& value);
    juce::StringArray getAttributes(const juce::String& key) const;
    // The first value of the key, or a shared empty text; valid until the attributes change.
    const juce::String& getAttribute(const juce::String& key) const;
    bool hasAttributeValue(const juce::String& key, const juce::String& value) const;

    bool getParameterMapping(int32_t performanceParameter, int32_t& engineParameter) const;

    // Stores the 17 performance values of the current sound and marks the record modified.
    void setPerformanceValues(const float* values, int numValues = numPerformanceValues);

    // Rebuilds `element` from the fields: one "PresetId", one "PresetAttributes" per
    // attribute ("favourite" and "preset_user" left out), one "Parameter" per mapping and,
    // for user presets only, one "paramsnap" per value that is set. Clears `modified`.
    void toXml();

    // A fresh identifier "U" + id1 + milliseconds since 1970 + id2. The milliseconds never
    // repeat within the process, so records stored in one burst stay distinct.
    std::string makeGeneratedId() const;
    // Takes a new generated identifier; the preset manager calls this again when an
    // identifier it was handed collides with one it already holds.
    void regenerateId();
    // True from copying or makeUnique until the preset manager has accepted the record.
    bool hasFreshGeneratedId() const noexcept { return freshGeneratedId; }
    void acceptIdentity() noexcept { freshGeneratedId = false; }

    // Takes over every field of `other` (used when a held record is replaced in place, so
    // that pointers to it stay valid and keep reaching the saved record).
    void takeContentFrom(CVPreset& other);

    PresetElement element;
    int32_t id1 = -1;
    int32_t id2 = -1;
    std::string idj;
    std::string ids;
    bool isUser = false;
    AttributeMap attributes;
    std::map<int32_t, int32_t> parameterMap;
    std::array<float, numPerformanceValues> performanceValues;
    int32_t loadStatus = 0;
    // Set when performance values are stored into the preset, cleared when its element is
    // rebuilt for writing out.
    bool modified = false;

private:
    void readElement();
    void appendToName(const juce::String& suffix);

    bool freshGeneratedId = false;
};
