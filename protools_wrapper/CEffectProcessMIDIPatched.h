#pragma once

// The library's MIDI process with one change: its MIDI connection chunk ('midi') stores the
// MIDI node's id under "Node ID" alone (the library's own writer stores "Instance ID");
// reading stays the library's, which accepts either key.

#include "platform/protools/EffectProcess.h"

class CEffectProcessMIDIPatched : public CEffectProcessMIDI
{
protected:
    void WriteMIDIConnections(ChunkDataParser& parser) override
    {
        const auto& nodes = GetMIDINodes();
        parser.AddLong("Node ID", nodes.empty() ? 0 : nodes.front()->GetNodeID());
    }
};
