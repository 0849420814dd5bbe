// The exports a VST 2 host looks for. Compiled into each plug-in file (a static library
// would leave these unreferenced symbols out of the shared object).

#include "plugin_filter/JuceVSTWrapper.h"
#include "vst_shell/entry/PluginUserInterface.h"

// Host thread: called once per effect the host creates.
extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback host)
{
    if (host == nullptr || host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0)
        return nullptr;
    JuceVSTWrapper* wrapper = createWrapper(host, &installPluginUserInterface);
    return wrapper != nullptr ? wrapper->getAeffect() : nullptr;
}

// The same function under the older names: "main" (older hosts, the Pro Tools wrapper)
// and "MAIN". The C++ name of the first alias is ours; its symbol is main.
extern "C" __attribute__((visibility("default"), alias("VSTPluginMain"))) AEffect*
wavoriumVstMainAlias(audioMasterCallback host) __asm__("main");
extern "C" __attribute__((visibility("default"), alias("VSTPluginMain"))) AEffect*
MAIN(audioMasterCallback host);
