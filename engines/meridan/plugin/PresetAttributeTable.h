#pragma once

// The attribute keys one kind of engine F preset knows: per key four flag bits (bit 0: the
// key holds a list of values; bits 1 to 3 are carried for a user interface), the values
// offered for it, and which list column shows it. Keys ordered by code unit, case-sensitive.
// Plain data; message thread.

#include <juce_core/juce_core.h>

#include <map>
#include <utility>

namespace meridan
{
struct PresetAttributeTable
{
    static constexpr int kNoColumn = -1;

    std::map<juce::String, bool> multiValued, flag1, flag2, flag3;
    std::map<juce::String, std::pair<juce::String, juce::StringArray>> vocabulary;
    std::map<int, juce::String> columns;

    // A key already present keeps its first flags; column kNoColumn shows it nowhere.
    void addKey(const juce::String& key, int flags, int column)
    {
        multiValued.emplace(key, (flags & 1) != 0);
        flag1.emplace(key, (flags & 2) != 0);
        flag2.emplace(key, (flags & 4) != 0);
        flag3.emplace(key, (flags & 8) != 0);
        vocabulary.emplace(key, std::make_pair(key, juce::StringArray()));
        if (column >= 0)
            columns[column] = key;
    }
    void addValues(const juce::String& key, std::initializer_list<const char*> values)
    {
        const auto it = vocabulary.find(key);
        if (it == vocabulary.end())
            return; // values only for known keys
        for (const auto* v : values)
            it->second.second.add(v);
    }
    bool hasKey(const juce::String& key) const { return vocabulary.count(key) != 0; }
    // Every key, ascending.
    juce::StringArray getKeys() const
    {
        juce::StringArray keys;
        for (const auto& k : multiValued)
            keys.add(k.first);
        return keys;
    }
};
} // namespace meridan
