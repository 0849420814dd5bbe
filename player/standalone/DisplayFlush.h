#pragma once

// Sends what the GUI library has drawn to the display now, instead of when its message loop
// next reads events: a window painted at the end of a long step on the message thread shows
// at once. Message thread; nothing when there is no display.
void flushDrawingToDisplay();
