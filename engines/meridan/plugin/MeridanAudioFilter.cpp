#include "engines/meridan/plugin/MeridanAudioFilter.h"

#include "engines/meridan/synth/Meridan6Kernel.h"

#include <array>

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
    parameters = std::make_unique<MeridanParameters>(*program, this,
                                                     [this](float bend) { queuePitchWheel(bend); });
    createPresetManagers();
    // The multi filter's record (the multi, then the lower and upper programs, each with its
    // preset's identifier and filter slots) is the state chunk's from now on.
    setStateManager(multiFilter.get());
    return true;
}

void MeridanAudioFilter::createPresetManagers()
{
    programManager = std::make_unique<MeridanProgramManager>(findFolder);
    multiManager = std::make_unique<MeridanMultiManager>(findFolder, *programManager);
    lowerFilter = std::make_unique<MeridanProgramFilterManager>();
    lowerFilter->attach(&lowerChunk, programManager.get(),
                        MeridanMultiFilterManager::kLowerFilterId);
    upperFilter = std::make_unique<MeridanProgramFilterManager>();
    upperFilter->attach(&upperChunk, programManager.get(),
                        MeridanMultiFilterManager::kUpperFilterId);
    multiFilter = std::make_unique<MeridanMultiFilterManager>(*lowerFilter, *upperFilter);
    multiFilter->attach(&multiChunk, multiManager.get(), MeridanMultiFilterManager::kMultiFilterId);
}

void MeridanAudioFilter::applyParameter(int32_t index, float newValue, bool fromRender)
{
    if (parameters == nullptr)
    {
        VelmoraAudioFilter::applyParameter(index, newValue, fromRender);
        return;
    }
    program->setDirect(fromRender);
    parameters->setValue(index, newValue);
    program->setDirect(false);
    // The value shown is the value set, as the table's cache keeps it (a stepped mapper would
    // read back its step's middle); side effects on other indices arrive through
    // parameterRefreshed.
    cache[static_cast<size_t>(index)].store(newValue);
}

juce::String MeridanAudioFilter::getParameterName(int32_t index)
{
    return parameters != nullptr ? parameters->getShortName(index) : juce::String();
}

juce::String MeridanAudioFilter::getParameterLongName(int32_t index)
{
    return parameters != nullptr ? parameters->getLongName(index) : juce::String();
}

juce::String MeridanAudioFilter::getParameterText(int32_t index)
{
    if (parameters == nullptr)
        return VelmoraAudioFilter::getParameterText(index);
    // Some texts read the program (an effect line's current choice).
    const auto section = ownProgram();
    return parameters->getValueText(index);
}

void MeridanAudioFilter::parameterRefreshed(int index, float value)
{
    if (index >= 0 && index < kNumParameters)
        cache[static_cast<size_t>(index)].store(value);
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
    const auto section = ownProgram();
    juce::MemoryOutputStream stream(256);
    stream.writeInt(stateWord); // little-endian int32
    if (VelmoraStateManager* manager = stateManager)
        manager->saveState(stream);
    if (destData.getSize() < stream.getDataSize())
        destData.setSize(stream.getDataSize());
    destData.copyFrom(stream.getData(), 0, stream.getDataSize());
}

void MeridanAudioFilter::setStateInformation(const void* data, int32_t sizeInBytes)
{
    if (data == nullptr || sizeInBytes < 4)
        return;
    const auto section = ownProgram();
    juce::MemoryInputStream stream(data, static_cast<size_t>(sizeInBytes), false);
    stateWord = stream.readInt();
    VelmoraStateManager* manager = stateManager;
    if (manager == nullptr)
        return;
    if (parameters == nullptr)
    {
        manager->restoreState(stream);
        return;
    }
    parameters->beginStateRestore();
    manager->restoreState(stream);
    // The chunk readers told the host the values as the records left them; what the
    // saved values change after that is told again.
    std::array<float, kShellParameters> told{};
    for (int i = 0; i < kShellParameters; ++i)
        told[static_cast<size_t>(i)] = getParameter(i);
    parameters->endStateRestore();
    auto* host = getCallbacks();
    if (host == nullptr)
        return;
    // The host echoes each report back as a setParameter, which the loading flag turns
    // away.
    setLoading(true);
    for (int i = 0; i < kShellParameters; ++i)
        if (getParameter(i) != told[static_cast<size_t>(i)])
            host->informHostOfParameterChange(i, getParameter(i));
    setLoading(false);
}
} // namespace meridan
