#include "engines/meridan/plugin/MeridanAudioFilter.h"

#include "engines/meridan/synth/Meridan6Kernel.h"

namespace meridan
{
MeridanAudioFilter::MeridanAudioFilter(const VelmoraFindFolder& folder)
    : findFolder(folder)
{
}

bool MeridanAudioFilter::initialise()
{
    if (!VelmoraAudioFilter::initialise(findFolder.getMidiPrefsFile()))
        return false;
    program = std::make_unique<MeridanKernelProgram>(*getKernel());
    program->initialise();
    return true;
}

std::unique_ptr<SoftwareKernel> MeridanAudioFilter::createKernel()
{
    return std::make_unique<Meridan6Kernel>();
}

void MeridanAudioFilter::setDefaultMidiMapping()
{
    static constexpr int kDefaults[][2] = {{1, 245}, {7, 184},  {8, 185}, {64, 235}, {64, 234},
                                           {74, 12}, {74, 104}, {71, 13}, {71, 105}};
    for (const auto& d : kDefaults)
        midiManager.assignController(d[0], d[1]);
}

void MeridanAudioFilter::getStateInformation(juce::MemoryBlock& destData)
{
    juce::MemoryOutputStream stream(256);
    stream.writeInt(stateWord); // little-endian int32
    if (destData.getSize() < stream.getDataSize())
        destData.setSize(stream.getDataSize());
    destData.copyFrom(stream.getData(), 0, stream.getDataSize());
}

void MeridanAudioFilter::setStateInformation(const void* data, int32_t sizeInBytes)
{
    if (data == nullptr || sizeInBytes < 4)
        return;
    juce::MemoryInputStream stream(data, static_cast<size_t>(sizeInBytes), false);
    stateWord = stream.readInt();
}
} // namespace meridan
