/*
 * Turns a model's store settings into a new engine object. A shared base record holds the values
 * common to both models, and each model's function adds its own identifier and registry key. The
 * creating function then fills a session paths object from the record and passes it to the engine.
 */
#include "player/DovrelEngineFactory.h"

#include "engine_framework/SessionPaths.h"
#include "engines/dovrel/plugin/dovrelLib.h"

#include <memory>

namespace
{
// Leaves identifier and registryKey empty; a new model must set both.
DovrelModelRecord commonRecord()
{
    DovrelModelRecord r;
    r.tag = "DOVREL";
    r.notInstalledMessage = "Your Dovrel is not correcty installed";
    r.creatorCode = vstFourCC('V', 'd', 'o', 'v');
    r.typeCode = vstFourCC('B', 'd', 'o', 'v');
    r.bankExtension = ".dovbank";
    r.dialogFilter = "Dovrel Preset File (*.dovbank)|*.dovbank||";
    r.storeCode = vstFourCC('a', 's', 'u', 'p');
    return r;
}
} // namespace

DovrelModelRecord DovrelModelRecord::model3()
{
    auto r = commonRecord();
    r.identifier = "Velmora:Wavorium:Dovrel3";
    r.registryKey = "Software\\Velmora\\Wavorium\\Dovrel3";
    return r;
}

DovrelModelRecord DovrelModelRecord::modelQX()
{
    auto r = commonRecord();
    r.identifier = "Velmora:Wavorium:DovrelQX";
    r.registryKey = "Software\\Velmora\\Wavorium\\DovrelQX";
    return r;
}

IVelmoraPlugin* createDovrelEngine(audioMasterCallback hostCallback,
                                   const DovrelModelRecord& record)
{
    // All settings go in before the last step, because std::move hands the paths over and leaves
    // this pointer empty.
    auto paths = std::make_unique<SessionPaths>(record.identifier, record.tag);
    paths->setRegistryKey(record.registryKey, record.notInstalledMessage);
    paths->setBankFileType(record.bankExtension, record.dialogFilter);
    paths->setFileCodes(static_cast<uint32_t>(record.creatorCode),
                        static_cast<uint32_t>(record.typeCode),
                        static_cast<uint32_t>(record.storeCode));
    // Null only when the synthesis core cannot get its memory: the proxy reports -5.
    return dovrel::createDovrelLib(hostCallback, std::move(paths));
}
