#pragma once

// Engine F's state chunk: what the VST 2 shell hands its host for effGetChunk and takes
// back with effSetChunk.
//
//   int32 state word, then the state manager's record.
//
// The state manager is the multi filter manager: its record is three filter records back
// to back (the multi's, the lower program's, the upper program's), each
//
//   identifier (zero-terminated UTF-8), the preset's data as its chunk object writes it (a
//   chunk stream ending in 'end '), int32 slot count, per slot in ascending number: int32
//   slot number, key text, int32 value count, that many value texts.
//
// No record carries a length: a reader must take exactly what the writer wrote.
// FilterStateRecord reads and writes one such record for whichever manager owns it and
// trusts none of its counts (a count the bytes left cannot hold rejects the slots; reading
// stops where the stream ends).
//
// Threads: engine F's message thread only.

#include "engines/meridan/plugin/PresetChunks.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace meridan
{
// The object whose record makes up the state chunk after the state word.
class VelmoraStateManager
{
public:
    virtual ~VelmoraStateManager() = default;
    virtual void saveState(juce::OutputStream& stream) = 0;
    virtual void restoreState(juce::InputStream& stream) = 0;
};

// One numbered group of selected values of one key.
struct StateSlot
{
    int32_t number = 0;
    juce::String key;
    juce::StringArray values;
};

class FilterStateRecord
{
public:
    // The smallest slot on the stream: its number, an empty key, a value count of 0.
    static constexpr int kMinimumSlotBytes = 4 + 1 + 4;

    // identifier, then handler's write (nothing without a handler), then the slots in the
    // order given (callers keep ascending slot numbers).
    static void write(juce::OutputStream& stream, const juce::String& identifier,
                      VelmoraPresetChunkInterface* handler, const std::vector<StateSlot>& slots);

    // Reads the identifier and hands it to select (which picks and loads the preset the
    // stored data then goes on top of), lets handler read the stored data, then reads the
    // slots. False when the stream ended early or a count was impossible; slots then holds
    // the slots read completely before that point (none for an impossible slot count).
    static bool read(juce::InputStream& stream,
                     const std::function<void(const juce::String&)>& select,
                     VelmoraPresetChunkInterface* handler, std::vector<StateSlot>& slots);

    static void writeSlots(juce::OutputStream& stream, const std::vector<StateSlot>& slots);
    // The slot count and slots alone, as read() takes them.
    static bool readSlots(juce::InputStream& stream, std::vector<StateSlot>& slots);
};

} // namespace meridan
