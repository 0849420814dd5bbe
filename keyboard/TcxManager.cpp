/*
 * Probes the MIDI outputs in turn with an identity request, records a connection when one is
 * answered, and turns the keyboard's later messages into listener events. startKeyboardSearch
 * sends the first probe and timerCallback moves on; a reply reaches recordConnection, and
 * completePendingConnection opens the output on the message thread. connectionLock guards the
 * names and pending flags, outputLock the keyboard output, stateLock the two control maps.
 * stateLock may be held when one of the others is taken, so the reverse order could deadlock.
 */
#include "keyboard/TcxManager.h"

#include "keyboard/JuceMidiPorts.h"
#include "keyboard/StandaloneFlag.h"
#include "keyboard/TcxPortNames.h"

#include <algorithm>

namespace
{
struct DefaultAssignment
{
    int id;
    int cc;
};

// The reset controller of every control, plus the pitch wheel with controller 0 (skipped
// when applied, so a reset yields the 38 assignable ids).
constexpr DefaultAssignment defaultAssignments[] = {
    {0x01, 74},  {0x02, 71},  {0x03, 76},  {0x04, 77},  {0x05, 18},  {0x06, 19},  {0x07, 16},
    {0x08, 17},  {0x09, 93},  {0x0A, 91},  {0x0B, 73},  {0x0C, 75},  {0x0D, 79},  {0x0E, 72},
    {0x12, 22},  {0x13, 23},  {0x14, 24},  {0x15, 25},  {0x16, 26},  {0x17, 27},  {0x18, 28},
    {0x19, 29},  {0x20, 20},  {0x21, 21},  {0x22, 104}, {0x23, 105}, {0x24, 106}, {0x25, 107},
    {0x26, 108}, {0x27, 109}, {0x28, 110}, {0x29, 111}, {0x30, 7},   {0x31, 112}, {0x32, 113},
    {0x40, 1},   {0x41, 0},   {0x50, 64},  {0x51, 11},
};

constexpr int searchKnobId = 0x31;
constexpr int modulationWheelId = 0x40;
constexpr int pitchWheelId = 0x41;
constexpr int sustainPedalId = 0x50;
constexpr int expressionPedalId = 0x51;
constexpr int lastEnvelopeSliderId = 0x0E;
constexpr int lastValueControlId = 0x0A;
constexpr int levelId = 0x30;

uint32_t juceMillisecondCounter()
{
    return juce::Time::getMillisecondCounter();
}
} // namespace

TcxManager::TcxManager()
    : TcxManager(nullptr)
{
}

TcxManager::TcxManager(TcxMidiPorts* portLayer)
    : ports(portLayer != nullptr ? *portLayer : JuceMidiPorts::shared())
    , millisecondCounter(&juceMillisecondCounter)
{
}

TcxManager::~TcxManager()
{
    stopTimer();
    cancelPendingUpdate();
    probeOutput.reset();
    {
        const juce::ScopedLock sl(outputLock);
        keyboardOutput.reset();
    }
    // Needed explicitly: searchInputs is declared before the locks, so left to member destruction
    // the inputs would go after the locks that their callbacks take.
    closeSearchInputs();
}

// Null brings back the JUCE counter, so now() can call the pointer unchecked. Change it between
// searches: lastStep is compared with later readings of the same clock.
void TcxManager::setMillisecondCounter(MillisecondCounter counter) noexcept
{
    millisecondCounter = counter != nullptr ? counter : &juceMillisecondCounter;
}

uint32_t TcxManager::now() const noexcept
{
    return millisecondCounter();
}

void TcxManager::addListener(TcxManagerListener* listener)
{
    listeners.push_back(listener);
}

void TcxManager::removeListener(TcxManagerListener* listener)
{
    const auto it = std::find(listeners.begin(), listeners.end(), listener);
    if (it != listeners.end())
        listeners.erase(it);
}

void TcxManager::notifyListeners(int32_t event, int32_t a, int32_t b)
{
    // The vector is walked in place, so a listener must not add or remove listeners from inside
    // its callback.
    for (auto* listener : listeners)
        listener->tcxManagerEvent(event, a, b, TcxManagerListener::noExtra);
}

// ---- search ----------------------------------------------------------------------------

