#pragma once

// The one filter a program hosts. The standalone shell and the VST 2 shell call
// it once at start-up on the message thread; the caller owns the result. Each
// program links exactly one definition: the player filter in the product, a
// small filter in tests. Translation units that declare it must not include
// juce_audio_processors, which declares a createPluginFilter() of its own with
// another return type.

#include "plugin_filter/CreatePluginFilter.h"
