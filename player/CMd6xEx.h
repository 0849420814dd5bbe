#pragma once

// The engine F proxy: engine F selects its presets by name and needs four of its
// parameters switched on after every preset load.

#include "player/CPluginProxy.h"

class CMd6xEx : public CPluginProxy<6>
{
public:
    void afterPresetLoaded() override;

protected:
    void selectPresetInEngine(const PresetLocation& location) override;
};
