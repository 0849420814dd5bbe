// The player's plug-in file: the player's editor and splash, and message boxes as windows.

#include "platform/gui/AlertWindowHandler.h"
#include "player_ui/PlayerUserInterface.h"
#include "vst_shell/entry/PluginUserInterface.h"

void installPluginUserInterface()
{
    installAlertWindowHandler();
    installPlayerUserInterface();
}
