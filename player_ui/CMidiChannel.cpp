/*
 * Shows the MIDI manager's receive channel as a label: read once at construction, then replaced
 * after each click by what the channel menu returns.
 */
#include "player_ui/CMidiChannel.h"

#include "player/IVelmoraInstrument.h"
#include "player/midi/IMidiManager.h"

CMidiChannel::CMidiChannel(IVelmoraInstrument* playerInterface)
    : juce::Label({}, {})
    , player(playerInterface)
{
    setFont(juce::Font(10.0f, juce::Font::plain));
    setJustificationType(juce::Justification::centred);
    if (player != nullptr)
        if (auto* midi = player->getMidiManager())
            showChannel(midi->getMidiChannel());
}

juce::String CMidiChannel::channelText(int32_t channel)
{
    return channel == 0 ? juce::String("All") : juce::String(channel);
}

void CMidiChannel::showChannel(int32_t channel)
{
    // The text only mirrors the manager's channel, so label listeners are not told of a change.
    setText(channelText(channel), juce::dontSendNotification);
}

void CMidiChannel::mouseDown(const juce::MouseEvent&)
{
    if (player != nullptr)
        if (auto* midi = player->getMidiManager())
            showChannel(midi->showChannelMenu());
}
