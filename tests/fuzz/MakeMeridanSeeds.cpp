// Writes the seed corpus of engine F's chunk and state fuzzers with the filter's own
// writers: program streams of both parts and a multi stream (each behind the byte that
// chooses it), an edited sound's state chunk, and damaged copies (cut short, a length of
// 2 GB, a slot count of 2^31 - 1, garbage before the first chunk, a bare state word).
//   fuzz_meridan_seeds OUTPUT_FOLDER -> OUTPUT_FOLDER/meridan-chunks, OUTPUT_FOLDER/meridan-state

#include "tests/fuzz/MeridanFuzzFilter.h"

#include <cstdio>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

Bytes bytesOf(const void* data, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(data);
    return Bytes(p, p + size);
}

void save(const juce::File& folder, const char* name, const Bytes& b)
{
    folder.createDirectory();
    folder.getChildFile(name).replaceWithData(b.data(), b.size());
}

void putInt(Bytes& b, size_t at, uint32_t v)
{
    for (size_t i = 0; i < 4 && at + i < b.size(); ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

Bytes stream(meridan::VelmoraPresetChunkInterface& chunk, uint8_t selector)
{
    juce::MemoryOutputStream out;
    out.writeByte(static_cast<char>(selector));
    chunk.write(out);
    return bytesOf(out.getData(), out.getDataSize());
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const juce::File output(juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]));
    const auto chunkSeeds = output.getChildFile("meridan-chunks");
    const auto stateSeeds = output.getChildFile("meridan-state");

    auto filter = meridan_fuzz::makeFilter();
    for (const auto& [index, value] : {std::pair<int, float>{12, 0.3f},
                                       {104, 0.7f},
                                       {17, 0.6f},
                                       {441, 0.9f},
                                       {184, 0.4f},
                                       {972, 0.3f},
                                       {971, 0.9f},
                                       {1009, 0.2f},
                                       {596, 0.25f}})
        filter->setParameter(index, value);

    const Bytes upper = stream(filter->getUpperChunk(), 0);
    const Bytes lower = stream(filter->getLowerChunk(), 1);
    const Bytes multi = stream(filter->getMultiChunk(), 2);
    save(chunkSeeds, "upper.bin", upper);
    save(chunkSeeds, "lower.bin", lower);
    save(chunkSeeds, "multi.bin", multi);
    save(chunkSeeds, "upper-cut.bin", Bytes(upper.begin(), upper.begin() + 300));
    Bytes huge = upper;
    putInt(huge, 1 + 24 + 8, 0x7FFFFFFFu); // the 'prog' chunk's length
    save(chunkSeeds, "prog-2gb.bin", huge);
    Bytes garbage = {2, 0xEF, 0xBE, 0xAD, 0xDE, 0x6B, 0x68, 0x63};
    garbage.insert(garbage.end(), multi.begin() + 1, multi.end());
    save(chunkSeeds, "multi-after-garbage.bin", garbage);

    juce::MemoryBlock state;
    filter->getStateInformation(state);
    const Bytes s = bytesOf(state.getData(), state.getSize());
    save(stateSeeds, "edited.bin", s);
    save(stateSeeds, "word-only.bin", Bytes(s.begin(), s.begin() + 4));
    save(stateSeeds, "cut.bin", Bytes(s.begin(), s.begin() + static_cast<long>(s.size() / 2)));
    // The multi record's slot count follows its stream: the first 'end ' chunk.
    for (size_t at = 4; at + 12 <= s.size(); ++at)
        if (Bytes(s.begin() + static_cast<long>(at), s.begin() + static_cast<long>(at + 8)) ==
            Bytes{0x6B, 0x68, 0x63, 0x61, 0x20, 0x64, 0x6E, 0x65})
        {
            Bytes slots = s;
            putInt(slots, at + 12, 0x7FFFFFFFu);
            save(stateSeeds, "slot-count.bin", slots);
            Bytes one = Bytes(s.begin(), s.begin() + static_cast<long>(at + 12));
            const Bytes slot = {1,   0, 0, 0, 3, 0, 0,   0,   'T', 'y', 'p',
                                'e', 0, 1, 0, 0, 0, 'B', 'a', 's', 's', 0};
            one.insert(one.end(), slot.begin(), slot.end());
            save(stateSeeds, "one-slot.bin", one);
            break;
        }
    std::fprintf(stderr, "meridan seeds in %s\n", output.getFullPathName().toRawUTF8());
    return 0;
}
