/*
 * Hands the engine a preset's name, and sets four parameters to 1.0 after a load.
 */
#include "player/CMd6xEx.h"

void CMd6xEx::afterPresetLoaded()
{
    if (engine == nullptr)
        return;
    for (const int32_t parameter : {212, 223, 992, 1007})
        engine->setParameter(parameter, 1.0f);
}

void CMd6xEx::selectPresetInEngine(const PresetLocation& location)
{
    // Needs an engine already loaded.
    engine->selectPresetByName(location.name.c_str());
}
