#pragma once

// The library's plug-in group and effect types. A plug-in file has one group (its name, its
// manufacturer, its capabilities and its effect types); each type says what the host lists
// (ids, category, name, capabilities, page tables) and creates a process per instance.
//
// The host asks the group for its types once (RegisterEffectTypes) and each type for new
// processes (NewInstance). Both catch a CDAEError thrown by the plug-in and answer its code,
// as the library reports errors to the host; any other exception answers kSystemError.
// Host user-interface thread.

#include "platform/protools/EffectProcess.h"
#include "platform/protools/ProToolsTypes.h"

#include <memory>
#include <string>
#include <vector>

class CEffectType
{
public:
    using ProcessFactory = CEffectProcess* (*)(CEffectType* type);

    // Both ids identify the type in sessions; flag is the library's construction flag.
    CEffectType(PTFourCC typeID, PTFourCC productID, int32_t category, int32_t flag);
    virtual ~CEffectType() = default;
    CEffectType(const CEffectType&) = delete;
    CEffectType& operator=(const CEffectType&) = delete;

    void DefineTypeNames(const char* names);
    void AddCapability(int32_t code);
    void AddSetting(int32_t value);
    void AddSettings(int32_t a, int32_t b, int32_t c);
    void DefinePageTableName(const char* name);
    void SetProcessFactory(ProcessFactory factory);

    PTFourCC GetTypeID() const noexcept { return mTypeID; }
    PTFourCC GetProductID() const noexcept { return mProductID; }
    int32_t GetCategory() const noexcept { return mCategory; }
    int32_t GetConstructionFlag() const noexcept { return mFlag; }
    const std::string& GetName() const noexcept { return mName; }
    const std::vector<int32_t>& GetCapabilities() const noexcept { return mCapabilities; }
    const std::vector<std::vector<int32_t>>& GetSettings() const noexcept { return mSettings; }
    const std::string& GetPageTableName() const noexcept { return mPageTable; }

    // Host: a new, not yet initialised process with the given channel counts, or the error
    // code of its creation (the process is the caller's; delete it to end the instance).
    int32_t NewInstance(CEffectProcess** process, int32_t inputs, int32_t outputs);

protected:
    virtual CEffectProcess* CreateProcess();

private:
    PTFourCC mTypeID, mProductID;
    int32_t mCategory, mFlag;
    std::string mName, mPageTable;
    std::vector<int32_t> mCapabilities;
    std::vector<std::vector<int32_t>> mSettings;
    ProcessFactory mFactory = nullptr;
};

// A type whose processes render on the host's audio thread.
class CEffectTypeRTAS : public CEffectType
{
public:
    using CEffectType::CEffectType;
};

class CEffectGroup
{
public:
    CEffectGroup() = default;
    virtual ~CEffectGroup() = default;
    CEffectGroup(const CEffectGroup&) = delete;
    CEffectGroup& operator=(const CEffectGroup&) = delete;

    void DefineGroupName(const char* name, int32_t flag);
    void DefineManufacturerNames(const char* names);
    void DefineManufacturerCode(PTFourCC code);
    void AddGroupCapability(int32_t code);
    // Takes ownership.
    void AddEffectType(CEffectType* type);

    const std::string& GetGroupName() const noexcept { return mName; }
    int32_t GetGroupNameFlag() const noexcept { return mNameFlag; }
    const std::string& GetManufacturerNames() const noexcept { return mManufacturer; }
    PTFourCC GetManufacturerCode() const noexcept { return mManufacturerCode; }
    const std::vector<int32_t>& GetCapabilities() const noexcept { return mCapabilities; }
    size_t GetNumEffectTypes() const noexcept { return mTypes.size(); }
    CEffectType* GetEffectType(size_t index) const { return mTypes.at(index).get(); }

    // Host: lets the plug-in create its types; 0 or the error code it threw.
    int32_t RegisterEffectTypes();

protected:
    virtual void CreateEffectTypes() = 0;

private:
    std::string mName, mManufacturer;
    int32_t mNameFlag = 0;
    PTFourCC mManufacturerCode = 0;
    std::vector<int32_t> mCapabilities;
    std::vector<std::unique_ptr<CEffectType>> mTypes;
};

// A group whose types take MIDI input.
class CEffectGroupMIDI : public CEffectGroup
{
};
