// Engine F's state chunk: any bytes as the chunk a host hands back with effSetChunk, then
// the kernel plays what it restored and the state is saved again; and the same bytes as a
// filter record's slot list.

#include "engines/meridan/plugin/StateChunk.h"
#include "tests/fuzz/FuzzScratchFile.h"
#include "tests/fuzz/MeridanFuzzFilter.h"

#include <limits>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        return 0;
    {
        juce::MemoryInputStream in(data, size, false);
        std::vector<meridan::StateSlot> slots;
        meridan::FilterStateRecord::readSlots(in, slots);
    }
    auto& filter = meridan_fuzz::sharedFilter();
    filter.setStateInformation(data, static_cast<int32_t>(size));
    meridan_fuzz::play(filter);
    juce::MemoryBlock saved;
    filter.getStateInformation(saved);
    return 0;
}