void TcxManager::startKeyboardSearch()
{
    if (isTimerRunning())
        return;

    if (Standalone::isStandalone())
    {
        closeSearchInputs();
        const int numInputs = ports.getInputNames().size();
        searchInputs.resize(static_cast<size_t>(numInputs));
        for (int i = 0; i < numInputs; ++i)
        {
            auto& input = searchInputs[static_cast<size_t>(i)];
            input = ports.openInput(i, this);
            if (input != nullptr)
                input->start();
        }
    }

    outputCount = ports.getOutputNames().size();
    connected.store(false);
    outputIndex.store(0);
    roundsLeft = searchRounds;

    if (outputCount > 0)
    {
        // The first probe goes out at once. Setting lastStep ahead by 500 ms gives it longer to be
        // answered: with a start at 1000, lastStep is 1500 and the first step runs once the
        // counter passes 1700.
        sendIdentityRequest(0);
        lastStep = now() + firstStepDelayMs;
        startTimer(searchTimerMs);
    }
}

void TcxManager::sendIdentityRequest(int index)
{
    // The old probe port is closed before the next is opened; assigning directly would hold both
    // open for a moment.
    probeOutput.reset();
    probeOutput = ports.openOutput(index);
    {
        // An identity reply does not say which output caused it, so the handlers take this name,
        // that of the latest probe. The lock is needed because they may read it on a MIDI thread.
        const juce::ScopedLock sl(connectionLock);
        probeOutputName =
            probeOutput != nullptr ? probeOutput->getName() : ports.getOutputNames()[index];
    }
    if (probeOutput != nullptr)
        probeOutput->sendMessageNow(TcxMidiMessage::identityRequest());
}

void TcxManager::timerCallback()
{
    // A tick already queued when the search ended must not end it twice.
    if (!isTimerRunning())
        return;

    const uint32_t current = now();
    // Signed, so that the first step waits for the delay added at the start.
    if (static_cast<int32_t>(current - lastStep) <= minStepIntervalMs)
        return;
    lastStep = current;

    // With two outputs the steps probe 1, then return to 0 and use up a round, so three rounds
    // make six probes, the first of them sent by startKeyboardSearch. Once connected, a step skips
    // both probing branches and ends the search.
    if (!connected.load())
    {
        const int next = outputIndex.load() + 1;
        outputIndex.store(next);
        if (next < outputCount)
        {
            sendIdentityRequest(next);
            return;
        }
    }

    --roundsLeft;
    if (!connected.load() && roundsLeft > 0)
    {
        outputIndex.store(0);
        sendIdentityRequest(0);
        return;
    }

    stopTimer();
    probeOutput.reset();
    closeSearchInputs();
    if (connected.load())
        return;

    if (!Standalone::isStandalone())
    {
        // Fallback for a silent keyboard: an exact port name counts as a connection, with model
        // code 256 and the same name for input and output. firstModel wins when both are present.
        const auto names = ports.getOutputNames();
        for (const char* wanted : {TcxPortNames::firstModel, TcxPortNames::secondModel})
        {
            if (names.contains(wanted))
            {
                recordConnection(portNameModelCode, wanted, wanted, false);
                return;
            }
        }
    }

    notifyListeners(TcxEvent::notFound, 0, 0);
}

void TcxManager::closeSearchInputs()
{
    for (auto& input : searchInputs)
        if (input != nullptr)
            input->stop();
    searchInputs.clear();
}

// ---- connection ------------------------------------------------------------------------

void TcxManager::recordConnection(int model, const juce::String& inputName,
                                  const juce::String& outputName, bool closeInputs)
{
    {
        // Recordings that arrive before the message thread acts merge into one: the last names
        // win, while a request to close the inputs is kept even if a later recording does not ask
        // for it.
        const juce::ScopedLock sl(connectionLock);
        keyboardInputName = inputName;
        keyboardOutputName = outputName;
        connectionPending = true;
        closeInputsPending = closeInputsPending || closeInputs;
    }
    // connected is set last, because handleIncomingMidiMessage, once it sees it, compares sources
    // with the stored input name.
    modelCode.store(model);
    connected.store(true);

    if (juce::MessageManager::existsAndIsCurrentThread())
        completePendingConnection();
    else
        triggerAsyncUpdate();
}

void TcxManager::handleAsyncUpdate()
{
    completePendingConnection();
}

void TcxManager::completePendingConnection()
{
    juce::String outputName;
    bool closeInputs = false;
    {
        // Taking and clearing the flag under one lock lets a queued update and a direct call
        // overlap: the later one finds nothing pending and returns.
        const juce::ScopedLock sl(connectionLock);
        if (!connectionPending)
            return;
        connectionPending = false;
        closeInputs = closeInputsPending;
        closeInputsPending = false;
        outputName = keyboardOutputName;
    }

    {
        const juce::ScopedLock sl(outputLock);
        // The index is looked up again by name, as positions in the list may have shifted since
        // the probe. If the name is gone, keyboardOutput stays null and send returns false.
        keyboardOutput.reset();
        const int index = ports.getOutputNames().indexOf(outputName);
        if (index >= 0)
            keyboardOutput = ports.openOutput(index);
    }

    if (closeInputs)
        closeSearchInputs();

    notifyListeners(TcxEvent::connected, 0, 0);
}

