/*
 * Keeps lists of named ports, records what is sent to outputs and hands messages to inputs, with
 * one recursive mutex guarding the lists and the device log. A message sent through an open output
 * reaches sent, which stores it and, on the keyboard's output, lets the keyboard react at once on
 * the sending thread. The replies stay queued in the keyboard until deliverToInputs takes them and
 * deliver runs the callbacks of the matching inputs. Port objects hold a reference to this object
 * and report their own deletion to it, so it must outlive them.
 */
#include "keyboard/sim/SimulatedMidiPorts.h"

#include <algorithm>
#include <atomic>

class SimulatedMidiPorts::Input final : public TcxMidiInput
{
public:
    Input(SimulatedMidiPorts& owner, const juce::String& portName, TcxMidiInputCallback* target)
        : ports(owner)
        , name(portName)
        , callback(target)
    {
    }

    // Takes the mutex inside removeInput, so a deletion waits for a callback that deliver is
    // running on another thread; messages delivered afterwards no longer find this input.
    ~Input() override { ports.removeInput(this); }

    juce::String getName() const override { return name; }
    void start() override { started = true; }
    void stop() override { started = false; }

    SimulatedMidiPorts& ports;
    const juce::String name;
    TcxMidiInputCallback* callback;
    // Atomic because start and stop change it without the mutex while deliver may be reading it on
    // another thread.
    std::atomic<bool> started{false};
};

class SimulatedMidiPorts::Output final : public TcxMidiOutput
{
public:
    Output(SimulatedMidiPorts& owner, const juce::String& portName)
        : ports(owner)
        , name(portName)
    {
    }

    // Balances the increment in openOutput. The name can still be logged because members are
    // destroyed only after this body has run.
    ~Output() override
    {
        std::lock_guard<std::recursive_mutex> lock(ports.mutex);
        --ports.outputsOpen;
        ports.logDevice(true, false, name);
    }

    juce::String getName() const override { return name; }
    void sendMessageNow(const juce::MidiMessage& message) override { ports.sent(name, message); }

    SimulatedMidiPorts& ports;
    const juce::String name;
};

SimulatedMidiPorts::SimulatedMidiPorts() = default;
SimulatedMidiPorts::~SimulatedMidiPorts() = default;

void SimulatedMidiPorts::addOutput(const juce::String& name)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    outputNames.add(name);
}

void SimulatedMidiPorts::addInput(const juce::String& name)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    inputNames.add(name);
}

// Only a pointer to the keyboard is kept, so the keyboard must stay alive while messages are sent
// or taken. A second call replaces the keyboard and both names, but the earlier names stay listed
// as ports.
void SimulatedMidiPorts::attachKeyboard(SimulatedTactora& newKeyboard,
                                        const juce::String& outputName,
                                        const juce::String& inputName)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    keyboard = &newKeyboard;
    keyboardOutputName = outputName;
    keyboardInputName = inputName;
    if (!outputNames.contains(outputName))
        outputNames.add(outputName);
    if (!inputNames.contains(inputName))
        inputNames.add(inputName);
}

std::vector<juce::MidiMessage> SimulatedMidiPorts::sentTo(const juce::String& outputName) const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    std::vector<juce::MidiMessage> result;
    for (const auto& [name, message] : sentMessages)
        if (name == outputName)
            result.push_back(message);
    return result;
}

void SimulatedMidiPorts::clearSent()
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    sentMessages.clear();
}

// Runs on the sender's thread. The mutex has to be recursive: an input callback runs while deliver
// holds it, and when that callback sends a message the same thread locks it again here.
void SimulatedMidiPorts::sent(const juce::String& outputName, const juce::MidiMessage& message)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    sentMessages.emplace_back(outputName, message);
    if (keyboard != nullptr && outputName == keyboardOutputName)
        keyboard->receive(message);
}

void SimulatedMidiPorts::deliver(const juce::String& inputName,
                                 const std::vector<juce::MidiMessage>& messages)
{
    // The lock is held through the callbacks, so that an input cannot be deleted while its
    // callback runs (as a real MIDI input's stop waits for its callback).
    for (const auto& message : messages)
    {
        // Locked anew for each message, so another thread can stop or delete an input between two
        // messages; that input then misses the rest of the batch.
        std::lock_guard<std::recursive_mutex> lock(mutex);
        // Walks a copy, because a callback may open another input and so change openInputs during
        // the loop. The new input takes part from the next message on.
        for (auto* input : std::vector<Input*>(openInputs))
            if (input->name == inputName && input->started.load())
                input->callback->handleIncomingMidiMessage(input, message);
    }
}

// Empties the keyboard's queue before delivering. A reply caused by one of these callbacks is
// therefore not part of this batch and waits for the next call.
void SimulatedMidiPorts::deliverToInputs(bool onOwnThread)
{
    const auto messages = takeKeyboardOutgoing();
    const juce::String name = keyboardInputName;
    // The join makes both branches finish delivery before returning; only the thread on which the
    // callbacks run differs.
    if (onOwnThread)
        std::thread([this, messages, name] { deliver(name, messages); }).join();
    else
        deliver(name, messages);
}

void SimulatedMidiPorts::sendFromInput(const juce::String& inputName,
                                       const juce::MidiMessage& message, bool onOwnThread)
{
    const std::vector<juce::MidiMessage> messages{message};
    if (onOwnThread)
        std::thread([this, messages, inputName] { deliver(inputName, messages); }).join();
    else
        deliver(inputName, messages);
}

std::vector<juce::MidiMessage> SimulatedMidiPorts::takeKeyboardOutgoing()
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (keyboard == nullptr)
        return {};
    return keyboard->takeOutgoing();
}

// Takes no lock itself, so the caller must hold the mutex. The thread stored is the one that opens
// or deletes the port.
void SimulatedMidiPorts::logDevice(bool isOutput, bool opened, const juce::String& name)
{
    devices.push_back({isOutput, opened, name, std::this_thread::get_id()});
}

std::vector<SimulatedMidiPorts::DeviceEvent> SimulatedMidiPorts::deviceLog() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return devices;
}

int SimulatedMidiPorts::openInputCount() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return static_cast<int>(openInputs.size());
}

int SimulatedMidiPorts::openOutputCount() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return outputsOpen;
}

// Called from the input's destructor, when its name still exists for the log entry.
void SimulatedMidiPorts::removeInput(Input* input)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    openInputs.erase(std::remove(openInputs.begin(), openInputs.end(), input), openInputs.end());
    logDevice(false, false, input->name);
}

juce::StringArray SimulatedMidiPorts::getInputNames()
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return inputNames;
}

juce::StringArray SimulatedMidiPorts::getOutputNames()
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return outputNames;
}

// With two names listed, indexes 0 and 1 open and 2 gives null without a log entry. The caller
// owns the input, while openInputs keeps a plain pointer that the destructor removes. The input
// receives nothing until start is called.
std::unique_ptr<TcxMidiInput> SimulatedMidiPorts::openInput(int index,
                                                            TcxMidiInputCallback* callback)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (index < 0 || index >= inputNames.size())
        return nullptr;
    auto input = std::make_unique<Input>(*this, inputNames[index], callback);
    openInputs.push_back(input.get());
    logDevice(false, true, inputNames[index]);
    return input;
}

std::unique_ptr<TcxMidiOutput> SimulatedMidiPorts::openOutput(int index)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (index < 0 || index >= outputNames.size())
        return nullptr;
    ++outputsOpen;
    logDevice(true, true, outputNames[index]);
    return std::make_unique<Output>(*this, outputNames[index]);
}
