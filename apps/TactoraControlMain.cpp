// The keyboard control program's entry: JUCE's application main loop around AppClass; the
// loop's result is the exit code.

#include "apps/TactoraControl/AppClass.h"

START_JUCE_APPLICATION(AppClass)
