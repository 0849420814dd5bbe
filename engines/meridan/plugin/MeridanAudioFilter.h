#pragma once

// Engine F's plug-in filter: the engine-independent layer over engine F's kernel, its
// default controller assignments and its state chunk (the state word; the preset managers'
// records join it as they are built). Engine F has no editor.
//
// Threads as for VelmoraAudioFilter.

#include "engines/meridan/plugin/VelmoraAudioFilter.h"
#include "engines/meridan/plugin/VelmoraFindFolder.h"
#include "engines/meridan/synth/KernelProgram.h"

#include <memory>

namespace meridan
{
class MeridanAudioFilter : public VelmoraAudioFilter
{
public:
    explicit MeridanAudioFilter(const VelmoraFindFolder& folder);
    ~MeridanAudioFilter() override = default;

    using VelmoraAudioFilter::initialise;
    // Message thread, once, before the shell exists: the kernel, then the program mirror
    // with the default program. False when the kernel cannot be made.
    bool initialise();
    // The host-side program mirror (null before initialise). Message thread.
    MeridanKernelProgram* getProgram() const noexcept { return program.get(); }

    std::unique_ptr<SoftwareKernel> createKernel() override;
    void setDefaultMidiMapping() override;
    bool isGlobalParameter(int32_t index) override { return index < 249; }
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int32_t sizeInBytes) override;

    int32_t getStateWord() const noexcept { return stateWord; }
    const VelmoraFindFolder& getFolder() const noexcept { return findFolder; }

private:
    const VelmoraFindFolder& findFolder;
    int32_t stateWord = 0;
    // Declared last: destroyed before the kernel it posts to.
    std::unique_ptr<MeridanKernelProgram> program;
};
} // namespace meridan
