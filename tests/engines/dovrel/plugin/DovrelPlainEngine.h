#pragma once

// The plainest instance of engine E a test can play: over a private store that holds only an
// empty controller map, under a host that answers nothing but its version.

#include "engines/dovrel/plugin/Dovrel.h"
#include "tests/engines/dovrel/plugin/DovrelTestStore.h"

#include <memory>

namespace dovrel
{

inline VstIntPtr plainHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

struct PlainEngine
{
    PlainEngine()
    {
        store.addControllerMap();
        dovrel = std::make_unique<Dovrel>(&plainHost, store.paths());
    }
    DovrelTestStore store;
    std::unique_ptr<Dovrel> dovrel;
};
} // namespace dovrel
