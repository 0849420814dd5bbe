#pragma once

// The seam between the engine E proxies and engine E's compiled-in lib object.
//
// Each engine E proxy owns the store settings of its model and asks this factory for the
// engine object: engine E's lib object (dovrel::createDovrelLib), built with session paths
// made from the model's record (identifier, registry key, bank file type, file codes).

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

// Creates engine E's lib object for one model. Null only when the synthesis core cannot get
// its memory; the proxy then reports that no engine object could be made (load result -5).
// The record belongs to the calling proxy and outlives the engine object. Message thread.
IVelmoraPlugin* createDovrelEngine(audioMasterCallback hostCallback,
                                   const DovrelModelRecord& record);
