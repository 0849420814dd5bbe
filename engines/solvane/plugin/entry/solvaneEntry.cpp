// The entry of the engine file "solvane.dll": main_plugin, and the same function as main. The
// player calls it once per engine instance on its message thread and gets engine A's engine
// object, or null when it cannot be made.

#include "engines/solvane/plugin/Solvane.h"
#include "engines/solvane/plugin/solvaneLib.h"

extern "C" __attribute__((visibility("default"))) IVelmoraPlugin*
main_plugin(audioMasterCallback hostCallback)
{
    return makeEngineObject<solvane::solvaneLib>(hostCallback);
}

// The C++ name of the alias is ours; its symbol is main.
extern "C" __attribute__((visibility("default"), alias("main_plugin"))) IVelmoraPlugin*
solvaneMainAlias(audioMasterCallback hostCallback) __asm__("main");
