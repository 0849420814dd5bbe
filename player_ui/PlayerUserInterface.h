#pragma once

// The one call a program makes to give the player core its user interface: the editor
// that createEditor builds and the start-up splash that the initialisation shows. Call it
// once on the message thread (after the GUI library is initialised, before the first
// player filter is created); calling it again changes nothing.

void installPlayerUserInterface();

// Starts decoding the splash image on a thread of its own, for a program that is about to
// show the splash while its message thread still sets up the display.
void decodePlayerSplashAhead();
