#pragma once

// The MIDI manager's face for the player and its editor. Every operation runs on the
// message thread, except assignController (also the audio thread, while learning) and
// getClockTempo (the audio thread's block processing).

#include <cstdint>

namespace juce
{
class LookAndFeel;
}

class IMidiManagerListener;

class IMidiManager
{
public:
    virtual ~IMidiManager() = default;

    // A listener is held at most once; not owned.
    virtual void addListener(IMidiManagerListener* listener) = 0;
    virtual void removeListener(IMidiManagerListener* listener) = 0;

    // 0 = all channels, 1-16 = that channel only.
    virtual void setMidiChannel(int32_t channel) = 0;
    virtual int32_t getMidiChannel() = 0;
    // Shows the channel menu at the mouse and returns the channel after the user's choice.
    virtual int32_t showChannelMenu() = 0;

    // The parameter loses any controller it had; the controller any parameter it had.
    // Controller -1 keeps the parameter free of a controller (saved as such).
    virtual void assignController(int32_t controller, int32_t parameter) = 0;
    virtual void removeAssignment(int32_t parameter) = 0;
    // The controller of the parameter, -1 when none.
    virtual int32_t getAssignedController(int32_t parameter) = 0;

    // The next controller moved is assigned to the parameter.
    virtual void startLearn(int32_t parameter) = 0;
    virtual void cancelLearn() = 0;

    // "none" and "0" to "127"; drawn with the given look and feel.
    virtual void showControllerMenu(int32_t parameter, juce::LookAndFeel* lookAndFeel) = 0;

    // A note from the on-screen keyboard (0-127), played with the next block.
    virtual void playNote(int32_t note, bool on) = 0;

    // The last measured MIDI-clock tempo in beats per minute, 0.0 before the first.
    virtual double getClockTempo() = 0;
};
