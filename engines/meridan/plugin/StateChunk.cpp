#include "engines/meridan/plugin/StateChunk.h"

#include "engines/meridan/plugin/MeridanChunks.h"

#include <utility>

namespace meridan
{
void FilterStateRecord::write(juce::OutputStream& stream, const juce::String& identifier,
                              VelmoraPresetChunkInterface* handler,
                              const std::vector<StateSlot>& slots)
{
    stream.writeString(identifier);
    if (handler != nullptr)
        handler->write(stream);
    writeSlots(stream, slots);
}

bool FilterStateRecord::read(juce::InputStream& stream,
                             const std::function<void(const juce::String&)>& select,
                             VelmoraPresetChunkInterface* handler, std::vector<StateSlot>& slots)
{
    slots.clear();
    juce::String identifier;
    // A record cut inside its identifier changes nothing: the sound playing stays.
    if (!readText(stream, identifier))
        return false;
    if (select)
        select(identifier);
    if (handler != nullptr)
        handler->read(stream);
    return readSlots(stream, slots);
}

void FilterStateRecord::writeSlots(juce::OutputStream& stream, const std::vector<StateSlot>& slots)
{
    stream.writeInt(static_cast<int32_t>(slots.size()));
    for (const StateSlot& s : slots)
    {
        stream.writeInt(s.number);
        stream.writeString(s.key);
        stream.writeInt(s.values.size());
        for (const juce::String& v : s.values)
            stream.writeString(v);
    }
}

bool FilterStateRecord::readSlots(juce::InputStream& stream, std::vector<StateSlot>& slots)
{
    slots.clear();
    int32_t count = 0;
    if (!readInt32(stream, count) || count < 0)
        return false;
    // Counts come from the host's copy of the chunk: one the bytes left cannot hold is
    // damage, not a reason to loop (and post messages) two thousand million times.
    const juce::int64 left = stream.getNumBytesRemaining();
    if (left >= 0 && count > left / kMinimumSlotBytes)
        return false;
    for (int32_t i = 0; i < count; ++i)
    {
        StateSlot slot;
        int32_t values = 0;
        if (!readInt32(stream, slot.number) || !readText(stream, slot.key) ||
            !readInt32(stream, values) || values < 0)
            return false;
        // Every value takes at least its zero byte.
        const juce::int64 bytes = stream.getNumBytesRemaining();
        if (bytes >= 0 && values > bytes)
            return false;
        for (int32_t v = 0; v < values; ++v)
        {
            juce::String text;
            if (!readText(stream, text))
                return false;
            slot.values.add(text);
        }
        slots.push_back(std::move(slot));
    }
    return true;
}

} // namespace meridan
