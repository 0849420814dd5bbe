#pragma once

// What the standalone shell may ask of its filter beyond AudioFilterBase. A
// filter that has nothing to say leaves this out; the shell finds it by
// dynamic_cast. Both calls come from the main window's "File" menu, on the
// message thread.

class StandaloneFilterHooks
{
public:
    virtual ~StandaloneFilterHooks() = default;

    // The audio preferences dialog has just closed: MIDI ports may have come or
    // gone, so the filter should look for its controller keyboard again (the
    // player asks its MIDI manager to start a keyboard search).
    virtual void requestKeyboardSearch() = 0;

    // "Options..." was chosen: the filter shows or hides the options page of its
    // active editor when that editor has one.
    virtual void toggleOptionsPage() = 0;
};
