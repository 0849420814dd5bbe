#pragma once

// The engine object an engine file hands to the player, for an engine built on EnginePlugin:
// the forwarding half (ForwardingEngineObject) plus what every such object does alike. It
// owns its instance (deleted with the object unless the host closed it first), refuses to
// exist without one, runs the two preset checks in order for checkState, and answers the
// performance settings from the engine's own table (PerfSettings). The engine's own object
// adds its voice mode, checks and preset selection, and any setting no table row covers.
//
// Threads: as the engine interface states.

#include "engine_framework/ForwardingEngineObject.h"
#include "engine_framework/PerfSettings.h"

#include <algorithm>
#include <new>
#include <utility>

template <class Instance>
class EngineObject : public ForwardingEngineObject<Instance>
{
public:
    ~EngineObject() override { delete this->instance; }

    EngineObject(const EngineObject&) = delete;
    EngineObject& operator=(const EngineObject&) = delete;

    // The larger answer of the checks asked for (0 when none is).
    int checkState(bool runFirst, bool runSecond) override
    {
        const int first = runFirst ? this->resetParameters() : 0;
        const int second = runSecond ? this->checkParameters() : 0;
        return std::max(first, second);
    }

    int getPerfParamInfo(int type) override { return perf.info(type); }
    int getPerfParam(int type) override
    {
        if (this->instance == nullptr)
            return 0;
        return perf.read(type, [this](int32_t p) { return this->getParameter(p); });
    }
    void setPerfParam(int type, int value) override
    {
        if (this->instance == nullptr)
            return;
        perf.write(type, value, [this](int32_t p, float v) { this->setParameter(p, v); });
    }

protected:
    // perf: the engine's table, which outlives the object.
    EngineObject(Instance* made, const PerfSettings& settings) noexcept
        : ForwardingEngineObject<Instance>(made)
        , perf(settings)
    {
    }

    // The entry's work: the engine object, or null when it or its instance cannot be made
    // (an object without an instance would answer nothing useful).
    template <class Object, typename... Args>
    static IVelmoraPlugin* make(Args&&... args) noexcept
    {
        auto* object = new (std::nothrow) Object(std::forward<Args>(args)...);
        if (object != nullptr && object->getInstance() == nullptr)
        {
            delete object;
            return nullptr;
        }
        return object;
    }

private:
    const PerfSettings& perf;
};
