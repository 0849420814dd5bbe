/*
 * Describes the plug-in to Pro Tools and supplies the factory for its instances. The group states
 * its names and codes when constructed; CreateEffectTypes then reads the effect's id through a
 * short-lived linker and builds the one type around it. That type keeps the path, from which the
 * factory later makes each process.
 */
#include "protools_wrapper/CVWrapperGroup.h"

#include "platform/protools/PlugInEntry.h"
#include "protools_wrapper/CVST2HostLinker.h"
#include "protools_wrapper/CVWrapperProcess.h"

#include <new>

namespace
{
constexpr int32_t kLibraryFlag = 1;
constexpr int32_t kTypeCapabilities[] = {8, 48, 7};
} // namespace

CEffectTypeRTASWrapped::CEffectTypeRTASWrapped(PTFourCC typeID, PTFourCC productID,
                                               int32_t category, VstDllPath* dllPath, int32_t flag)
    : CEffectTypeRTAS(typeID, productID, category, flag)
    , path(dllPath)
{
}

CEffectProcess* CEffectTypeRTASWrapped::createWrapperProcess(CEffectType* type)
{
    auto* wrapped = dynamic_cast<CEffectTypeRTASWrapped*>(type);
    if (wrapped == nullptr)
        return nullptr;
    // nothrow covers only a failed allocation, which gives null.
    auto* process = new (std::nothrow) CVWrapperProcess(wrapped->getPath());
    return process;
}

CVWrapperGroup::CVWrapperGroup()
{
    DefineGroupName("Wavorium", kLibraryFlag);
    DefineManufacturerNames("Velmora\nVelm");
    DefineManufacturerCode(kManufacturerCode);
    AddGroupCapability(kGroupCapability);
}

void CVWrapperGroup::CreateEffectTypes()
{
    // Owned here until the type takes it over, so a probe that throws does not leak it.
    std::unique_ptr<VstDllPath> path(GetVstDllPath()); // throws -7055
    // The probe loads the build and makes one effect to read its id; it is closed and the
    // build unloaded again once the type exists.
    auto probe = std::make_unique<CVST2HostLinker>(path.get(), nullptr);
    // The same number is the settings chunk's id in CVWrapperProcess, so another id in the build
    // changes both type and chunk.
    const int32_t uniqueId = probe->getUniqueId();
    auto* type = new CEffectTypeRTASWrapped(uniqueId, uniqueId, CEffectTypeRTASWrapped::kCategory,
                                            path.release(), kLibraryFlag);
    probe.reset();
    type->DefineTypeNames("Wavorium");
    for (const int32_t code : kTypeCapabilities)
        type->AddCapability(code);
    type->AddSetting(2);
    type->AddSettings(1, 1, 0);
    type->DefinePageTableName("MonoPageTables");
    type->SetProcessFactory(&CEffectTypeRTASWrapped::createWrapperProcess);
    AddEffectType(type);
}

CEffectGroup* NewWrapperGroup()
{
    return new (std::nothrow) CVWrapperGroup();
}
