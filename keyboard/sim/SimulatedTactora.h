#pragma once

// A Tactora keyboard that exists only in software: it answers the universal identity
// request and the requests of every group of the maker's frame, takes the settings sent
// to it, and turns a moved control into the controller message of its assignment.
// Replies are queued; SimulatedMidiPorts passes them on to whoever listens.

#include <juce_audio_basics/juce_audio_basics.h>

#include <map>
#include <vector>

class SimulatedTactora
{
public:
    // member 1, 2 or 3 (the identity reply's family member), revision its first
    // software-revision byte.
    explicit SimulatedTactora(int member = 1, int revision = 1);

    // Whether the keyboard answers the identity request (a keyboard known only by its
    // port name does not).
    bool answersIdentity = true;

    // Its settings, readable and writable by tests.
    std::map<int, int> assignments;   // control id -> controller number
    std::map<int, int> controlValues; // control id -> 0-127
    std::map<int, int> indicators;    // indicator id -> state
    int octave = 0;                   // signed
    int globalChannel = 0;            // 0-based
    bool relativeKnobs = false;

    // Everything the keyboard received, in order.
    std::vector<juce::MidiMessage> received;

    // The keyboard's reaction to one message from the computer.
    void receive(const juce::MidiMessage& message);

    // The controller message the keyboard sends when the control moves (nothing when the
    // control has no controller). The value is stored as the control's position too.
    void moveControl(int id, int value);

    // Replies and control messages not yet passed on, oldest first.
    std::vector<juce::MidiMessage> takeOutgoing();
    bool hasOutgoing() const { return !outgoing.empty(); }

    juce::MidiMessage identityReply() const;

    int member, revision;

private:
    void reply(std::initializer_list<int> bytesAfterHeader);
    void replyAssignments();

    std::vector<juce::MidiMessage> outgoing;
};
