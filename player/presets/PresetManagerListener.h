#pragma once

// Observer of the preset manager. Every notification is posted to the message loop and
// delivered on the message thread after the operation that caused it has returned, so a
// listener sees the manager's state at delivery time.
//
//   code  cause                                   a                 b               record
//   0     filter set or cleared                   0                 0               null
//   1     attribute set or removed                0                 key index       the record
//   1     favourites read                         0                 0               null
//   2     sort changed                            column            direction (±1)  null
//   3     current preset changed                  0                 0               current
//   4     preset added (when asked to notify)     0                 0               null
//   5     preset removed (when asked to notify)   0                 0               null
//   7     current user preset stored again        its list position 0               the record
//   8     preset bank imported                    0                 0               null
//
// A record pointer that the manager no longer holds when the notification is delivered
// is passed as null.

class CVPreset;

class PresetManagerListener
{
public:
    virtual void presetManagerChanged(int code, int a, int b, CVPreset* preset) = 0;

    virtual ~PresetManagerListener() = default;
};
