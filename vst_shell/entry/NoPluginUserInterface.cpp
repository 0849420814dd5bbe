// A plug-in file whose filter brings its own editor, or none.

#include "vst_shell/entry/PluginUserInterface.h"

void installPluginUserInterface() {}
