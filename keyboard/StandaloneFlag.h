#pragma once

// Process-wide: true in the standalone program (set by its main window before the player
// filter exists), false in the plug-in build. Only the keyboard manager reads it: in the
// standalone program it opens the MIDI ports itself to find the controller keyboard.

#include <atomic>

namespace Standalone
{
void setIsStandalone(bool isStandalone) noexcept;
bool isStandalone() noexcept;
} // namespace Standalone
