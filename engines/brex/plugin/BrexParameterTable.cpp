/*
 * Finds a parameter's index from its preset-text key by binary search over a sorted copy of the
 * table's key column, built from rows on the first call with a non-null key.
 */
#include "engines/brex/plugin/BrexParameterTable.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace brex
{

int32_t BrexParameterTable::indexOfKey(const char* key) noexcept
{
    if (key == nullptr)
        return -1;
    // Built once on first use (the message thread reads preset texts): keys in byte order.
    static const std::vector<std::pair<const char*, int32_t>> sorted = []
    {
        std::vector<std::pair<const char*, int32_t>> all;
        // The rows without a key are left out, because strcmp must not be given a null pointer.
        for (int32_t p = 0; p < kIndexCount; ++p)
            if (rows[static_cast<size_t>(p)].key != nullptr)
                all.emplace_back(rows[static_cast<size_t>(p)].key, p);
        // The sort and the search below must use the same strcmp order, or lower_bound would miss
        // keys that exist.
        std::sort(all.begin(), all.end(),
                  [](const auto& a, const auto& b) { return std::strcmp(a.first, b.first) < 0; });
        return all;
    }();
    const auto it = std::lower_bound(sorted.begin(), sorted.end(), key,
                                     [](const auto& entry, const char* k)
                                     { return std::strcmp(entry.first, k) < 0; });
    // lower_bound only gives the first key not less than the one asked for, so equality is still
    // checked: "VOLUME_VCA" lands on "VOLUME_VCA1" and returns -1, while "VOLUME_VCA1" returns 6.
    return it != sorted.end() && std::strcmp(it->first, key) == 0 ? it->second : -1;
}

} // namespace brex
