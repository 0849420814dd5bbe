#pragma once

// What a plug-in file gives its filters as user interface: the player's file installs the
// player's editor and splash, a file without one installs nothing. Called by the entry on
// the plug-in's message thread before each filter is created; installing twice changes
// nothing.

void installPluginUserInterface();
