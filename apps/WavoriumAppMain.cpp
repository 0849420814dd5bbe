// The standalone player: the shell's application object with the player's user interface
// installed before the main window asks the player filter for its editor.

#include "player/standalone/JUCEHelloWorldApplication.h"
#include "player_ui/PlayerUserInterface.h"

class WavoriumApplication : public JUCEHelloWorldApplication
{
public:
    void initialise(const juce::String& commandLine) override
    {
        installPlayerUserInterface();
        // The splash shows before the engines load; its image decodes while the window
        // waits on the display.
        decodePlayerSplashAhead();
        JUCEHelloWorldApplication::initialise(commandLine);
    }
};

START_JUCE_APPLICATION(WavoriumApplication)
