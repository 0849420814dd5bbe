/*
 * Collects what a plug-in declares about itself and turns its exceptions into error codes for the
 * host. RegisterEffectTypes runs the plug-in's CreateEffectTypes, which hands its types to the
 * group; NewInstance on a type then makes one process through CreateProcess. The Define and Add
 * methods only store and record what they are given, with a null name kept as an empty one.
 */
#include "platform/protools/EffectGroup.h"

#include "platform/protools/HostServices.h"

#include <new>

CEffectType::CEffectType(PTFourCC typeID, PTFourCC productID, int32_t category, int32_t flag)
    : mTypeID(typeID)
    , mProductID(productID)
    , mCategory(category)
    , mFlag(flag)
{
    ptRecord("CEffectType %d %d %d %d", typeID, productID, category, flag);
}

void CEffectType::DefineTypeNames(const char* names)
{
    mName = names != nullptr ? names : "";
    ptRecord("CEffectType::DefineTypeNames \"%s\"", mName.c_str());
}

void CEffectType::AddCapability(int32_t code)
{
    ptRecord("CEffectType::AddCapability %d", code);
    mCapabilities.push_back(code);
}

void CEffectType::AddSetting(int32_t value)
{
    ptRecord("CEffectType::AddSetting %d", value);
    // Each call adds its own row: AddSetting(5) and then AddSettings(1, 2, 3) leave {{5}, {1, 2,
    // 3}}.
    mSettings.push_back({value});
}

void CEffectType::AddSettings(int32_t a, int32_t b, int32_t c)
{
    ptRecord("CEffectType::AddSettings %d %d %d", a, b, c);
    mSettings.push_back({a, b, c});
}

void CEffectType::DefinePageTableName(const char* name)
{
    mPageTable = name != nullptr ? name : "";
    ptRecord("CEffectType::DefinePageTableName \"%s\"", mPageTable.c_str());
}

void CEffectType::SetProcessFactory(ProcessFactory factory)
{
    ptRecord("CEffectType::SetProcessFactory");
    mFactory = factory;
}

CEffectProcess* CEffectType::CreateProcess()
{
    // Uses the factory unless a subclass overrides this method. With no factory set the answer is
    // null, which NewInstance reports as kOutOfMemory.
    return mFactory != nullptr ? mFactory(this) : nullptr;
}

int32_t CEffectType::NewInstance(CEffectProcess** process, int32_t inputs, int32_t outputs)
{
    if (process == nullptr)
        return PTError::kBadParameter;
    *process = nullptr;
    // The caller's pointer is already null here and is set only after the last step, so each error
    // return leaves it null.
    try
    {
        CEffectProcess* p = CreateProcess();
        if (p == nullptr)
            return PTError::kOutOfMemory;
        // The type and channel counts arrive after construction, so a process constructor still
        // sees a null GetEffectType and the default 2 in, 2 out. Initialize is left to the caller.
        p->SetEffectType(this);
        p->SetChannelCounts(inputs, outputs);
        *process = p;
        return PTError::kNone;
    }
    catch (const CDAEError& e)
    {
        ptRecord("CEffectType::NewInstance error %d", e.mErrorCode);
        return e.mErrorCode;
    }
    catch (const std::bad_alloc&)
    {
        return PTError::kOutOfMemory;
    }
    catch (...)
    {
        return PTError::kSystemError;
    }
}

void CEffectGroup::DefineGroupName(const char* name, int32_t flag)
{
    mName = name != nullptr ? name : "";
    mNameFlag = flag;
    ptRecord("CEffectGroup::DefineGroupName \"%s\" %d", mName.c_str(), flag);
}

void CEffectGroup::DefineManufacturerNames(const char* names)
{
    mManufacturer = names != nullptr ? names : "";
    ptRecord("CEffectGroup::DefineManufacturerNames");
}

void CEffectGroup::DefineManufacturerCode(PTFourCC code)
{
    mManufacturerCode = code;
    ptRecord("CEffectGroup::DefineManufacturerCode %d", code);
}

void CEffectGroup::AddGroupCapability(int32_t code)
{
    mCapabilities.push_back(code);
    ptRecord("CEffectGroup::AddGroupCapability %d", code);
}

void CEffectGroup::AddEffectType(CEffectType* type)
{
    mTypes.emplace_back(type);
    ptRecord("CEffectGroup::AddEffectType");
}

int32_t CEffectGroup::RegisterEffectTypes()
{
    // Types added before a throw stay in the group, and a second call adds to the list instead of
    // replacing it.
    try
    {
        CreateEffectTypes();
        return PTError::kNone;
    }
    catch (const CDAEError& e)
    {
        ptRecord("CEffectGroup::RegisterEffectTypes error %d", e.mErrorCode);
        return e.mErrorCode;
    }
    catch (const std::bad_alloc&)
    {
        return PTError::kOutOfMemory;
    }
    catch (...)
    {
        return PTError::kSystemError;
    }
}
