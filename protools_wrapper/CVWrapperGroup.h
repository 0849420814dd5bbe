#pragma once

// What the wrapper gives the library when Pro Tools opens the plug-in file: its group
// "Wavorium" and one RTAS instrument type whose ids are the VST build's unique id (read by
// loading the build once), with a factory that makes one CVWrapperProcess per instance.
// Host user-interface thread.

#include "platform/protools/EffectGroup.h"
#include "protools_wrapper/VstDllPath.h"

#include <memory>

class CEffectTypeRTASWrapped : public CEffectTypeRTAS
{
public:
    static constexpr int32_t kCategory = 2048;

    // Takes ownership of the path.
    CEffectTypeRTASWrapped(PTFourCC typeID, PTFourCC productID, int32_t category, VstDllPath* path,
                           int32_t flag);

    const VstDllPath* getPath() const noexcept { return path.get(); }

    // The process factory: a CVWrapperProcess over the type's path (its construction errors
    // propagate).
    static CEffectProcess* createWrapperProcess(CEffectType* type);

private:
    std::unique_ptr<VstDllPath> path;
};

class CVWrapperGroup : public CEffectGroupMIDI
{
public:
    static constexpr PTFourCC kManufacturerCode = ptFourCC('V', 'e', 'l', 'm');
    static constexpr int32_t kGroupCapability = 14;

    CVWrapperGroup();

protected:
    void CreateEffectTypes() override;
};
