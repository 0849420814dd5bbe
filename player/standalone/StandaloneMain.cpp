// The entry point of a standalone program: the shell's application object
// around whichever filter the program links (createPluginFilter).

#include "player/standalone/JUCEHelloWorldApplication.h"

START_JUCE_APPLICATION(JUCEHelloWorldApplication)
