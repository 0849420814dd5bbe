#pragma once

// The editor side of vsthost on an X11 display: opens the plug-in's editor in a window of
// its own as a Linux VST 2 host does (opcode 13 for the size, a top-level X11 window of that
// size, its id to opcode 14, opcode 19 every 20 ms, opcode 15 to close), answers or refuses
// "sizeWindow", and reports what it saw on the standard output, one "key: value" line per
// finding, for people and for tests.
//
// Threads: everything runs on the caller's thread except the plug-in's host calls (host
// idle, size window), which arrive on the plug-in's own threads and only record.

#include "tools/vsthost/VstPluginHost.h"

struct VstEditorOptions
{
    double seconds = 2.0;  // how long the editor stays open, idle calls every 20 ms
    juce::File screenshot; // when set: a PNG of the host's window at the end of that time
    int windowExtra = 0;   // the host's window is this much wider than the editor
    bool clickAt = false;  // a synthetic click (XTest) at clickX, clickY of the host's window
    int clickX = 0;        // halfway through the open time, the button held for 300 ms
    int clickY = 0;
    int stretchWidth = 0;      // when set: halfway through the open time the host resizes the
    int stretchHeight = 0;     // editor's own window to stretchWidth x stretchHeight
    int opens = 1;             // opcode 14 this many times in a row
    int cycles = 0;            // then this many more open and close rounds, windows counted
    bool destroyFirst = false; // destroy the host's window before opcode 15
};

// Starts the effect (the initialisation shows its splash meanwhile), runs the editor as the
// options say, stops the effect. The exit status: 0 when the editor opened and closed as
// asked, 1 otherwise (no display, no editor).
int runEditorMode(VstPluginHost& host, const VstEditorOptions& options);
