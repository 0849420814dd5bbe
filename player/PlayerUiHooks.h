#pragma once

// How the player core reaches its user interface without depending on it: the user
// interface library installs these hooks when it is linked into a program (the standalone
// program and the plug-in build); without it (headless tests, tools) every hook is absent,
// the player shows no splash and createEditor answers null.
//
// Message thread only.

#include <juce_core/juce_core.h>

class AudioFilterEditor;
class Tonedeck;

// The start-up splash as the initialisation drives it. The splash deletes itself after
// fadeOutAndClose; the caller must not touch it after that call.
class SplashScreenFace
{
public:
    // Replaces the status line and lets the window repaint while the caller keeps the
    // message thread busy.
    virtual void setStatusText(const juce::String& text) = 0;
    virtual void fadeOutAndClose() = 0;

protected:
    ~SplashScreenFace() = default;
};

struct PlayerUiHooks
{
    // Builds the player's editor; the host side owns it.
    AudioFilterEditor* (*createEditor)(Tonedeck& player) = nullptr;
    // Creates the splash, shows the built-in image and makes it the current splash.
    SplashScreenFace* (*showSplash)(const juce::String& firstStatus) = nullptr;
    // Deletes the current splash if one is still on the desktop.
    void (*deleteCurrentSplash)() = nullptr;
};

void setPlayerUiHooks(const PlayerUiHooks& hooks);
const PlayerUiHooks& getPlayerUiHooks();
