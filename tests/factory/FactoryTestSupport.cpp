/*
 * Gives the factory tests a private copy of a model's staged store, the model's parsed preset
 * list, and the means to render a note and measure it. FactoryInstall sets up the store that the
 * engine is then created against. renderNote drives that engine with MIDI events and small audio
 * blocks, and the level functions work on the samples it collects. The helpers keep no state of
 * their own, but the engine passed in does, so each render starts from what the last one left.
 */
#include "tests/factory/FactoryTestSupport.h"

#include <algorithm>
#include <cmath>

FactoryInstall::FactoryInstall(const FactoryModel& model)
    : store(model.stagedFolder, dovrel::makeDovrelSessionPaths(model.model)->getRegistryKey(), true,
            PrivateTestStore::Notices::show)
{
    const auto staged = stagedInstallFolder().getChildFile(model.stagedFolder);
    // Stays false when the staged folder is missing or the copy fails; the constructor reports
    // neither, so tests check ready() first.
    copied = staged.isDirectory() && staged.copyDirectoryTo(store.installFolder());
}

FactoryList readFactoryList(const FactoryModel& model)
{
    // The error text is not passed on, so a caller has to check that the list holds presets before
    // looping over them.
    FactoryList list;
    juce::String error;
    const juce::File source(WAVORIUM_FACTORY_SOURCE_DIR);
    list.read(source.getChildFile(model.sourceFolder).getChildFile("presets.txt"), error);
    return list;
}

std::string databaseIdOf(const FactoryModel& model, const FactoryPreset& entry)
{
    // Uses the index in the bank, not the number in the sub-bank, because the database counts
    // across sub-banks.
    return (juce::String(model.identityPrefix) + "F" + juce::String(entry.bank) + "_" +
            juce::String(entry.indexInBank))
        .toStdString();
}

double stereoRms(const std::vector<float>& left, const std::vector<float>& right, size_t begin,
                 size_t end)
{
    // An end past the shorter channel is pulled back, and an empty range gives 0 instead of a
    // division by zero.
    end = std::min({end, left.size(), right.size()});
    if (begin >= end)
        return 0.0;
    double sum = 0.0;
    for (size_t i = begin; i < end; ++i)
        sum += static_cast<double>(left[i]) * left[i] + static_cast<double>(right[i]) * right[i];
    // Each frame adds two squares, hence the factor 2: both channels steady at 0.5 add 0.5 per
    // frame, halved to 0.25, whose root is 0.5 again.
    return std::sqrt(sum / (2.0 * static_cast<double>(end - begin)));
}

double factoryLevelDbfs(const std::vector<float>& left, double sampleRate)
{
    return factory_level::loudestWindowDbfs(left.data(), left.size(), sampleRate);
}

bool playsPolyphonic(const FactoryPreset& entry)
{
    // Program record defaults: play mode 1 (poly with rotation), unison off.
    float playMode = 1.0f, unison = 0.0f;
    // The words are key and value pairs; a last key without a value is passed over, and a repeated
    // key keeps its last value.
    for (int w = 0; w + 1 < entry.parameterWords.size(); w += 2)
    {
        if (entry.parameterWords[w] == "MODE_JEUX")
            playMode = entry.parameterWords[w + 1].getFloatValue();
        else if (entry.parameterWords[w] == "UNISSON")
            unison = entry.parameterWords[w + 1].getFloatValue();
    }
    // Play-mode values 0 and 1 are the two polyphonic allocations; 2 and above the
    // single-voice priorities.
    const int mode = static_cast<int>(playMode);
    return (mode == 0 || mode == 1) && unison < 0.5f;
}

namespace
{
void sendMidi(IVelmoraPlugin& lib, unsigned char status, unsigned char data1, unsigned char data2)
{
    // Zeroed, so the event's frame offset is 0 and it applies from the start of the next block.
    VstMidiEvent event{};
    event.type = kVstMidiType;
    event.byteSize = sizeof(event);
    event.midiData[0] = static_cast<char>(status);
    event.midiData[1] = static_cast<char>(data1);
    event.midiData[2] = static_cast<char>(data2);
    VstEvents list{};
    list.numEvents = 1;
    list.events[0] = reinterpret_cast<VstEvent*>(&event);
    lib.dispatcher(effProcessEvents, 0, 0, &list, 0.0f);
}

// Appends to the take, so successive calls join without a gap. The last block is cut to fit: 4410
// frames are 68 blocks of 64 and one of 58.
void renderFrames(IVelmoraPlugin& lib, NoteRender& out, size_t frames)
{
    constexpr size_t block = 64;
    float left[block], right[block];
    float* outputs[] = {left, right};
    for (size_t done = 0; done < frames; done += block)
    {
        const auto n = std::min(block, frames - done);
        lib.processReplacing(nullptr, outputs, static_cast<int>(n));
        out.left.insert(out.left.end(), left, left + n);
        out.right.insert(out.right.end(), right, right + n);
    }
}
} // namespace

NoteRender renderNote(IVelmoraPlugin& lib, double sampleRate, int note, double heldSeconds,
                      double afterSeconds)
{
    NoteRender out;
    lib.setSampleRate(static_cast<float>(sampleRate));
    // Hosts centre the pitch wheel before playing; the engine starts with it unset.
    sendMidi(lib, 0xE0, 0x00, 0x40);
    // Rendered into a take of its own, so that sample 0 of the result is the note's start.
    NoteRender settle;
    renderFrames(lib, settle, static_cast<size_t>(0.1 * sampleRate));
    sendMidi(lib, 0x90, static_cast<unsigned char>(note), 100);
    renderFrames(lib, out, static_cast<size_t>(heldSeconds * sampleRate));
    // Read before the release is rendered, so it equals the held length: 1 second at 44100 Hz
    // gives 44100.
    out.releaseStart = out.left.size();
    sendMidi(lib, 0x80, static_cast<unsigned char>(note), 0);
    renderFrames(lib, out, static_cast<size_t>(afterSeconds * sampleRate));
    return out;
}
