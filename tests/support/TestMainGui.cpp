#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

namespace
{
// JUCE installs its forgiving X error handlers only in a standalone program. A bare X
// server (Xvfb without a window manager) lacks atoms such as WM_STATE that JUCE reads from
// new windows, and Xlib's default handler would end the test process; the tests stand in
// for the program, as far as that decision goes, before their first window exists.
juce::JUCEApplicationBase* noApplication()
{
    return nullptr;
}
} // namespace

int main(int argc, char** argv)
{
    setenv("VELMORA_NONINTERACTIVE", "1", 1);
    ::testing::InitGoogleTest(&argc, argv);
    juce::JUCEApplicationBase::createInstance = &noApplication;
    juce::ScopedJuceInitialiser_GUI gui;
    return RUN_ALL_TESTS();
}
