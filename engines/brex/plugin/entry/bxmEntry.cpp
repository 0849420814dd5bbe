// The entry of the engine file "bxm.dll": main_plugin, and the same function as main. The
// player calls it once per engine instance on its message thread and gets engine B's engine
// object, or null when it cannot be made.

#include "engines/brex/plugin/CBrex.h"
#include "engines/brex/plugin/bxmLib.h"

extern "C" __attribute__((visibility("default"))) IVelmoraPlugin*
main_plugin(audioMasterCallback hostCallback)
{
    return makeEngineObject<brex::bxmLib>(hostCallback);
}

// The C++ name of the alias is ours; its symbol is main.
extern "C" __attribute__((visibility("default"), alias("main_plugin"))) IVelmoraPlugin*
bxmMainAlias(audioMasterCallback hostCallback) __asm__("main");