juce::String TcxManager::getKeyboardInputName() const
{
    const juce::ScopedLock sl(connectionLock);
    return keyboardInputName;
}

juce::String TcxManager::getKeyboardOutputName() const
{
    const juce::ScopedLock sl(connectionLock);
    return keyboardOutputName;
}

bool TcxManager::hasKeyboardOutput() const
{
    const juce::ScopedLock sl(outputLock);
    return keyboardOutput != nullptr;
}

// ---- incoming --------------------------------------------------------------------------

void TcxManager::handleIncomingMidiMessage(TcxMidiInput* source, const juce::MidiMessage& message)
{
    const juce::String sourceName = source != nullptr ? source->getName() : "unknown";

    if (connected.load())
    {
        if (sourceName == getKeyboardInputName())
            handleKeyboardMessage(message, source);
        return;
    }

    const TcxMidiMessage tcx(message);
    if (tcx.isIdentityReply())
    {
        juce::String outputName;
        {
            const juce::ScopedLock sl(connectionLock);
            outputName = probeOutputName;
        }
        recordConnection(tcx.getModelCode(), sourceName, outputName, false);
    }
}

void TcxManager::handleKeyboardMessage(const juce::MidiMessage& message, TcxMidiInput* source)
{
    // Held while the listeners run. CriticalSection is re-entrant, so a listener may call
    // getControlCc from its callback, but it must not wait for another thread that needs this
    // lock.
    const juce::ScopedLock sl(stateLock);

    if (message.isSysEx())
    {
        const TcxMidiMessage tcx(message);
        if (tcx.isMakerFrame())
        {
            handleMakerFrame(tcx);
        }
        else if (tcx.isIdentityReply())
        {
            juce::String outputName;
            {
                const juce::ScopedLock cl(connectionLock);
                outputName = probeOutputName;
            }
            recordConnection(tcx.getModelCode(), source != nullptr ? source->getName() : "unknown",
                             outputName, true);
        }
        return;
    }

    if (message.isController())
    {
        // Built on first use from the assignments held at that moment. With the default table,
        // controller 74 gives id 0x01; a controller without a control is dropped.
        if (controllerIndex.empty())
            rebuildControllerIndex();
        const auto found = controllerIndex.find(message.getControllerNumber());
        if (found == controllerIndex.end())
            return;
        const int id = found->second;
        const int value = message.getControllerValue();
        // The search knob sends a sign bit and a six-bit size, not two's complement: 0x03 becomes
        // 3 and 0x43 becomes -3. The other controls pass their value on as it came.
        if (id == modulationWheelId)
            notifyListeners(TcxEvent::modulationWheel, id, value);
        else if (id == sustainPedalId)
            notifyListeners(TcxEvent::sustainPedal, id, value);
        else if (id == expressionPedalId)
            notifyListeners(TcxEvent::expressionPedal, id, value);
        else if (id == searchKnobId)
            notifyListeners(TcxEvent::controlMoved, id,
                            (value & 0x40) != 0 ? -(value & 0x3F) : (value & 0x3F));
        else
            notifyListeners(TcxEvent::controlMoved, id, value);
        return;
    }

    if (message.isPitchWheel())
    {
        notifyListeners(TcxEvent::pitchWheel, pitchWheelId, message.getPitchWheelValue());
        return;
    }

    if (message.isNoteOn())
    {
        // These three notes choose the code reported with later channel pressure, which stays
        // until another of them is played. JUCE does not count a note-on with velocity 0.
        switch (message.getNoteNumber())
        {
        case 53:
            pressureCode.store(128);
            break;
        case 68:
            pressureCode.store(129);
            break;
        case 84:
            pressureCode.store(130);
            break;
        default:
            break;
        }
        return;
    }

    if (message.isChannelPressure())
    {
        // Still -1 until a trigger note has been heard, so earlier pressure is ignored.
        const int code = pressureCode.load();
        if (code > 0)
            notifyListeners(TcxEvent::pressure, code, message.getChannelPressureValue());
    }
}

