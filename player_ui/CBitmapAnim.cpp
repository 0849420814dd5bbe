/*
 * Plays a run of images by elapsed time rather than by counting ticks, so a late tick skips frames
 * and the playing time holds. Starting fetches any pending frames and notes the time; each tick
 * works out the frame due, and past either end stops the timer and posts a message, from which the
 * listeners are told.
 */
#include "player_ui/CBitmapAnim.h"

namespace
{
class AnimationFinishedMessage : public juce::Message
{
};
} // namespace

void CBitmapAnimMessenger::postFinished()
{
    postMessage(new AnimationFinishedMessage());
}

void CBitmapAnimMessenger::handleMessage(const juce::Message& message)
{
    if (dynamic_cast<const AnimationFinishedMessage*>(&message) == nullptr)
        return;
    // A copy: a listener may remove itself (or others) while being told.
    const auto toTell = listeners;
    // The live list is checked again because an earlier listener may have removed, and even
    // deleted, a later one in the copy.
    for (auto* listener : toTell)
        if (listeners.contains(listener))
            listener->animationFinished(0);
}

CBitmapAnim::CBitmapAnim(juce::LookAndFeel* lf)
    : lookAndFeel(lf)
{
    setOpaque(true);
}

CBitmapAnim::~CBitmapAnim()
{
    stopTimer();
    messenger.clearListeners();
    frames.clear();
}

void CBitmapAnim::setFrames(const juce::Array<juce::Image>& newFrames)
{
    frameSource = nullptr;
    frames = newFrames;
    numFrames = frames.size();
    currentFrame = juce::jlimit(0, juce::jmax(0, numFrames - 1), currentFrame);
    repaint();
}

void CBitmapAnim::setFrameSource(int count, FrameSource source)
{
    frames.clear();
    frameSource = std::move(source);
    numFrames = frameSource != nullptr ? juce::jmax(0, count) : 0;
    currentFrame = juce::jlimit(0, juce::jmax(0, numFrames - 1), currentFrame);
    repaint();
}

void CBitmapAnim::fetchFrames()
{
    if (frameSource == nullptr)
        return;
    // The member is cleared before the calls, so a source runs once and its captures are released
    // on return.
    const auto source = std::move(frameSource);
    frameSource = nullptr;
    frames.clearQuick();
    for (int i = 0; i < numFrames; ++i)
        frames.add(source(i));
}

void CBitmapAnim::start(int32_t firstFrame, int32_t newDirection)
{
    fetchFrames();
    currentFrame = firstFrame;
    direction = newDirection;
    startTime = getTickCount();
    startTimer(kTimerIntervalMs);
    repaint();
}

void CBitmapAnim::startForward()
{
    start(0, 1);
}

void CBitmapAnim::startBackward()
{
    start(numFrames - 1, -1);
}

void CBitmapAnim::timerCallback()
{
    // Unsigned, as the tick count wraps: the frame advances every 100 ms.
    const uint32_t step = (getTickCount() - startTime) * kFramesPerSecond / 1000u;
    // With 8 frames, 250 ms gives step 2: frame 2 forwards, 8 - 2 - 1 = 5 backwards. The signed
    // type lets the backward index fall below 0, which marks the end.
    const int64_t i =
        direction > 0 ? static_cast<int64_t>(step) : static_cast<int64_t>(numFrames) - step - 1;

    if (i != currentFrame)
    {
        currentFrame =
            static_cast<int32_t>(juce::jlimit<int64_t>(0, juce::jmax(0, numFrames - 1), i));
        repaint();
    }

    // The last frame also gets its 100 ms, so 8 frames end at 800 ms; with no frames the first
    // tick ends the play.
    if ((direction > 0 && i >= numFrames) || (direction < 0 && i < 0))
    {
        stopTimer();
        messenger.postFinished();
    }
}

void CBitmapAnim::paint(juce::Graphics& g)
{
    const bool specified =
        lookAndFeel != nullptr && lookAndFeel->isColourSpecified(lcdBackgroundColourId);
    g.fillAll(specified ? lookAndFeel->findColour(lcdBackgroundColourId) : juce::Colours::black);

    fetchFrames();
    if (currentFrame >= 0 && currentFrame < numFrames)
        g.drawImageAt(frames.getReference(currentFrame), 0, 0);
}
