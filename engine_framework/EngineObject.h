#pragma once

// The engine object an engine file hands to the player, for an engine built on EnginePlugin:
// the forwarding half (ForwardingEngineObject) plus what every such object does alike. It
// owns its instance (deleted with the object unless the host closed it first), refuses to
// exist without one, runs the two preset checks in order for checkState, answers the
// performance settings from the engine's own table (PerfSettings), its parameter count, and
// hands a preset selection to the instance (selectPreset(bank, subBank, preset)); every
// parameter is offered. The engine's own object adds its voice mode and checks, and replaces
// what its engine answers otherwise.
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

    int getNumParameters() override { return parameterCount; }
    int isParameterOffered(int) override { return 1; }
    void selectPreset(int bank, int subBank, int preset) override
    {
        if (this->instance != nullptr)
            this->instance->selectPreset(bank, subBank, preset);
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
    // perf: the engine's table, which outlives the object; count: the parameters the
    // player sees.
    EngineObject(Instance* made, const PerfSettings& settings, int count) noexcept
        : ForwardingEngineObject<Instance>(made)
        , perf(settings)
        , parameterCount(count)
    {
    }

private:
    const PerfSettings& perf;
    const int parameterCount;
};

// An engine file's entry work (message thread): its engine object, or null when it or its
// instance cannot be made (an object without an instance would answer nothing useful).
template <class Object, typename... Args>
IVelmoraPlugin* makeEngineObject(Args&&... args) noexcept
{
    auto* object = new (std::nothrow) Object(std::forward<Args>(args)...);
    if (object != nullptr && object->getInstance() == nullptr)
    {
        delete object;
        return nullptr;
    }
    return object;
}