void TcxManager::handleMakerFrame(const TcxMidiMessage& message)
{
    if (message.isAssignmentsReply())
    {
        // Pairs for the pitch wheel or an id outside the table are not stored, yet the event below
        // counts all pairs received. Seven data bytes hold no whole pair, so they raise no event.
        const auto pairs = message.getValuePairs();
        for (int i = 0; i + 1 < pairs.size(); i += 2)
            if (isKnownControl(pairs[i]))
                controlAssignments[pairs[i]] = pairs[i + 1];
        rebuildControllerIndex();
        const int numPairs = pairs.size() / 2;
        if (numPairs == 1)
            notifyListeners(TcxEvent::assignmentsReceived, pairs[0], pairs[1]);
        else if (numPairs > 1)
            notifyListeners(TcxEvent::assignmentsReceived, 0, 0);
    }
    else if (message.isControlValueReply())
    {
        // The reply test only ensures data byte 6, so the size is checked again here; getByte7
        // gives -1 when the byte is absent.
        const int value = message.getByte7();
        if (message.getDataSize() >= 8 && value >= 0 && value <= 0x7F)
            notifyListeners(TcxEvent::controlValue, message.getByte6(), value);
    }
    else if (message.isGlobalChannelReply())
    {
        globalChannel.store(message.getByte6());
        notifyListeners(TcxEvent::globalChannel, message.getByte6(), 0);
    }
    else if (message.isKnobModeReply())
    {
        relativeKnobs.store(message.getByte7() == 0x7F);
        notifyListeners(TcxEvent::knobMode, relativeKnobs.load() ? 1 : 0, 0);
    }
    else if (message.isGroup04Reply())
    {
        notifyListeners(TcxEvent::octave, TcxMidiMessage::signExtend7(message.getByte6()), 0);
    }
    else if (message.isIndicatorReply())
    {
        notifyListeners(TcxEvent::indicator, message.getByte6(), message.getByte7());
    }
}

void TcxManager::rebuildControllerIndex()
{
    // Cleared first so that controllers no longer assigned disappear. The map runs in rising id
    // order, so if 0x01 and 0x02 share controller 74, 0x02 gets it.
    controllerIndex.clear();
    for (const auto& [id, cc] : controlAssignments)
        controllerIndex[cc] = id;
}

// ---- requests and settings -------------------------------------------------------------

bool TcxManager::send(const juce::MidiMessage& message)
{
    // The lock spans the send so that completePendingConnection cannot delete the output in the
    // middle of it.
    const juce::ScopedLock sl(outputLock);
    if (keyboardOutput == nullptr)
        return false;
    keyboardOutput->sendMessageNow(message);
    return true;
}

bool TcxManager::requestControlAssignments()
{
    return send(TcxMidiMessage::controlAssignmentsRequest());
}

bool TcxManager::requestGlobalChannel()
{
    return send(TcxMidiMessage::globalChannelRequest());
}

bool TcxManager::requestKnobMode()
{
    return send(TcxMidiMessage::knobModeRequest());
}

bool TcxManager::requestGroup04()
{
    return send(TcxMidiMessage::group04Request());
}

bool TcxManager::sendIndicator(int id, int value)
{
    return send(TcxMidiMessage::indicatorSet(id, value));
}

bool TcxManager::requestControlValue(int id)
{
    if (id > lastEnvelopeSliderId && id != levelId)
        return false;
    return send(TcxMidiMessage::controlValueRequest(id));
}

bool TcxManager::sendControlValue(int id, int value)
{
    if (id > lastValueControlId && id != levelId)
        return false;
    return send(TcxMidiMessage::controlValueSet(id, value));
}

bool TcxManager::sendGroup04(int value)
{
    return send(TcxMidiMessage::group04Set(value));
}

void TcxManager::sendAllSettings()
{
    if (!hasKeyboardOutput())
        return;
    std::map<int, int> assignments;
    {
        // A copy is taken so that stateLock is free while the messages go out.
        const juce::ScopedLock sl(stateLock);
        assignments = controlAssignments;
    }
    for (const auto& [id, cc] : assignments)
        send(TcxMidiMessage::controlAssignmentSet(id, cc));
    send(TcxMidiMessage::globalChannelSet(globalChannel.load()));
    // A keyboard found by its port name has code 256, so it is not sent the knob mode.
    if (modelCode.load() >= 257)
        send(TcxMidiMessage::knobModeSet(relativeKnobs.load()));
}

void TcxManager::resetToDefaults()
{
    const juce::ScopedLock sl(stateLock);
    controlAssignments.clear();
    for (const auto& row : defaultAssignments)
        if (row.cc != 0)
            controlAssignments[row.id] = row.cc;
}

int TcxManager::getControlCc(int id) const
{
    const juce::ScopedLock sl(stateLock);
    const auto found = controlAssignments.find(id);
    return found != controlAssignments.end() ? found->second : -1;
}

void TcxManager::setControlCc(int id, int cc)
{
    const juce::ScopedLock sl(stateLock);
    controlAssignments[id] = cc;
}

bool TcxManager::isKnownControl(int id)
{
    // The pitch wheel is in the table but gives false because of its controller 0: 0x31 is known,
    // 0x41 and 0x0F are not.
    for (const auto& row : defaultAssignments)
        if (row.id == id)
            return row.cc != 0;
    return false;
}
