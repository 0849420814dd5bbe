#pragma once

// The start-up window the player's one-time initialisation shows while it loads engines and
// presets: the built-in splash image with a status line that each loading step rewrites.
// After fadeOutAndClose it closes itself about half a second later (its own timer deletes
// it); the player's teardown deletes a splash that is still up.
//
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

class CSplashScreen : public juce::Component, public juce::Timer
{
public:
    static constexpr int kCloseDelayMs = 500;
    static constexpr int kCloseCheckIntervalMs = 200;
    static constexpr int kWindowFadeMs = 1000;
    static constexpr float kWindowFadeEndScale = 0.1f;
    static constexpr int kMaxMessagesPerUpdate = 1000;
    static constexpr float kStatusFontHeight = 12.0f;
    static constexpr float kStatusMinimumHorizontalScale = 0.7f;

    // Where the status line goes, in the image's pixels. Wider than what is left of a
    // 472-pixel image from x = 253, so the window clips the end of a long line.
    static juce::Rectangle<int> statusArea() noexcept { return {253, 175, 250, 19}; }

    CSplashScreen();
    // Fades the window out (a snapshot of it shrinks as it fades), then releases the image.
    ~CSplashScreen() override;

    // Shows the splash centred on the screen in its own window with a task-bar entry, sized
    // to the image (opaque when the image has no alpha channel), makes it the current
    // splash, lets pending messages run and repaints.
    void showImage(const juce::Image& image);

    // Replaces the status line, lets up to 1000 pending messages run (so the window paints
    // while the caller keeps the message thread busy) and repaints.
    void setStatusText(const juce::String& text);
    // Replaces the status line without painting: before showImage, so that the first frame
    // shows it instead of the placeholder.
    void setStatusTextUnshown(const juce::String& text) { statusText = text; }
    const juce::String& getStatusText() const noexcept { return statusText; }

    // Closes the splash at the first 200 ms tick after 500 ms from now.
    void fadeOutAndClose();
    juce::int64 getCloseTime() const noexcept { return closeTime; }

    void paint(juce::Graphics& g) override;
    void timerCallback() override;

    // The splash on the desktop, or null.
    static CSplashScreen* getCurrentSplash() noexcept { return currentSplash; }
    // Stops and deletes the current splash, if any (the player's teardown and
    // releaseResources).
    static void deleteCurrentSplash();

    // Runs up to maxMessages messages that are already waiting; returns without waiting
    // when there are none.
    static void dispatchPendingMessages(int maxMessages);

    // Whether showImage and setStatusText let pending messages run (the default) or only
    // paint the splash at once. A plug-in turns it off: the messages waiting on its message
    // thread are its host's calls, closing the effect among them, and running them inside
    // the player's initialisation would delete the player under it. Message thread.
    static void setRunsPendingMessages(bool shouldRun) noexcept { runsPendingMessages = shouldRun; }

    // The status text the splash draws; the player may also assign it before a repaint.
    juce::String statusText{"base text"};

private:
    juce::Image image;
    juce::int64 closeTime = 0;

    static CSplashScreen* currentSplash;
    static bool runsPendingMessages;

    void letPendingWorkRun();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CSplashScreen)
};
