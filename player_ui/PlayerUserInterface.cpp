#include "player_ui/PlayerUserInterface.h"

#include "player/PlayerUiHooks.h"
#include "player/midi/TcxWavoriumMapper.h"
#include "player_ui/CSplashScreen.h"
#include "player_ui/KBTSplash.h"
#include "player_ui/SkinImages.h"
#include "player_ui/SplashImage.h"
#include "player_ui/TonedeckEditor.h"

#include <cstdlib>

namespace
{
// The player drives the splash through this face; the splash deletes itself once it has
// faded, so the face checks that it is still there before each call.
class SplashFace : public SplashScreenFace
{
public:
    void attach(CSplashScreen* s) { splash = s; }

    void setStatusText(const juce::String& text) override
    {
        if (auto* s = splash.getComponent())
            s->setStatusText(text);
    }

    void fadeOutAndClose() override
    {
        if (auto* s = splash.getComponent())
            s->fadeOutAndClose();
    }

private:
    juce::Component::SafePointer<CSplashScreen> splash;
};

SplashFace& splashFace()
{
    static SplashFace face;
    return face;
}

// Without an X display named there is no screen to find, and the desktop is not even
// created: creating it starts the GUI library's theme probe, a child process that costs a
// headless host (a render server, a test) tens of milliseconds for nothing.
bool displayNamed()
{
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && *display != 0;
}

// A window needs a screen to be placed on: a plug-in loaded by a host without a display
// shows no splash.
bool hasScreen()
{
    return displayNamed() &&
           juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

AudioFilterEditor* createPlayerEditor(Tonedeck& player)
{
    return new TonedeckEditor(player);
}

SplashScreenFace* showPlayerSplash(const juce::String& firstStatus)
{
    if (!displayNamed())
        return nullptr;
    // The image decodes on a thread of its own while this one connects to the display.
    decodePlayerSplashAhead();
    if (!hasScreen())
        return nullptr;
    // Owned by the desktop until it deletes itself (or the player deletes it).
    auto* splash = new CSplashScreen();
    // Its first painted frame already shows a line of the start.
    splash->setStatusTextUnshown(firstStatus);
    splash->showImage(SplashImage::get());
    splashFace().attach(splash);
    return &splashFace();
}

void deletePlayerSplash()
{
    CSplashScreen::deleteCurrentSplash();
}

void showKeyboardSplash()
{
    if (!hasScreen())
        return;
    // The splash deletes itself after its display time or a click.
    auto* splash = new KBTSplash();
    splash->showImage(KBTSplash::keyboardImage());
}
} // namespace

void installPlayerUserInterface()
{
    PlayerUiHooks hooks;
    hooks.createEditor = &createPlayerEditor;
    hooks.showSplash = &showPlayerSplash;
    hooks.deleteCurrentSplash = &deletePlayerSplash;
    setPlayerUiHooks(hooks);
    TcxWavoriumMapper::setSplashPresenter(&showKeyboardSplash);
}

void decodePlayerSplashAhead()
{
    SkinImages::decodeAhead(SplashImage::get());
}
