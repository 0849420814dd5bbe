#pragma once

// Engine F's plug-in filter: the engine-independent layer over engine F's kernel, its
// default controller assignments, the three preset chunk objects (upper program, lower
// program, multi) and the state chunk (StateChunk.h). Engine F has no editor.
//
// Threads as for VelmoraAudioFilter.

#include "engines/meridan/plugin/MeridanMultiFilterManager.h"
#include "engines/meridan/plugin/MeridanMultiManager.h"
#include "engines/meridan/plugin/ParameterMapping.h"
#include "engines/meridan/plugin/PresetChunks.h"
#include "engines/meridan/plugin/StateChunk.h"
#include "engines/meridan/plugin/VelmoraAudioFilter.h"
#include "engines/meridan/plugin/VelmoraFindFolder.h"
#include "engines/meridan/synth/KernelProgram.h"

#include <memory>

namespace meridan
{
class MeridanAudioFilter : public VelmoraAudioFilter, public MapperManagerListener
{
public:
    explicit MeridanAudioFilter(const VelmoraFindFolder& folder);
    ~MeridanAudioFilter() override = default;

    using VelmoraAudioFilter::initialise;
    // Message thread, once, before the shell exists: the kernel, then the program mirror
    // with the default program, then the parameter table over it. False when the kernel
    // cannot be made.
    bool initialise();
    // The host-side program mirror (null before initialise). Message thread.
    MeridanKernelProgram* getProgram() const noexcept { return program.get(); }
    // The parameter table (null before initialise). Message thread.
    MeridanParameters* getParameters() const noexcept { return parameters.get(); }

    juce::String getParameterName(int32_t index) override;
    juce::String getParameterLongName(int32_t index) override;
    juce::String getParameterText(int32_t index) override;
    // MapperManagerListener: the shown value of an index follows the table.
    void parameterRefreshed(int index, float value) override;

    std::unique_ptr<SoftwareKernel> createKernel() override;
    void setDefaultMidiMapping() override;
    bool isGlobalParameter(int32_t index) override { return index < 249; }
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int32_t sizeInBytes) override;

protected:
    // The program's owner: through the index's mapper into the program mirror, which posts
    // the edits to the kernel, or from the render runs them at once.
    void applyParameter(int32_t index, float newValue, bool fromRender) override;

public:
    // The preset managers (null before initialise). Message thread.
    MeridanProgramManager* getProgramManager() const noexcept { return programManager.get(); }
    MeridanMultiManager* getMultiManager() const noexcept { return multiManager.get(); }
    MeridanProgramFilterManager* getLowerProgramFilter() const noexcept
    {
        return lowerFilter.get();
    }
    MeridanProgramFilterManager* getUpperProgramFilter() const noexcept
    {
        return upperFilter.get();
    }
    MeridanMultiFilterManager* getMultiFilter() const noexcept { return multiFilter.get(); }

    int32_t getStateWord() const noexcept { return stateWord; }
    // The chunk streams a preset or a state record loads and saves through (message thread).
    VelmoraPresetChunkInterface& getUpperChunk() noexcept { return upperChunk; }
    VelmoraPresetChunkInterface& getLowerChunk() noexcept { return lowerChunk; }
    VelmoraPresetChunkInterface& getMultiChunk() noexcept { return multiChunk; }
    // The manager whose record follows the state word: the multi filter from initialise on
    // (tests may put another). Not owned; reset it to null before it goes. Null: the state
    // word alone. Message thread.
    void setStateManager(VelmoraStateManager* manager) noexcept { stateManager = manager; }
    const VelmoraFindFolder& getFolder() const noexcept { return findFolder; }

private:
    const VelmoraFindFolder& findFolder;
    int32_t stateWord = 0;
    PresetLowerChunk lowerChunk{*this};
    PresetUpperChunk upperChunk{*this};
    PresetMultiChunk multiChunk{*this};
    VelmoraStateManager* stateManager = nullptr;
    // Scans the installation folder's programs and multis and attaches the three filter
    // managers (lower program, upper program, multi), each selecting its preferred preset
    // and loading its data through the matching chunk object.
    void createPresetManagers();

    // Destroyed in reverse: the multi filter, the upper and the lower program filter, the
    // multi manager, then the program manager each of them refers to.
    std::unique_ptr<MeridanProgramManager> programManager;
    std::unique_ptr<MeridanMultiManager> multiManager;
    std::unique_ptr<MeridanProgramFilterManager> lowerFilter;
    std::unique_ptr<MeridanProgramFilterManager> upperFilter;
    std::unique_ptr<MeridanMultiFilterManager> multiFilter;
    // Declared last: destroyed before the kernel it posts to.
    std::unique_ptr<MeridanKernelProgram> program;
    // Edits the mirror: destroyed before it.
    std::unique_ptr<MeridanParameters> parameters;
};
} // namespace meridan
