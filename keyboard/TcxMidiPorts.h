#pragma once

// The keyboard manager's view of the computer's MIDI ports. Production code uses
// JuceMidiPorts (JUCE's MidiInput and MidiOutput); tests plug in a simulated keyboard.
// Ports are listed and opened by index, as the manager's search walks them; the port
// objects are opened and deleted on the message thread only.

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

class TcxMidiInput
{
public:
    virtual ~TcxMidiInput() = default;
    virtual juce::String getName() const = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
};

class TcxMidiOutput
{
public:
    virtual ~TcxMidiOutput() = default;
    virtual juce::String getName() const = 0;
    // Sends at once, on the calling thread.
    virtual void sendMessageNow(const juce::MidiMessage& message) = 0;
};

class TcxMidiInputCallback
{
public:
    virtual ~TcxMidiInputCallback() = default;
    // Called on the port's MIDI input thread.
    virtual void handleIncomingMidiMessage(TcxMidiInput* source,
                                           const juce::MidiMessage& message) = 0;
};

class TcxMidiPorts
{
public:
    virtual ~TcxMidiPorts() = default;
    virtual juce::StringArray getInputNames() = 0;
    virtual juce::StringArray getOutputNames() = 0;
    // Null when the port cannot be opened.
    virtual std::unique_ptr<TcxMidiInput> openInput(int index, TcxMidiInputCallback* callback) = 0;
    virtual std::unique_ptr<TcxMidiOutput> openOutput(int index) = 0;
};
