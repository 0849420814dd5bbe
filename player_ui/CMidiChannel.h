#pragma once

// The tool bar's MIDI receive channel: "All" or "1" to "16"; a click opens the MIDI
// manager's channel menu and shows the channel in force afterwards.
//
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

class IVelmoraInstrument;

class CMidiChannel : public juce::Label
{
public:
    // Not owned; the player outlives the tool bar.
    explicit CMidiChannel(IVelmoraInstrument* player);

    // "All" for 0, the number otherwise.
    static juce::String channelText(int32_t channel);
    void showChannel(int32_t channel);

    void mouseDown(const juce::MouseEvent& e) override;

private:
    IVelmoraInstrument* player;
};
