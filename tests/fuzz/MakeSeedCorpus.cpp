// Writes the fuzzers' seed corpus: bank files made by the bank tree's own rebuild from a
// small folder store (the worked example, an empty store, long counts) and damaged copies
// of them; preset texts and controller maps as the readers' tests use them, one written by
// the preset-text writer.
//   fuzz_seed_corpus OUTPUT_FOLDER   -> OUTPUT_FOLDER/bank, OUTPUT_FOLDER/preset

#include "engine_framework/BankTree.h"
#include "engine_framework/CWinFileIO.h"
#include "engine_framework/PresetText.h"
#include "engine_framework/SessionPaths.h"
#include "platform/Registry.h"

#include <juce_core/juce_core.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// main stores the install folder under this key and gives the same key to both SessionPaths
// objects, so the registry entry and the paths must agree for the rebuilds to work on the scratch
// store.
constexpr const char* registryKey = "Software\\Velmora\\Wavorium\\FuzzSeeds";

// Starts from a fresh file each time, creating missing parent folders, so a test tree can be laid
// out by naming its leaf files alone.
void writeText(const juce::File& file, const std::string& text)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    file.create();
    // JUCE's replaceWithData deletes the file when given zero bytes, so an empty text has to stop
    // at the file just created.
    if (!text.empty())
        file.replaceWithData(text.data(), text.size());
}

// Constructing the tree is what produces kzwt.dat; the object is not used beyond that. The store
// must be the folder that paths resolves to. If no file appears, the returned block is empty.
// Later calls are preceded by deleting kzwt.dat, so the bytes returned can't be left over from an
// earlier rebuild.
juce::MemoryBlock rebuiltBankFile(const juce::File& store, const SessionPaths& paths)
{
    BankTree tree(&paths);
    juce::MemoryBlock bytes;
    store.getChildFile("kzwt.dat").loadFileAsData(bytes);
    return bytes;
}

