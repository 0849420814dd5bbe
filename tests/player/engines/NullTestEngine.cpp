// A small engine file for the tests whose entry cannot make an engine object.

#include "engine_framework/IVelmoraPlugin.h"

extern "C" __attribute__((visibility("default"))) IVelmoraPlugin* main_plugin(audioMasterCallback)
{
    return nullptr;
}
