// Build step: turns one model's factory list (factory/<model>/presets.txt) into the player's
// preset database for that engine, so the database and the store folders come from the same
// text and cannot drift apart.
//
//   wavorium_factory_database <list> <instrument name> <identity prefix> <output .wvdtb>
//
// Each "preset" line becomes one "Preset" element. id2 is the bank, id1 the preset's position
// inside its bank counted across the bank's sub-banks in order, which is how the player finds
// the preset again in the engine's store.
#include "factory/FactoryList.h"
#include "player/PlayerDataStream.h"
#include "player/presets/PresetVocabulary.h"

#include <juce_core/juce_core.h>

#include <cstdio>

int main(int argc, char* argv[])
{
    if (argc != 5)
    {
        std::fprintf(stderr, "usage: %s <list> <instrument name> <identity prefix> <output>\n",
                     argv[0]);
        return 2;
    }
    const juce::File listFile(juce::String::fromUTF8(argv[1]));
    const auto instrument = juce::String::fromUTF8(argv[2]);
    const auto prefix = juce::String::fromUTF8(argv[3]);
    const juce::File output(juce::String::fromUTF8(argv[4]));

    FactoryList list;
    juce::String error;
    if (!list.read(listFile, error))
    {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.toRawUTF8());
        return 1;
    }
    const auto database = list.toPresetList(instrument, prefix);
    if (!output.getParentDirectory().createDirectory() ||
        !PlayerDataStream::writeFile(output, *database))
    {
        std::fprintf(stderr, "cannot write %s\n", argv[4]);
        return 1;
    }
    return 0;
}
