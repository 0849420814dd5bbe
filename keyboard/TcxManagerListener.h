#pragma once

// Observer of a keyboard manager. Events, with their arguments:
//   0  keyboard connected (identity reply or port name)             a = 0, b = 0
//   1  control assignments reply with at least one pair             a = id, b = cc when one
//                                                                    pair, else a = b = 0
//   2  an assigned control (other than 40, 50, 51) moved            a = id, b = value; for the
//                                                                    search knob 31 a signed step
//   3  control value reply                                          a = id, b = value
//   4  global channel reply                                         a = channel (0-based)
//   5  octave reply                                                 a = signed octave shift
//   6  indicator reply                                              a = id, b = state
//   7  the search ended without a keyboard
//   8  modulation wheel (control 40)                                a = 0x40, b = value
//   9  pitch wheel                                                  a = 0x41, b = 0-16383
//  10  sustain pedal (control 50), 11 expression pedal (control 51) a = id, b = value
//  12  knob mode reply                                              a = 1 relative, 0 absolute
//  13  channel pressure after a trigger note                        a = code 128-130, b = value
//
// Called on the thread that raised the event: a MIDI input thread or the message thread.
// Listeners that touch the user interface hand the work on to the message thread.

#include <cstdint>

class TcxManagerListener
{
public:
    // The extra argument carries nothing today; the manager always passes noExtra.
    static constexpr int32_t noExtra = 0;

    virtual ~TcxManagerListener() = default;
    virtual void tcxManagerEvent(int32_t event, int32_t a, int32_t b, int32_t extra) = 0;
};

namespace TcxEvent
{
inline constexpr int32_t connected = 0;
inline constexpr int32_t assignmentsReceived = 1;
inline constexpr int32_t controlMoved = 2;
inline constexpr int32_t controlValue = 3;
inline constexpr int32_t globalChannel = 4;
inline constexpr int32_t octave = 5;
inline constexpr int32_t indicator = 6;
inline constexpr int32_t notFound = 7;
inline constexpr int32_t modulationWheel = 8;
inline constexpr int32_t pitchWheel = 9;
inline constexpr int32_t sustainPedal = 10;
inline constexpr int32_t expressionPedal = 11;
inline constexpr int32_t knobMode = 12;
inline constexpr int32_t pressure = 13;
} // namespace TcxEvent
