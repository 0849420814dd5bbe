#pragma once

// Observer of the MIDI manager. Always called on the message thread, from the manager's
// 50 ms timer or from the message thread's own calls into the manager.

#include <cstdint>

class IMidiManagerListener
{
public:
    virtual ~IMidiManagerListener() = default;

    // MIDI reached the engine in the last block(s).
    virtual void midiActivity() = 0;
    // A controller was learned or chosen for a parameter (controller -1 = none).
    virtual void controllerAssigned(int32_t parameter, int32_t controller) = 0;
    // Show a key pressed or released; note -1 releases every key.
    virtual void noteDisplayed(int32_t note, bool on) = 0;
    // The assignment table changed and should be saved.
    virtual void assignmentsChanged() = 0;
};
