#pragma once

// The engine object an engine file hands to the player, for an engine built on EnginePlugin:
// the forwarding half (ForwardingEngineObject) plus what every such object does alike. It
// owns its instance (deleted with the object unless the host closed it first), refuses to
// exist without one, runs the two preset checks in order for checkState, and turns a
// performance step into the parameter value that selects it. The engine's own object adds
// its performance settings, voice mode, checks and preset selection.
//
// Threads: as the engine interface states.

#include "engine_framework/ForwardingEngineObject.h"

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

    // The value that selects step of count: a quarter step in, so that it reads back as step.
    static float perfStepToValue(int step, int count) noexcept
    {
        return std::clamp((static_cast<float>(step) + 0.25f) / static_cast<float>(count), 0.0f,
                          1.0f);
    }

protected:
    explicit EngineObject(Instance* made) noexcept
        : ForwardingEngineObject<Instance>(made)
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
};
