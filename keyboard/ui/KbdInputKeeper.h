#pragma once

// The settings page's view of the MIDI ports: the computer's ports (or a simulated
// keyboard) as they are, except that the keyboard's input survives the end of the search.
// The keyboard manager closes every search input one step after the connection, the
// keyboard's too, so replies that come later would be lost. Once the page names the
// keyboard's input (keepInput), the manager's closing of that input leaves the device
// open and hands its messages to the page's receiver instead; the device is the same, so
// no message is lost in the hand-over and none arrives twice. When the search closed the
// input before the page named it, keepInput opens it again by its name.
//
// Threads: opening, closing and keepInput on the message thread; the receiver and the
// manager's callback on the input's MIDI thread, one at a time, never while the hand-over
// runs.

#include "keyboard/TcxMidiPorts.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <vector>

class KbdInputKeeper : public TcxMidiPorts
{
public:
    using Receiver = std::function<void(TcxMidiInput* source, const juce::MidiMessage& message)>;

    // ports not owned and outliving the keeper; receiver called for every message of the
    // kept input.
    KbdInputKeeper(TcxMidiPorts& ports, Receiver receiver);
    ~KbdInputKeeper() override;

    // Message thread: keep the input of this name open after its search user closes it.
    void keepInput(const juce::String& name);
    bool hasKeptInput() const;
    // Message thread: closes the kept input (nothing reaches the receiver afterwards).
    void closeKeptInput();
    // Message thread: closes the kept input and silences every lent one; once it returns,
    // no message reaches the receiver or any borrower (a running callback is waited for).
    void silenceAll();

    // TcxMidiPorts
    juce::StringArray getInputNames() override;
    juce::StringArray getOutputNames() override;
    std::unique_ptr<TcxMidiInput> openInput(int index, TcxMidiInputCallback* callback) override;
    std::unique_ptr<TcxMidiOutput> openOutput(int index) override;

private:
    class Route;
    class LentInput;

    void release(Route* route);

    TcxMidiPorts& ports;
    Receiver receiver;
    juce::String keptName;
    // Routes of the inputs lent to the manager and the kept one; message thread.
    std::vector<std::shared_ptr<Route>> routes;
    std::shared_ptr<Route> kept;
};
