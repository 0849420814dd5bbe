#pragma once

// The engine proxy of one engine id: the per-engine constants of CPluginTraits over the
// behaviour every proxy shares. Engines in files (ids 0 to 3 here, 6 through CMd6xEx) load
// their file from the installation's "database" folder.

#include "player/CPluginTraits.h"
#include "player/CVelmoraInstrument.h"
#include "player/EngineHost.h"

template <int EngineId>
class CPluginProxy : public CVelmoraInstrument
{
public:
    using Traits = CPluginTraits<EngineId>;

    CPluginProxy()
        : CVelmoraInstrument(Traits::defaultMap)
    {
    }

    // Types 0 to 4 are answered from the engine's table, type 5 by the engine itself.
    int getPerfParamInfo(int type) override
    {
        if (type >= 0 && type < static_cast<int>(Traits::perfInfo.size()))
            return Traits::perfInfo[static_cast<size_t>(type)];
        if (type == 5)
            return engine != nullptr ? engine->getPerfParamInfo(type) : 0;
        return 0;
    }

    int32_t getEngineId() const override { return EngineId; }

    int32_t load() override
    {
        if constexpr (Traits::fileName != nullptr)
            return EngineHost::loadEngineLibrary(Traits::fileName, engine);
        else
            return EngineHost::kLoadNoEngineObject;
    }

    void setTune(float userTune) override
    {
        if (engine != nullptr)
            engine->setParameter(Traits::tuneParameter, Traits::tuneValue(userTune, tuneBase));
    }

protected:
    int32_t getTuneParameter() const override { return Traits::tuneParameter; }
};
