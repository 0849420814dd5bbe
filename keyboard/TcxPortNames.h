#pragma once

// MIDI port names under which the two Tactora models appear. When no keyboard answers the
// identity request, the keyboard manager connects by these names, the first model first.

namespace TcxPortNames
{
inline constexpr const char* firstModel = "Wavorium Tactora";
inline constexpr const char* secondModel = "Tactora Compact";
} // namespace TcxPortNames
