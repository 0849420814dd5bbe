#pragma once

// The MIDI events of one block as a host hands them to a plug-in: a VstEvents list with as
// many entries as events. The list is longer than the two entries VstEvents declares, so
// its entries are written through a plain pointer, as plug-ins read them.

#include "platform/vst2/VstAbi.h"

#include <cstdint>
#include <vector>

class VstEventList
{
public:
    static VstMidiEvent midi(int status, int data1, int data2, int offset = 0)
    {
        VstMidiEvent e{};
        e.type = kVstMidiType;
        e.byteSize = sizeof(VstMidiEvent);
        e.deltaFrames = offset;
        e.midiData[0] = static_cast<char>(status);
        e.midiData[1] = static_cast<char>(data1);
        e.midiData[2] = static_cast<char>(data2);
        return e;
    }

    VstEventList() = default;
    explicit VstEventList(std::vector<VstMidiEvent> list)
        : events(std::move(list))
    {
    }

    void add(int status, int data1, int data2, int offset = 0)
    {
        events.push_back(midi(status, data1, data2, offset));
    }

    // Valid until the next add or get.
    VstEvents* get()
    {
        storage.assign(sizeof(VstEvents) + events.size() * sizeof(VstEvent*), 0);
        auto* list = reinterpret_cast<VstEvents*>(storage.data());
        list->numEvents = static_cast<VstInt32>(events.size());
        VstEvent** entries = list->events;
        for (size_t i = 0; i < events.size(); ++i)
            entries[i] = reinterpret_cast<VstEvent*>(&events[i]);
        return list;
    }

private:
    std::vector<VstMidiEvent> events;
    std::vector<uint8_t> storage;
};
