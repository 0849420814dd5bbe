// The player's plug-in file: the player's editor and splash, and message boxes as windows.

#include "platform/gui/AlertWindowHandler.h"
#include "player_ui/CSplashScreen.h"
#include "player_ui/PlayerUserInterface.h"
#include "vst_shell/entry/PluginUserInterface.h"

void installPluginUserInterface()
{
    // Nothing on the message thread may run the host's waiting calls inside the player's
    // own work: message boxes do not wait, the splash paints without running messages.
    installAlertWindowHandler(false);
    installPlayerUserInterface();
    CSplashScreen::setRunsPendingMessages(false);
}
