#pragma once

// The seam between the engine E proxies and engine E's compiled-in lib object.
//
// Each engine E proxy owns the store settings of its model and asks this factory for the
// engine object. Until engine E's plug-in layer is in the tree, the factory answers null
// and both engine E ids report that no engine object could be made (load result -5).

#include "engine_framework/IVelmoraPlugin.h"
#include "platform/vst2/VstAbi.h"

#include <cstdint>
#include <string>

// The values an engine E proxy gives its model's store settings.
struct DovrelModelRecord
{
    std::string identifier;          // "Velmora:Wavorium:Dovrel3" / "...:DovrelQX"
    std::string tag;                 // "DOVREL"
    std::string registryKey;         // "Software\Velmora\Wavorium\Dovrel3" / "...\DovrelQX"
    std::string notInstalledMessage; // kept as the product spells it
    int32_t creatorCode = 0;         // 'Vdov'
    int32_t typeCode = 0;            // 'Bdov'
    std::string bankExtension;       // ".dovbank"
    std::string dialogFilter;
    int32_t storeCode = 0; // 'asup'

    static DovrelModelRecord model3();
    static DovrelModelRecord modelQX();
};

// Creates engine E's lib object for one model, or answers null when it cannot. The record
// belongs to the calling proxy and outlives the engine object. Message thread.
// TODO(engine E): replace the null answer with the dovrelLib construction (its store
// settings built from the record).
IVelmoraPlugin* createDovrelEngine(audioMasterCallback hostCallback,
                                   const DovrelModelRecord& record);
