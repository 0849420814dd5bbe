// The exports of the engine file "meridan6.dll": main_plugin, and the same entry as main.
// Compiled into the engine file only (a static library would leave them out).

#include "engines/meridan/plugin/Meridan6Lib.h"

namespace
{
// The engine's folder, found once, on the first engine object's creation (the registry
// stand-in reads a file, which a library's static initialisation should not).
const meridan::VelmoraFindFolder& engineFolder()
{
    static const meridan::VelmoraFindFolder folder(meridan::VelmoraFindFolder::kEngineName);
    return folder;
}
} // namespace

// Message thread of the player: a new engine object over the host callback, or null when
// it cannot be made or its filter does not initialise.
extern "C" __attribute__((visibility("default"))) IVelmoraPlugin*
main_plugin(audioMasterCallback host)
{
    try
    {
        auto engine = std::make_unique<meridan::Meridan6Lib>(host, engineFolder());
        return engine->isUsable() ? engine.release() : nullptr;
    }
    catch (...)
    {
        return nullptr;
    }
}

extern "C" __attribute__((visibility("default"), alias("main_plugin"))) IVelmoraPlugin*
meridanMainAlias(audioMasterCallback host) __asm__("main");
