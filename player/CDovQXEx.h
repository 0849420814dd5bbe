#pragma once

// The engine proxy of engine E, model QX (engine id 4): compiled in, with its own store
// settings; chorus and delay map to the QX model's effect parameters after each load.

#include "player/CPluginProxy.h"
#include "player/DovrelEngineFactory.h"

class CDovQXEx : public CPluginProxy<4>
{
public:
    CDovQXEx();

    int32_t load() override;
    void afterPresetLoaded() override;

    const DovrelModelRecord& getModelRecord() const noexcept { return record; }

private:
    static constexpr int32_t kChorusPerformanceIndex = 9;
    static constexpr int32_t kDelayPerformanceIndex = 10;

    DovrelModelRecord record;
};
