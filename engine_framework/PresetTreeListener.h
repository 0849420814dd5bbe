#pragma once

// Told when an engine's bank tree changes, so that the engine can find its current preset
// again by name. The trees of this system keep their listeners for their owners and never
// call them; the face exists for every engine plug-in class all the same.
//
// Threads: the message thread, where trees change.

class PresetTreeListener
{
public:
    virtual ~PresetTreeListener() = default;

    virtual void presetTreeReloaded() = 0;
    virtual void presetTreeBankChanged() = 0;
    virtual void presetTreePresetChanged() = 0;
};
