/*
 * Builds a fixed-size window around a MainComponent it owns and turns its close button into the
 * application's quit request.
 */
#include "apps/TactoraControl/MainAppWindow.h"

#include "apps/TactoraControl/AppClass.h"

MainAppWindow::MainAppWindow(TcxMidiPorts* ports)
    : juce::DocumentWindow(AppClass::applicationName, juce::Colours::lightgrey,
                           juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton)
{
    setResizable(false, false);
    setTitleBarHeight(titleBarHeight);
    setUsingNativeTitleBar(true);
    // The false keeps the window from following the content's size; AppClass sets the size
    // afterwards.
    setContentOwned(new MainComponent(ports), false);
}

void MainAppWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}
