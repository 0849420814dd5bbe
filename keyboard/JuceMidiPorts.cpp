/*
 * Adapts JUCE's MIDI devices to the TcxMidiInput and TcxMidiOutput interfaces. Callers pick a
 * position from the name lists and pass it to the open functions, which list the devices again and
 * return an owning wrapper, or null on failure. An opened input delivers nothing until start() is
 * called; after that, messages go from JUCE's thread through the wrapper to the caller's callback.
 */
#include "keyboard/JuceMidiPorts.h"

#include <juce_audio_devices/juce_audio_devices.h>

namespace
{
juce::StringArray namesOf(const juce::Array<juce::MidiDeviceInfo>& devices)
{
    juce::StringArray names;
    for (const auto& device : devices)
        names.add(device.name);
    return names;
}

class JuceInput final : public TcxMidiInput, private juce::MidiInputCallback
{
public:
    JuceInput(const juce::MidiDeviceInfo& info, TcxMidiInputCallback* target)
        : callback(target)
        , input(juce::MidiInput::openDevice(info.identifier, this))
    {
    }

    ~JuceInput() override
    {
        // Stop before the callback target goes away with this object.
        if (input != nullptr)
            input->stop();
        input.reset();
    }

    bool isOpen() const noexcept { return input != nullptr; }

    juce::String getName() const override { return input != nullptr ? input->getName() : ""; }
    void start() override
    {
        if (input != nullptr)
            input->start();
    }
    void stop() override
    {
        if (input != nullptr)
            input->stop();
    }

private:
    // JUCE's MIDI input thread.
    void handleIncomingMidiMessage(juce::MidiInput*, const juce::MidiMessage& message) override
    {
        // Passes this wrapper, not JUCE's device, so the target can tell inputs apart by their
        // TcxMidiInput pointer.
        if (callback != nullptr)
            callback->handleIncomingMidiMessage(this, message);
    }

    // Not owned, so it must outlive this object. Declared before input so that it is set before
    // openDevice() receives this.
    TcxMidiInputCallback* callback;
    std::unique_ptr<juce::MidiInput> input;
};

class JuceOutput final : public TcxMidiOutput
{
public:
    // The device must not be null, since the methods dereference it unchecked; openOutput()
    // ensures this.
    explicit JuceOutput(std::unique_ptr<juce::MidiOutput> device)
        : output(std::move(device))
    {
    }

    juce::String getName() const override { return output->getName(); }
    void sendMessageNow(const juce::MidiMessage& message) override
    {
        output->sendMessageNow(message);
    }

private:
    std::unique_ptr<juce::MidiOutput> output;
};
} // namespace

juce::StringArray JuceMidiPorts::getInputNames()
{
    return namesOf(juce::MidiInput::getAvailableDevices());
}

juce::StringArray JuceMidiPorts::getOutputNames()
{
    return namesOf(juce::MidiOutput::getAvailableDevices());
}

std::unique_ptr<TcxMidiInput> JuceMidiPorts::openInput(int index, TcxMidiInputCallback* callback)
{
    const auto devices = juce::MidiInput::getAvailableDevices();
    // The index counts within the list just fetched: with two devices, 0 and 1 pass, while -1 and
    // 2 give null.
    if (index < 0 || index >= devices.size())
        return nullptr;
    auto input = std::make_unique<JuceInput>(devices.getReference(index), callback);
    // The constructor cannot return a failure, so a device that did not open shows up here.
    if (!input->isOpen())
        return nullptr;
    return input;
}

std::unique_ptr<TcxMidiOutput> JuceMidiPorts::openOutput(int index)
{
    const auto devices = juce::MidiOutput::getAvailableDevices();
    if (index < 0 || index >= devices.size())
        return nullptr;
    auto device = juce::MidiOutput::openDevice(devices.getReference(index).identifier);
    if (device == nullptr)
        return nullptr;
    return std::make_unique<JuceOutput>(std::move(device));
}

JuceMidiPorts& JuceMidiPorts::shared()
{
    // Built on the first call, then shared by later callers.
    static JuceMidiPorts ports;
    return ports;
}
