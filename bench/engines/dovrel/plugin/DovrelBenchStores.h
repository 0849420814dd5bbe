#pragma once

// A private registry and installation with engine E's two stores (and no other engine), each a
// copy of the tree's factory library, made once for the whole run. The copies keep the tree's
// own data out of reach of anything the store writes. Needs WAVORIUM_FACTORY_DIR.

#include "tests/player/engines/TestEngines.h"

#include <utility>

inline ScopedTestEnvironment& dovrelBenchStores()
{
    static ScopedTestEnvironment env;
    static const bool staged = []
    {
        const auto install = TestEngines::stage(env, {});
        const juce::File factory(WAVORIUM_FACTORY_DIR);
        for (const auto& [source, store] :
             {std::pair{"dovrel3", "Dovrel3"}, std::pair{"dovrelqx", "DovrelQX"}})
            factory.getChildFile(source).getChildFile("save").copyDirectoryTo(
                install.getChildFile(store).getChildFile("save"));
        return true;
    }();
    (void)staged;
    return env;
}