void save(const juce::File& folder, const std::string& name, const void* data, size_t size)
{
    folder.createDirectory();
    folder.getChildFile(name).replaceWithData(data, size);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    // getChildFile accepts an absolute path as well as a relative one, so OUTPUT_FOLDER may be
    // either.
    const juce::File output(juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]));
    const auto bankSeeds = output.getChildFile("bank");
    const auto presetSeeds = output.getChildFile("preset");

    // This only picks an unused name; creating the store below it makes the folder itself.
    const auto scratch = juce::File::getSpecialLocation(juce::File::tempDirectory)
                             .getNonexistentChildFile("wavorium-seeds", "", false);
    const auto store = scratch.getChildFile("store");
    store.createDirectory();
    // Set before the first Registry call, so the key written below goes to a file inside the
    // scratch folder, which is deleted at the end with everything else.
    setenv("VELMORA_REGISTRY", scratch.getChildFile("registry.xml").getFullPathName().toRawUTF8(),
           1);
    setenv("VELMORA_NONINTERACTIVE", "1", 1);
    Registry::writeString(RegistryHive::LocalMachine, registryKey, "installdir",
                          store.getFullPathName().toStdString());
    SessionPaths paths("Velmora:Wavorium:FuzzSeeds", "DOVREL");
    paths.setRegistryKey(registryKey, "not installed");

    // An empty store, then the worked example, then a long sub-bank.
    auto empty = rebuiltBankFile(store, paths);
    save(bankSeeds, "empty-store.dat", empty.getData(), empty.getSize());

    writeText(store.getChildFile("save/P0/NomPreset"), "Classics FACTORY\n");
    writeText(store.getChildFile("save/P0/B0/NomBanque"), "Leads\n");
    writeText(store.getChildFile("save/P0/B0/I0/NomInstrument"), "Solo\n");
    writeText(store.getChildFile("save/P0/B0/I1/NomInstrument"), "Sync\n");
    writeText(store.getChildFile("save/P1/NomPreset"), "Mine\n");
    writeText(store.getChildFile("save/P1/B0/NomBanque"), "Pads\n");
    writeText(store.getChildFile("save/P1/B0/I0/NomInstrument"), "Warm\n");
    store.getChildFile("kzwt.dat").deleteFile();
    auto example = rebuiltBankFile(store, paths);
    save(bankSeeds, "worked-example.dat", example.getData(), example.getSize());

    // Adds I0 to I11 to the example tree, which is still in place. Twelve entries bring in
    // two-digit folder numbers, and these names, unlike the others, end without a newline.
    for (int p = 0; p < 12; ++p)
        writeText(store.getChildFile("save/P1/B1/I" + juce::String(p) + "/NomInstrument"),
                  "Preset" + std::to_string(p));
    // Repeats the name of P0/B0, so two different banks each have a sub-bank called Leads.
    writeText(store.getChildFile("save/P1/B1/NomBanque"), "Leads\n");
    store.getChildFile("kzwt.dat").deleteFile();
    auto merged = rebuiltBankFile(store, paths);
    save(bankSeeds, "merged-leads.dat", merged.getData(), merged.getSize());

    // Engine B's tag over its worked example: one factory bank Basic, sub-bank Bass, presets
    // Fat and Thin (87 bytes).
    SessionPaths brexPaths("Velmora:Wavorium:FuzzSeeds", "BREX");
    // The same key leads to the same store folder; only the tag differs from the first
    // SessionPaths.
    brexPaths.setRegistryKey(registryKey, "not installed");
    // Removes both earlier banks, otherwise P1 would still be there beside the new P0.
    store.getChildFile("save").deleteRecursively();
    writeText(store.getChildFile("save/P0/NomPreset"), "Basic FACTORY\n");
    writeText(store.getChildFile("save/P0/B0/NomBanque"), "Bass\n");
    writeText(store.getChildFile("save/P0/B0/I0/NomInstrument"), "Fat\n");
    writeText(store.getChildFile("save/P0/B0/I1/NomInstrument"), "Thin\n");
    store.getChildFile("kzwt.dat").deleteFile();
    auto brex = rebuiltBankFile(store, brexPaths);
    save(bankSeeds, "brex-example.dat", brex.getData(), brex.getSize());

    // Damaged copies: truncated, an over-long announced payload, a non-numeric count.
    const auto* bytes = static_cast<const uint8_t*>(example.getData());
    // A working copy of the undamaged example; each variant below is taken from it, so each
    // carries exactly one kind of damage.
    std::vector<uint8_t> damaged(bytes, bytes + example.getSize());
    save(bankSeeds, "truncated.dat", damaged.data(), damaged.size() - 3);
    // Covers the fixed offsets 16 and 22 written below.
    if (damaged.size() > 24)
    {
        auto overLong = damaged;
        // The byte counts 256s in the length, so 0x02 adds 2 * 256 = 512.
        overLong[22] = 0x02; // the first "BANK" record announces 512 + its length
        save(bankSeeds, "over-long.dat", overLong.data(), overLong.size());
        auto letters = damaged;
        letters[16] = 'x'; // "NBBK" "02" -> "x2"
        save(bankSeeds, "bad-count.dat", letters.data(), letters.size());
    }

    // Preset texts and controller maps.
    const std::vector<std::pair<std::string, std::string>> texts = {
        {"example.txt", "Nom Bright lead\n@ATTR type=Lead\nWIDTH_OSC1 0.5\nCUTOFF_FILTER 0.62\n"
                        "MATRIX_LINE_5 64\n"},
        {"comments.txt", "# a comment\nNom x\nK3 0.25\n# K4 1\nK5 0,75\nSYNTH_MODE 1"},
        {"attributes.txt", "@ATTR mood=dark=deep\n@ATTR K7 0.5\n@ATTR plain\nK8 1e-5\n"},
        {"control-midi.txt", "WIDTH_OSC1 -1\nCUTOFF_FILTER 74\nK171 10\nANIM_ON 1\nK4 x\n"},
    };
    // The sizes come from the strings, so no terminating zero is written, and comments.txt ends
    // without a newline. Keys such as K3 and K171 fit the key table in the preset-text fuzzer,
    // which names its parameters K plus their number.
    for (const auto& [name, text] : texts)
        save(presetSeeds, name, text.data(), text.size());

    PresetText::Content content;
    content.name = "Written";
    content.attributes = {{"type", "Pad"}};
    // Neither 0.1 nor 1/3 has an exact binary value, so the seed shows how the writer prints
    // rounded floats.
    content.values = {{"WIDTH_OSC1", 0.1f}, {"CUTOFF_FILTER", 1.0f / 3.0f}};
    content.matrixLines = {{11, -3}};
    CWinFileIO file(&paths);
    // The install folder is the scratch store, which is why the result is read back from there. If
    // the open fails, written.txt is left out and the run still returns 0.
    if (file.openInInstallFolder("Parametres", "w") == CCPFileIO::ok)
    {
        PresetText::write(file, content);
        // Closed before reading back, so that text still held in a buffer is in the file.
        file.close();
        juce::MemoryBlock written;
        store.getChildFile("Parametres").loadFileAsData(written);
        save(presetSeeds, "written.txt", written.getData(), written.getSize());
    }

    scratch.deleteRecursively();
    std::printf("seed corpus in %s\n", output.getFullPathName().toRawUTF8());
    return 0;
}
