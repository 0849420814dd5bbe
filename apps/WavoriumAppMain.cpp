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
        installPlayerUserInterface();
        // The splash shows before the engines load; its image decodes while the desktop
        // waits on the display.
        decodePlayerSplashAhead();
        JUCEHelloWorldApplication::initialise(commandLine);
    }

    void shutdown() override
    {
        JUCEHelloWorldApplication::shutdown();
        Tonedeck::dropEngineBuildsAhead();
    }

protected:
    void startWorkBeforeWindow() override
    {
        // The engines build on workers while the player's initialisation shows its splash,
        // and it takes them in its load order. Not earlier: building them beside the
        // desktop's set-up and the device's connection to the server (both mostly memory
        // and waits) slowed those by tens of milliseconds, and the engines still had to wait
        // for the rest of the start, so the player was no sooner ready.
        Tonedeck::buildEnginesAhead();
    }
};

START_JUCE_APPLICATION(WavoriumApplication)
