#pragma once

// What a preset hands its sound data to: engine F's preset chunk objects read a preset's
// chunk stream into the program mirror (read) and write the current sound as one (write).
// The preset decodes its file's payload first, so read always gets a stream of known length
// that holds exactly the payload; it may stop early and need not read it all.
//
// Message thread only.

#include <juce_core/juce_core.h>

namespace meridan
{
class VelmoraPresetChunkInterface
{
public:
    virtual ~VelmoraPresetChunkInterface() = default;
    virtual void read(juce::InputStream& input) = 0;
    virtual void write(juce::OutputStream& output) = 0;
};
} // namespace meridan
