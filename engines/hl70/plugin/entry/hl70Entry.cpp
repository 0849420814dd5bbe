// The entry of the engine file "hl70.dll": main_plugin, and the same function as main. The
// player calls it once per engine instance on its message thread and gets engine C's engine
// object, or null when it cannot be made.

#include "engines/hl70/plugin/Hl70.h"
#include "engines/hl70/plugin/hl70Lib.h"

extern "C" __attribute__((visibility("default"))) IVelmoraPlugin*
main_plugin(audioMasterCallback hostCallback)
{
    return makeEngineObject<hl70::hl70Lib>(hostCallback);
}

// The C++ name of the alias is ours; its symbol is main.
extern "C" __attribute__((visibility("default"), alias("main_plugin"))) IVelmoraPlugin*
hl70MainAlias(audioMasterCallback hostCallback) __asm__("main");
