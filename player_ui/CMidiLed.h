#pragma once

// The tool bar's MIDI activity LED: lit on each activity report, out again once 500 ms
// have passed without one (checked every 100 ms, so it goes out 500 to 600 ms after the
// last report).
//
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

class CMidiLed : public juce::Component, private juce::Timer
{
public:
    static constexpr uint32_t kLitMs = 500;
    static constexpr int kTimerMs = 100;

    CMidiLed();
    ~CMidiLed() override;

    void light();
    bool isLit() const noexcept { return lit != 0; }

    void paint(juce::Graphics& g) override;

protected:
    // The system tick count in milliseconds (a test may stand in its own clock).
    virtual uint32_t getTickCount() const { return juce::Time::getMillisecondCounter(); }
    void timerCallback() override;

private:
    juce::Image image;
    int32_t lit = 0;
    uint32_t offTime = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CMidiLed)
};
