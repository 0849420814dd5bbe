#pragma once

// A computer's MIDI ports in software, for the keyboard manager. Outputs and inputs are
// listed by name; a SimulatedTactora may sit behind one output/input pair. Every message
// sent to an output is recorded; the keyboard's answers wait until the test passes them
// on, either to the manager's open input (deliverToInputs, optionally from a thread of its
// own, as a real MIDI input thread would) or by taking them (takeKeyboardOutgoing) to feed
// the player's MIDI path. Every opening and deletion of a port is logged with its thread.

#include "keyboard/TcxMidiPorts.h"
#include "keyboard/sim/SimulatedTactora.h"

#include <mutex>
#include <thread>
#include <vector>

class SimulatedMidiPorts : public TcxMidiPorts
{
public:
    SimulatedMidiPorts();
    ~SimulatedMidiPorts() override;

    void addOutput(const juce::String& name);
    void addInput(const juce::String& name);
    // Puts the keyboard behind the output and input of these names (added when missing).
    void attachKeyboard(SimulatedTactora& keyboard, const juce::String& outputName,
                        const juce::String& inputName);

    // Messages sent to the output of this name, oldest first.
    std::vector<juce::MidiMessage> sentTo(const juce::String& outputName) const;
    void clearSent();

    // Passes the keyboard's waiting messages to every open, started input of the
    // keyboard's input name; on a separate thread when onOwnThread is true. Messages with
    // no such input are dropped.
    void deliverToInputs(bool onOwnThread);
    std::vector<juce::MidiMessage> takeKeyboardOutgoing();

    // A message from any input, as its MIDI input thread would deliver it.
    void sendFromInput(const juce::String& inputName, const juce::MidiMessage& message,
                       bool onOwnThread);

    struct DeviceEvent
    {
        bool isOutput;
        bool opened; // false: deleted
        juce::String name;
        std::thread::id thread;
    };
    std::vector<DeviceEvent> deviceLog() const;
    int openInputCount() const;
    int openOutputCount() const;

    // TcxMidiPorts
    juce::StringArray getInputNames() override;
    juce::StringArray getOutputNames() override;
    std::unique_ptr<TcxMidiInput> openInput(int index, TcxMidiInputCallback* callback) override;
    std::unique_ptr<TcxMidiOutput> openOutput(int index) override;

private:
    class Input;
    class Output;
    friend class Input;
    friend class Output;

    void logDevice(bool isOutput, bool opened, const juce::String& name);
    void sent(const juce::String& outputName, const juce::MidiMessage& message);
    void deliver(const juce::String& inputName, const std::vector<juce::MidiMessage>& messages);
    void removeInput(Input* input);

    mutable std::recursive_mutex mutex;
    juce::StringArray inputNames, outputNames;
    std::vector<std::pair<juce::String, juce::MidiMessage>> sentMessages;
    std::vector<Input*> openInputs;
    int outputsOpen = 0;
    std::vector<DeviceEvent> devices;
    SimulatedTactora* keyboard = nullptr;
    juce::String keyboardOutputName, keyboardInputName;
};
