#pragma once

// The computer's real MIDI ports, through JUCE. A port opened "by index" is opened by the
// identifier at that index of getAvailableDevices().

#include "keyboard/TcxMidiPorts.h"

class JuceMidiPorts : public TcxMidiPorts
{
public:
    juce::StringArray getInputNames() override;
    juce::StringArray getOutputNames() override;
    std::unique_ptr<TcxMidiInput> openInput(int index, TcxMidiInputCallback* callback) override;
    std::unique_ptr<TcxMidiOutput> openOutput(int index) override;

    // One instance serves every manager of the process.
    static JuceMidiPorts& shared();
};
