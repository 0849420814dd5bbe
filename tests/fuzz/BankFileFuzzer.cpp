// Bank-file reader: any bytes as "kzwt.dat", then every query of the tree it gives.

#include "engine_framework/BankTree.h"
#include "engine_framework/CWinFileIO.h"
#include "engine_framework/SessionPaths.h"
#include "tests/fuzz/FuzzScratchFile.h"

#include <algorithm>

// Passes each input through a scratch file into an unbuilt tree, then walks banks, sub-banks and
// presets with indices beyond both ends. A failed read does not end the run: the tree is still
// built and queried.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto& path = fuzzScratchPath("bank");
    if (!writeFuzzScratch(path, data, size))
        return 0;

    SessionPaths paths("Velmora:Wavorium:Fuzz", "DOVREL");
    CWinFileIO file(&paths);
    if (file.open(path.c_str(), "rb") != CCPFileIO::ok)
        return 0;
    BankTree tree(&paths, BankTree::Unbuilt{});
    const auto result = tree.readBankFile(&file);
    file.close();
    // Any other result stops the process, so libFuzzer keeps the input as a crash.
    if (result != 0 && result != -1 && result != -2 && result != -5)
        __builtin_trap();
    tree.buildAllBank();

    const int32_t banks = tree.getNumBanks();
    size_t seen = 0;
    // With 2 banks, b runs from -1 to 3, so -1, 2 and 3 are out of range.
    for (int32_t b = -1; b <= banks + 1; ++b)
    {
        seen += tree.getBankName(b).size();
        const int32_t subBanks = tree.getSubBankCount(b);
        // The cap bounds the time spent on huge counts; counts up to 64 still get one index past
        // the end.
        for (int32_t s = -1; s <= std::min(subBanks, 64); ++s)
        {
            seen += tree.getSubBankName(b, s).size();
            const int32_t presets = tree.getPresetCount(b, s);
            for (int32_t p = -1; p <= std::min(presets, 64); ++p)
                if (const auto* preset = tree.getPreset(b, s, p))
                    seen += preset->getName().size() + static_cast<size_t>(preset->homeBank + 1);
        }
    }
    // Using the sum here keeps the query results from being optimised away.
    return seen == static_cast<size_t>(-1) ? 1 : 0;
}
