#pragma once

// Helpers of the pickers' and settings page's tests: running the message loop until a
// condition holds (bounded), recording action messages, painting a component.

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace keyboard_ui_test
{
// Runs the message loop until the condition holds or the time is up; true when it holds.
template <typename Condition>
bool pumpUntil(Condition condition, int timeoutMs = 10000)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMs);
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return condition();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    }
    return true;
}

// Runs the message loop for a while (for checking that nothing more happens).
inline void pumpFor(int ms)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(ms);
    while (juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
}

class RecordingActionListener : public juce::ActionListener
{
public:
    void actionListenerCallback(const juce::String& message) override { messages.add(message); }
    juce::StringArray messages;
};

// The component and its children painted into an image of its size.
inline juce::Image paintOf(juce::Component& component)
{
    juce::Image image(juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    juce::Graphics g(image);
    component.paintEntireComponent(g, false);
    return image;
}
} // namespace keyboard_ui_test
