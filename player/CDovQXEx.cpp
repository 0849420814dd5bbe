/*
 * Creates the compiled-in engine from its own record and sets two mappings again after each preset
 * load.
 */
#include "player/CDovQXEx.h"

CDovQXEx::CDovQXEx()
    : record(DovrelModelRecord::modelQX())
{
}

int32_t CDovQXEx::load()
{
    engine = createDovrelEngine(&EngineHost::hostCallback, record);
    ownsEngineObject = engine != nullptr;
    return engine != nullptr ? EngineHost::kLoadOk : EngineHost::kLoadNoEngineObject;
}

void CDovQXEx::afterPresetLoaded()
{
    // The same targets as entries 9 and 10 of the default map.
    setParameterMapping(kChorusPerformanceIndex, 98);
    setParameterMapping(kDelayPerformanceIndex, 101);
}
