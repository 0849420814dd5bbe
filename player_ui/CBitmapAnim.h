#pragma once

// A component that plays a sequence of frames forwards or backwards at ten frames per
// second and tells its listeners when it has played to its end. The editor uses it for its
// view-mode transitions.
//
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>

class CBitmapAnimListener
{
public:
    virtual ~CBitmapAnimListener() = default;
    // Called with 0, on the message thread, when an animation has played to its end.
    virtual void animationFinished(int code) = 0;
};

// Delivers the end of an animation as a message, so that listeners may change the
// component tree (remove the animation, add panels) outside the timer callback.
class CBitmapAnimMessenger : public juce::MessageListener
{
public:
    // Each listener at most once; the set keeps the order of addition. Not owned.
    void addListener(CBitmapAnimListener* listener) { listeners.addIfNotAlreadyThere(listener); }
    void removeListener(CBitmapAnimListener* listener) { listeners.removeAllInstancesOf(listener); }
    int getNumListeners() const noexcept { return listeners.size(); }
    void clearListeners() { listeners.clear(); }

    void postFinished();
    void handleMessage(const juce::Message& message) override;

private:
    juce::Array<CBitmapAnimListener*> listeners;
};

class CBitmapAnim : public juce::Component, public juce::Timer
{
public:
    // The look-and-feel colour that fills the component behind the frame: the player's look
    // and feel sets it to the LCD background colour of its current scheme.
    enum ColourIds
    {
        lcdBackgroundColourId = 0x57a0001
    };

    static constexpr int kTimerIntervalMs = 50;
    static constexpr uint32_t kFramesPerSecond = 10;

    // The look and feel is not owned; it must outlive the animation (null paints black).
    explicit CBitmapAnim(juce::LookAndFeel* lookAndFeel);
    // Stops without reporting an end, drops the listeners and releases the frames.
    ~CBitmapAnim() override;

    // The frames in playing order.
    void setFrames(const juce::Array<juce::Image>& newFrames);
    // count frames that the source gives by index, fetched all together when the animation
    // first starts or paints: decoding a window's worth of frames for a transition the user
    // may never ask for would hold up the start of the program.
    using FrameSource = std::function<juce::Image(int index)>;
    void setFrameSource(int count, FrameSource source);
    int32_t getNumFrames() const noexcept { return numFrames; }

    void addListener(CBitmapAnimListener* listener) { messenger.addListener(listener); }
    void removeListener(CBitmapAnimListener* listener) { messenger.removeListener(listener); }

    // Play from the first frame forwards, or from the last backwards. Starting while playing
    // restarts from the new direction's first frame.
    void startForward();
    void startBackward();

    int32_t getCurrentFrame() const noexcept { return currentFrame; }
    int32_t getDirection() const noexcept { return direction; }
    bool isPlaying() const { return isTimerRunning(); }

    void paint(juce::Graphics& g) override;
    void timerCallback() override;

protected:
    // The system tick count in milliseconds (a test may stand in its own clock).
    virtual uint32_t getTickCount() const { return juce::Time::getMillisecondCounter(); }

private:
    void start(int32_t firstFrame, int32_t newDirection);
    void fetchFrames();

    juce::Array<juce::Image> frames;
    FrameSource frameSource; // until the frames are fetched
    int32_t numFrames = 0;
    CBitmapAnimMessenger messenger;
    int32_t currentFrame = 0;
    int32_t direction = 1;
    uint32_t startTime = 0;
    juce::LookAndFeel* lookAndFeel = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CBitmapAnim)
};
