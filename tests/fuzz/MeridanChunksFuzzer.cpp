// Engine F's chunk stream: any bytes as a program stream of the upper or the lower part or
// as a multi stream (the first byte chooses), read through the filter's chunk objects as a
// preset file's payload would be, then the kernel plays what the stream left.

#include "tests/fuzz/FuzzScratchFile.h"
#include "tests/fuzz/MeridanFuzzFilter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    auto& filter = meridan_fuzz::sharedFilter();
    meridan::VelmoraPresetChunkInterface* chunks[3] = {
        &filter.getUpperChunk(), &filter.getLowerChunk(), &filter.getMultiChunk()};
    juce::MemoryInputStream in(data + 1, size - 1, false);
    chunks[data[0] % 3]->read(in);
    meridan_fuzz::play(filter);
    // What was read saves again as a well-formed stream.
    juce::MemoryOutputStream out;
    chunks[data[0] % 3]->write(out);
    return 0;
}
