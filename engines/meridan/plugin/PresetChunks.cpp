#include "engines/meridan/plugin/PresetChunks.h"

#include "engines/meridan/plugin/MeridanAudioFilter.h"
#include "engines/meridan/plugin/MeridanChunks.h"

namespace meridan
{
namespace
{
bool writeInfoChunk(ChunksWriter& writer)
{
    writer.payload().writeString("version");
    writer.payload().writeInt(kChunkStreamVersion);
    return writer.writeChunk(ChunkTag::info);
}

// The version an 'info' payload carries; unchanged when its text is not "version", 0 when
// the number is cut short.
void readInfoChunk(juce::InputStream& in, int32_t& version)
{
    juce::String text;
    readText(in, text);
    if (text != "version")
        return;
    int32_t v = 0;
    version = readInt32(in, v) ? v : 0;
}

// After a program or multi: the split key and then the key mode from their cached values
// (they depend on each other), and every parameter the shell shows reported to the host.
// The host echoes each report back as a setParameter, which the loading flag turns away.
void finishLoading(MeridanAudioFilter& filter, MeridanParameters& parameters)
{
    parameters.resend(ParameterIndex::splitKey);
    parameters.resend(ParameterIndex::keyMode);
    filter.setLoading(true);
    auto* host = filter.getCallbacks();
    for (int i = 0; i < VelmoraAudioFilter::kShellParameters; ++i)
    {
        const float value = filter.getParameter(i);
        if (host != nullptr)
            host->informHostOfParameterChange(i, value);
    }
    filter.setLoading(false);
    filter.catchUpWithoutAudio();
    filter.hurryIdle();
}
} // namespace

void writeProgramChunks(MeridanAudioFilter& filter, int target, juce::OutputStream& destination)
{
    const auto section = filter.ownProgram(); // the render keeps off the program
    MeridanKernelProgram* program = filter.getProgram();
    MeridanParameters* parameters = filter.getParameters();
    if (program == nullptr || parameters == nullptr || (target != 1 && target != 2))
        return;
    ChunksWriter writer(destination);
    writeInfoChunk(writer);
    VMPresetOutputStream words(writer.payload());
    program->writePart(words, target);
    writer.writeChunk(ChunkTag::program);
    parameters->writePartValues(target - 1, writer.payload());
    writer.writeChunk(ChunkTag::partValues);
    writer.writeChunk(ChunkTag::end);
}

void readProgramChunks(MeridanAudioFilter& filter, int target, juce::InputStream& source)
{
    const auto section = filter.ownProgram(); // the render keeps off the program
    MeridanKernelProgram* program = filter.getProgram();
    MeridanParameters* parameters = filter.getParameters();
    if (program == nullptr || parameters == nullptr || (target != 1 && target != 2))
        return;
    ChunksReader reader(source);
    juce::MemoryBlock block;
    int32_t tag = 0;
    int32_t version = 0;
    while (reader.readChunk(tag, block) == ChunksReader::ok)
    {
        juce::MemoryInputStream payload(block, false);
        if (tag == ChunkTag::info)
            readInfoChunk(payload, version);
        else if (tag == ChunkTag::program)
        {
            VMPresetInputStream words(payload);
            program->readPart(target, words);
        }
        else if (tag == ChunkTag::partValues)
            parameters->readPartValues(target - 1, payload, version);
        else if (tag == ChunkTag::end)
            break;
    }
    // Reading a part stops and rebuilds it; the part mixer's record (which parts play, and
    // how loud) goes to the kernel again after it.
    program->sendModuleParameters(Slot::partMixer, 0);
    finishLoading(filter, *parameters);
}

void writeMultiChunks(MeridanAudioFilter& filter, juce::OutputStream& destination)
{
    const auto section = filter.ownProgram(); // the render keeps off the program
    MeridanKernelProgram* program = filter.getProgram();
    MeridanParameters* parameters = filter.getParameters();
    if (program == nullptr || parameters == nullptr)
        return;
    ChunksWriter writer(destination);
    writeInfoChunk(writer);
    VMPresetOutputStream words(writer.payload());
    program->writeMultiModules(words);
    writer.writeChunk(ChunkTag::multi);
    parameters->writeGlobalValues(writer.payload());
    writer.writeChunk(ChunkTag::globalValues);
    writer.writeChunk(ChunkTag::end);
}

void readMultiChunks(MeridanAudioFilter& filter, juce::InputStream& source)
{
    const auto section = filter.ownProgram(); // the render keeps off the program
    MeridanKernelProgram* program = filter.getProgram();
    MeridanParameters* parameters = filter.getParameters();
    if (program == nullptr || parameters == nullptr)
        return;
    ChunksReader reader(source);
    juce::MemoryBlock block;
    int32_t tag = 0;
    int32_t version = 0; // read, not used: the global list has no older layout by version
    while (reader.readChunk(tag, block) == ChunksReader::ok)
    {
        juce::MemoryInputStream payload(block, false);
        if (tag == ChunkTag::info)
            readInfoChunk(payload, version);
        else if (tag == ChunkTag::multi)
        {
            VMPresetInputStream words(payload);
            program->readPart(0, words);
        }
        else if (tag == ChunkTag::globalValues)
            parameters->readGlobalValues(payload);
        else if (tag == ChunkTag::end)
            break;
    }
    finishLoading(filter, *parameters);
}
} // namespace meridan
