#pragma once

// The one way host sides (the standalone program, the VST 2 entry) create the player.

class AudioFilterBase;

// A new player filter (Tonedeck), not yet initialised: its one-time initialisation runs on
// the message thread at the first editor request, preparation or parameter query. The
// caller owns it.
AudioFilterBase* createPluginFilter();
