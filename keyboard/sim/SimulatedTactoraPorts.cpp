/*
 * Joins a simulated keyboard, its plain ports and a delivery thread into ports that answer without
 * a test passing messages on. Sending through an output from openOutput first lets the keyboard
 * queue its replies, then wakes the thread, which runs the callbacks of the open inputs. Opened
 * ports refer to members of this object and must be deleted before it.
 */
#include "keyboard/sim/SimulatedTactoraPorts.h"

#include "keyboard/TcxPortNames.h"

#include <cstdio>
#include <cstdlib>

class SimulatedTactoraPorts::DeliveryThread final : public juce::Thread
{
public:
    explicit DeliveryThread(SimulatedMidiPorts& owner)
        : juce::Thread("Simulated Tactora MIDI input")
        , ports(owner)
    {
        // Started in the body, when ports and wake are already constructed, because run uses both
        // at once.
        startThread();
    }

    ~DeliveryThread() override
    {
        // The flag is set before the signal, so the thread finds it set when it wakes and leaves
        // the loop instead of waiting again.
        signalThreadShouldExit();
        wake.signal();
        stopThread(2000);
    }

    // Any thread: there is something to pass on.
    void trigger() { wake.signal(); }

private:
    void run() override
    {
        while (!threadShouldExit())
        {
            // Several signals before the thread wakes may count as one. Nothing is lost by that,
            // since each turn takes the keyboard's whole queue.
            wake.wait(-1);
            if (threadShouldExit())
                break;
            // Replies that a delivered message causes are passed on in the next turn.
            ports.deliverToInputs(false);
        }
    }

    SimulatedMidiPorts& ports;
    juce::WaitableEvent wake;
};

class SimulatedTactoraPorts::WakingOutput final : public TcxMidiOutput
{
public:
    WakingOutput(std::unique_ptr<TcxMidiOutput> plain, DeliveryThread& thread)
        : output(std::move(plain))
        , delivery(thread)
    {
    }

    juce::String getName() const override { return output->getName(); }
    void sendMessageNow(const juce::MidiMessage& message) override
    {
        // This order matters: the replies are queued before the thread wakes. The other way round,
        // it could find an empty queue and leave them waiting until the next send.
        output->sendMessageNow(message);
        delivery.trigger();
    }

private:
    std::unique_ptr<TcxMidiOutput> output;
    DeliveryThread& delivery;
};

std::optional<SimulatedTactoraPorts::Identity>
SimulatedTactoraPorts::parseIdentity(const juce::String& text)
{
    const auto trimmed = text.trim();
    if (!trimmed.containsChar(':'))
        return std::nullopt;
    const auto memberText = trimmed.upToFirstOccurrenceOf(":", false, false);
    const auto revisionText = trimmed.fromFirstOccurrenceOf(":", false, false);
    // Digits only rules out signs and a second colon, so "1:2:3" fails on "2:3"; three digits at
    // most keep the number within an int.
    const auto isNumber = [](const juce::String& s)
    { return s.isNotEmpty() && s.length() <= 3 && s.containsOnly("0123456789"); };
    if (!isNumber(memberText) || !isNumber(revisionText))
        return std::nullopt;
    const Identity identity{memberText.getIntValue(), revisionText.getIntValue()};
    // "3:127" passes, while "4:0" and "1:128" give nothing.
    if (identity.member < 1 || identity.member > 3 || identity.revision > 127)
        return std::nullopt;
    return identity;
}

std::unique_ptr<SimulatedTactoraPorts> SimulatedTactoraPorts::fromEnvironment()
{
    const char* value = std::getenv(environmentVariable);
    if (value == nullptr || *value == 0)
        return nullptr;
    const auto identity = parseIdentity(juce::String::fromUTF8(value));
    if (!identity)
    {
        std::fprintf(stderr,
                     "%s=\"%s\" is not member:revision (for example 1:3); using the "
                     "computer's MIDI ports\n",
                     environmentVariable, value);
        return nullptr;
    }
    return std::make_unique<SimulatedTactoraPorts>(*identity);
}

SimulatedTactoraPorts::SimulatedTactoraPorts(Identity identity)
    : tactora(identity.member, identity.revision)
{
    // The keyboard is attached before the thread starts, so the first turn already finds it.
    ports.attachKeyboard(tactora, TcxPortNames::firstModel, TcxPortNames::firstModel);
    delivery = std::make_unique<DeliveryThread>(ports);
}

SimulatedTactoraPorts::~SimulatedTactoraPorts()
{
    // Ends the thread while the ports and the keyboard it works on still exist.
    delivery.reset();
}

juce::StringArray SimulatedTactoraPorts::getInputNames()
{
    return ports.getInputNames();
}

juce::StringArray SimulatedTactoraPorts::getOutputNames()
{
    return ports.getOutputNames();
}

std::unique_ptr<TcxMidiInput> SimulatedTactoraPorts::openInput(int index,
                                                               TcxMidiInputCallback* callback)
{
    return ports.openInput(index, callback);
}

std::unique_ptr<TcxMidiOutput> SimulatedTactoraPorts::openOutput(int index)
{
    auto output = ports.openOutput(index);
    if (output == nullptr)
        return nullptr;
    // The wrapper owns the plain output, so deleting it also logs the deletion and lowers the
    // count in the plain ports.
    return std::make_unique<WakingOutput>(std::move(output), *delivery);
}
