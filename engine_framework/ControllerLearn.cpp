/*
 * Edits both tables of a ControllerMap together: the controller of each parameter and the
 * parameter slots of each controller. Listed parameters wait behind the learning flag until learn
 * gets a controller number and passes each of them to assign. Edits raise the map's changed flag,
 * which the owner consults to decide whether to save.
 */
#include "engine_framework/ControllerLearn.h"

#include "engine_framework/ControllerMap.h"

#include <algorithm>

// Two entries are the least that can learn anything: one that is counted and the last one, which
// is not.
ControllerLearn::ControllerLearn(ControllerMap& controllerMap, int32_t listSize)
    : map(controllerMap)
    , list(static_cast<size_t>(listSize < 2 ? 2 : listSize), 0)
{
}

void ControllerLearn::addParameter(int32_t index) noexcept
{
    // With 16 entries learnCount stops at 15, so this position stays inside the list however many
    // parameters are added.
    list[static_cast<size_t>(learnCount)] = index;
    if (learnCount < static_cast<int32_t>(list.size()) - 1)
        ++learnCount;
    learning.store(true);
}

void ControllerLearn::clearParameters() noexcept
{
    learning.store(false);
    learnCount = 0;
    std::fill(list.begin(), list.end(), 0);
}

bool ControllerLearn::learn(int32_t controller) noexcept
{
    // The exchange reads and lowers the flag in one step, so one listing answers a single
    // controller message.
    if (!learning.exchange(false))
        return false;
    const int32_t n = learnCount;
    for (int32_t i = 0; i < n; ++i)
        assign(list[static_cast<size_t>(i)], controller);
    learnCount = 0;
    std::fill(list.begin(), list.end(), 0);
    return true;
}

void ControllerLearn::assign(int32_t index, int32_t controller) noexcept
{
    if (index < 0 || index >= map.getParameterCount())
        return;
    // The old slot is freed first; otherwise a parameter moved from controller 7 to 10 would still
    // be driven by 7 too.
    const int32_t old = map.controllerOfParameter[static_cast<size_t>(index)];
    if (old >= 0 && old < ControllerMap::controllerCount)
    {
        for (auto& slot : map.parametersOfController[static_cast<size_t>(old)])
        {
            if (slot == index)
            {
                slot = ControllerMap::none;
                break;
            }
        }
    }
    if (controller >= 0 && controller < ControllerMap::controllerCount)
    {
        for (auto& slot : map.parametersOfController[static_cast<size_t>(controller)])
        {
            if (slot == ControllerMap::none)
            {
                slot = index;
                break;
            }
        }
        map.controllerOfParameter[static_cast<size_t>(index)] = controller;
    }
    else
    {
        map.controllerOfParameter[static_cast<size_t>(index)] = ControllerMap::none;
    }
    map.changed = true;
}

int32_t ControllerLearn::assignedController(int32_t index) const noexcept
{
    if (index < 0 || index >= map.getParameterCount())
        return ControllerMap::none;
    return map.controllerOfParameter[static_cast<size_t>(index)];
}

void ControllerLearn::clearController(int32_t controller) noexcept
{
    if (controller < 0 || controller >= ControllerMap::controllerCount)
        return;
    for (auto& slot : map.parametersOfController[static_cast<size_t>(controller)])
    {
        // A free slot holds -1, which must not be used as a position in the table.
        if (slot >= 0 && slot < map.getParameterCount())
            map.controllerOfParameter[static_cast<size_t>(slot)] = ControllerMap::none;
        slot = ControllerMap::none;
    }
    map.changed = true;
}

void ControllerLearn::clearAll() noexcept
{
    map.clearAssignments();
    map.changed = true;
}
