#include "DovrelEngineFactory.h"

namespace
{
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

IVelmoraPlugin* createDovrelEngine(audioMasterCallback, const DovrelModelRecord&)
{
    // Engine E's lib object is not in the tree yet: no engine, the proxy reports -5.
    return nullptr;
}
