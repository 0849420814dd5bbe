// The parameter table's value lists inside the preset chunk streams: 'cach' carries one
// part's values (464 records, by upper-part index, the name without its part letter),
// 'cmul' the global values (82 records, whole names). The part record restores modules and
// connections; these lists bring back what mappers cannot read from it and the cache the
// host sees.
//
// Values come from files: a record whose value is not a finite number is skipped and the
// others are limited to the parameters' range 0..1 before any mapper sees them.

#include "engines/meridan/plugin/MeridanChunks.h"
#include "engines/meridan/plugin/ParameterMapping.h"

#include <algorithm>
#include <cmath>

namespace meridan
{
namespace
{
struct ValueRecord
{
    int32_t index = 0;
    juce::String name;
    float value = 0.0f;
};

// The next record; false when the stream is exhausted or the record is cut short.
bool readRecord(juce::InputStream& in, ValueRecord& r)
{
    if (in.isExhausted())
        return false;
    return readInt32(in, r.index) && readText(in, r.name) && readFloat32(in, r.value);
}

bool usable(ValueRecord& r)
{
    if (!std::isfinite(r.value))
        return false;
    r.value = std::clamp(r.value, 0.0f, 1.0f);
    return true;
}

void writeRecord(juce::OutputStream& out, int index, const juce::String& name, float value)
{
    out.writeInt(index);
    out.writeString(name);
    out.writeFloat(value);
}

bool isGlobal(int index) noexcept
{
    return index >= 0 && index < ParameterIndex::count && partOfIndex(index) < 0;
}

// Global indices whose mappers are set directly from a 'cmul' record (volume, balance,
// tuning, detune, the holds, the bend and LFO switches and amounts, portamento, the key
// and play modes, priority, unison voices, polyphony); the others are refreshed.
bool isSetDirectly(int index) noexcept
{
    return index == 184 || index == 185 || index == 187 || index == 188 ||
           (index >= 234 && index <= 244) || index == 247 || index == 248 ||
           (index >= 971 && index <= 974) || index == 976 || index == 977 ||
           index == ParameterIndex::polyphony;
}

// Where lists written before the velocity and aftertouch routes existed leave them: the
// routes off (destination 0, amount centred), the curves straight.
struct RouteDefault
{
    int index;
    float value;
};
constexpr RouteDefault kRouteDefaults[] = {
    {590, 0.0f}, {591, 0.0f}, {592, 0.0f}, {593, 0.5f}, {594, 0.5f}, {595, 0.5f}, {596, 0.0f},
    {597, 0.5f}, {598, 0.5f}, {599, 1.0f}, {600, 0.0f}, {601, 0.0f}, {602, 0.0f}, {603, 0.5f},
    {604, 0.5f}, {605, 0.5f}, {606, 0.0f}, {607, 0.5f}, {608, 0.5f}, {609, 1.0f}};
constexpr int kRoutesVersion = 2;

// Selectors of the two global effect slots in older lists.
constexpr int kOldEffect1Selector = 939;
constexpr int kOldEffect2Selector = 954;
constexpr int kEffect1Selector = 979;
constexpr int kEffect2Selector = 994;
} // namespace

void ParameterMapping::writePartValues(int part, juce::OutputStream& stream)
{
    for (int i = 0; i < kCount; ++i)
        if (partOfIndex(i) == part)
            writeRecord(stream, normalisedIndex(i), getShortName(i).substring(1),
                        cache[static_cast<size_t>(i)]);
}

void ParameterMapping::readPartValues(int part, juce::InputStream& stream, int version)
{
    if (part != 0 && part != 1)
        return;
    ValueRecord r;
    while (readRecord(stream, r))
    {
        if (!usable(r))
            continue;
        // The stored index is the upper-part form; the stored name lacks the part letter,
        // so it is looked for inside the current name.
        const int target = partIndex(part, r.index);
        const juce::String current = getShortName(target);
        // Effect-line parameters change their names with the line's effect: by index.
        if (!current.contains(r.name) && !r.name.startsWith("Ef"))
            continue;
        refresh(target, r.value);
        keepRestored(target, r.value);
    }
    if (version < kRoutesVersion)
        for (const RouteDefault& d : kRouteDefaults)
            refresh(partIndex(part, d.index), d.value);
}

void ParameterMapping::writeGlobalValues(juce::OutputStream& stream)
{
    for (int i = 0; i < kCount; ++i)
        if (isGlobal(i))
            writeRecord(stream, i, getShortName(i), cache[static_cast<size_t>(i)]);
}

void ParameterMapping::readGlobalValues(juce::InputStream& stream)
{
    ValueRecord r;
    while (readRecord(stream, r))
    {
        if (!usable(r))
            continue;
        if (r.index == kOldEffect1Selector)
        {
            r.index = kEffect1Selector;
            r.name = "FX1979";
        }
        else if (r.index == kOldEffect2Selector)
        {
            r.index = kEffect2Selector;
            r.name = "FX2979";
        }
        int index = r.index;
        if (getShortName(index) != r.name)
            for (int g = 0; g < kCount; ++g)
                if (isGlobal(g) && getShortName(g) == r.name)
                {
                    index = g;
                    break;
                }
        if (getShortName(index) != r.name)
            continue;
        if (isSetDirectly(index))
        {
            setValue(index, r.value);
            // The listener follows the cache, as after a refresh.
            if (listener != nullptr)
                listener->parameterRefreshed(index, r.value);
        }
        else
            refresh(index, r.value);
        keepRestored(index, r.value);
    }
}

void ParameterMapping::keepRestored(int i, float v)
{
    // Indices come from the host's copy of the chunk: only those of the table are kept.
    if (restoringState && i >= 0 && i < kCount)
        restoredValues.emplace_back(i, v);
}

void ParameterMapping::beginStateRestore()
{
    restoringState = true;
    restoredValues.clear();
}

void ParameterMapping::endStateRestore()
{
    restoringState = false;
    const auto values = std::move(restoredValues);
    restoredValues.clear();
    for (const auto& [i, v] : values)
    {
        if (ParameterMapper* m = mapper(i))
        {
            const float own = m->get(i);
            // The same setting in another form (a step's middle, the record's 14-bit
            // amount) is left as the record made it; another setting is the saved one.
            if (own != -1.0f && m->getValueText(i, own) != m->getValueText(i, v))
                m->set(i, v);
        }
        cache[static_cast<size_t>(i)] = v;
        if (listener != nullptr)
            listener->parameterRefreshed(i, v);
    }
}
} // namespace meridan
