#pragma once

// The face the player filter sees of its editor. The filter reaches it through its active
// editor (a dynamic cast); with no editor, or one that does not offer it, the player skips
// every editor call.

#include <cstdint>

class IVelmoraEditor
{
public:
    // A player parameter's new value (indexes 0 to 41); 200000 + p shows a keyboard
    // control's position beside performance parameter p. Any thread: off the message
    // thread the editor posts the change to itself.
    virtual void parameterChanged(int32_t index, float value) = 0;
    virtual void toggleOptionsPage(int32_t ignored) = 0;
    // Moves the preset browser's filter highlight by +1 or -1, wrapping around.
    virtual void browseFilter(int32_t step) = 0;
    virtual void activateFilter() = 0;

protected:
    ~IVelmoraEditor() = default;
};
