#pragma once

// What the standalone shell may ask of its filter beyond AudioFilterBase. A
// filter that has nothing to say leaves this out; the shell finds it by
// dynamic_cast. Message thread.

class StandaloneFilterHooks
{
public:
    virtual ~StandaloneFilterHooks() = default;

    // At start-up, just before the shell attaches the filter to the audio device and
    // before it makes the filter's editor, which comes while blocks already run (as a
    // plug-in host opens the editor of a plug-in that plays): the filter completes here
    // what must be done before its first preparation and block (the player runs its
    // one-time initialisation).
    virtual void initialiseBeforeAudio() = 0;

    // The other two come from the main window's "File" menu.
    // The audio preferences dialog has just closed: MIDI ports may have come or
    // gone, so the filter should look for its controller keyboard again (the
    // player asks its MIDI manager to start a keyboard search).
    virtual void requestKeyboardSearch() = 0;

    // "Options..." was chosen: the filter shows or hides the options page of its
    // active editor when that editor has one.
    virtual void toggleOptionsPage() = 0;
};
