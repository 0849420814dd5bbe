// The standalone player: the shell's application object with the player's user interface
// installed before the main window asks the player filter for its editor.

#include "player/Tonedeck.h"
#include "player/standalone/JUCEHelloWorldApplication.h"
#include "player_ui/PlayerUserInterface.h"

class WavoriumApplication : public JUCEHelloWorldApplication
{
public:
    void initialise(const juce::String& commandLine) override
    {
        // The engines build on workers while the window connects to the display and the
        // player is made; the player's initialisation takes them in its load order.
        Tonedeck::buildEnginesAhead();
        installPlayerUserInterface();
        // The splash shows before the engines load; its image decodes while the window
        // waits on the display.
        decodePlayerSplashAhead();
        JUCEHelloWorldApplication::initialise(commandLine);
    }

    void shutdown() override
    {
        JUCEHelloWorldApplication::shutdown();
        Tonedeck::dropEngineBuildsAhead();
    }
};

START_JUCE_APPLICATION(WavoriumApplication)
