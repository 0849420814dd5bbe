// The entry point of a standalone program: the shell's application object
// around whichever filter the program links (createPluginFilter).

#include "JUCEHelloWorldApplication.h"

START_JUCE_APPLICATION(JUCEHelloWorldApplication)
