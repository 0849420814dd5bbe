#pragma once

// A Tactora keyboard in software behind one MIDI output and one MIDI input, both named
// "Wavorium Tactora", that answers by itself: every message sent to the output wakes a
// thread of the ports' own, which passes the keyboard's replies to the open inputs as a
// real MIDI input thread would. Lets the control program run (tests, demonstrations)
// without the hardware.
//
// Threads: the ports are listed and opened on the message thread; replies arrive on the
// delivery thread; the object outlives every manager that uses it.

#include "keyboard/TcxMidiPorts.h"
#include "keyboard/sim/SimulatedMidiPorts.h"
#include "keyboard/sim/SimulatedTactora.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

class SimulatedTactoraPorts : public TcxMidiPorts
{
public:
    // The environment variable that asks the control program for the simulated keyboard.
    static constexpr const char* environmentVariable = "VELMORA_SIMULATED_TACTORA";

    struct Identity
    {
        int member;
        int revision;
    };
    // "member:revision" with member 1 to 3 and revision 0 to 127 (for example "1:3");
    // nothing for any other text.
    static std::optional<Identity> parseIdentity(const juce::String& text);

    // The simulated ports the environment variable asks for, or null when it is unset or
    // malformed (a malformed value is reported on the standard error).
    static std::unique_ptr<SimulatedTactoraPorts> fromEnvironment();

    explicit SimulatedTactoraPorts(Identity identity);
    ~SimulatedTactoraPorts() override;

    // The keyboard and the plain ports underneath, for tests; lock-free reads of the
    // keyboard's settings are safe only while no reply is under way.
    SimulatedTactora& keyboard() noexcept { return tactora; }
    SimulatedMidiPorts& plainPorts() noexcept { return ports; }

    // TcxMidiPorts
    juce::StringArray getInputNames() override;
    juce::StringArray getOutputNames() override;
    std::unique_ptr<TcxMidiInput> openInput(int index, TcxMidiInputCallback* callback) override;
    std::unique_ptr<TcxMidiOutput> openOutput(int index) override;

private:
    class WakingOutput;
    class DeliveryThread;

    SimulatedTactora tactora;
    SimulatedMidiPorts ports;
    std::unique_ptr<DeliveryThread> delivery;
};
