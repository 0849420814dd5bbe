/*
 * Turns incoming MIDI into engine events, player parameter changes and listener calls, split
 * between the audio thread and the message thread. processMidi filters each block and fills
 * processedMidi; an ordinary mapped controller then comes back through applyControllerValue, while
 * actions leave as packed integers in eventRing. timerCallback empties that ring, calls the
 * listeners and sets the action parameters. Two counters and the selection gate keep controller
 * values behind an earlier preset request. Both threads share the assignment table through
 * atomics, and loadSettings and createSettingsText carry it from and to XML.
 */
#include "player/midi/CMidiManager.h"

#include "platform/CheckedXml.h"
#include "platform/DamagedFile.h"
#include "platform/Folders.h"
#include "platform/SafeFileWriter.h"
#include "player/IVelmoraInstrument.h"
#include "player/PlayerParameterNames.h"

#include <cstdio>
#include <optional>

namespace
{
// Rows must hold controllers 0 to 127 and parameters below numParameters: loadSettings indexes its
// arrays with both values unchecked.
struct DefaultAssignment
{
    int32_t controller;
    int32_t parameter;
};

// Applied in this order to every parameter the settings file does not assign, each only
// while its controller is free.
constexpr DefaultAssignment defaultAssignments[] = {
    {7, 0},    {74, 1},   {71, 2},   {76, 3},   {77, 4},   {18, 5},   {19, 6},
    {16, 7},   {17, 8},   {93, 9},   {91, 10},  {73, 11},  {75, 12},  {79, 13},
    {72, 14},  {20, 36},  {21, 35},  {22, 18},  {23, 19},  {24, 20},  {25, 21},
    {26, 22},  {27, 23},  {28, 24},  {29, 25},  {104, 27}, {105, 28}, {106, 29},
    {107, 30}, {108, 31}, {109, 32}, {110, 33}, {111, 34}, {112, 37}, {113, 38},
};

static_assert(PlayerParameterNames::count == CMidiManager::numParameters);

// A settings file is a few kilobytes; anything far larger is not one.
constexpr size_t maxSettingsFileBytes = 1 << 20;
// One element per controller assignment, one level below the root, each with three
// attributes.
constexpr CheckedXml::Limits settingsLimits{maxSettingsFileBytes, 8, 4096, 4096, 16};

uint32_t systemTicks()
{
    return juce::Time::getMillisecondCounter();
}

bool onMessageThread()
{
    return juce::MessageManager::existsAndIsCurrentThread();
}

// The attribute's integer when its text is one ("-12", " 7 "), nothing otherwise: a
// damaged or hostile file must not turn "abc" or "99999999999" into a number.
std::optional<int32_t> integerAttribute(const juce::XmlElement& element, const juce::String& name)
{
    for (int i = 0; i < element.getNumAttributes(); ++i)
    {
        if (!element.getAttributeName(i).equalsIgnoreCase(name))
            continue;
        const juce::String text = element.getAttributeValue(i).trim();
        const juce::String digits = text.startsWithChar('-') ? text.substring(1) : text;
        // At most six digits are accepted, so the value cannot overflow 32 bits: "-999999" passes,
        // "1234567" and "--5" do not.
        if (digits.isEmpty() || digits.length() > 6 || !digits.containsOnly("0123456789"))
            return std::nullopt;
        return static_cast<int32_t>(text.getIntValue());
    }
    return std::nullopt;
}
} // namespace

class CMidiManager::RecordMessage final : public juce::Message
{
public:
    RecordMessage(int32_t t, int32_t x, int32_t y)
        : type(t)
        , a(x)
        , b(y)
    {
    }
    const int32_t type, a, b;
};

CMidiManager::CMidiManager(TcxMidiPorts* keyboardPorts)
    : tickCounter(&systemTicks)
    , keyboardMapper(keyboardPorts)
{
    // Zero is a valid parameter index, so each entry needs an explicit noEntry before the first
    // lookup.
    for (auto& entry : assignments)
        entry.store(noEntry);
    lastControllerValues.fill(-1);
    // Room for a busy block, so that adding events rarely allocates on the audio thread.
    processedMidi.ensureSize(4096);
    startTimer(timerIntervalMs);
}

CMidiManager::~CMidiManager()
{
    // Stops callbacks before the rings and the mapper that timerCallback uses are destroyed.
    stopTimer();
}

void CMidiManager::setOwner(IVelmoraInstrument* newOwner)
{
    owner = newOwner;
    keyboardMapper.setPlayer(newOwner);
}

void CMidiManager::setSelectionGate(const SelectionGate* gate) noexcept
{
    selectionGate.store(gate);
}

void CMidiManager::setTickCounter(TickCounter counter) noexcept
{
    tickCounter = counter != nullptr ? counter : &systemTicks;
}

bool CMidiManager::isActionParameter(int32_t p) noexcept
{
    return (p >= 18 && p <= 25) || (p >= 27 && p <= 34) || p == 35 || p == 36 || p == 38;
}

int32_t CMidiManager::packRecord(int32_t type, int32_t a, int32_t b) noexcept
{
    // Masking keeps a negative argument inside its byte: (2, 37, -127) packs to the bytes 2, 37
    // and 129, and timerCallback turns 129 back into -127 through int8_t. Arguments read back that
    // way must therefore fit -128 to 127.
    return (type & 0xFF) | ((a & 0xFF) << 8) | ((b & 0xFF) << 16);
}

// ---- listeners, channel, learn ---------------------------------------------------------

void CMidiManager::addListener(IMidiManagerListener* listener)
{
    if (listener != nullptr)
        listeners.insert(listener);
}

// handleRecord walks this set while calling listeners, so a listener must not remove itself from
// inside a callback.
void CMidiManager::removeListener(IMidiManagerListener* listener)
{
    listeners.erase(listener);
}

void CMidiManager::setMidiChannel(int32_t channel)
{
    // 0 stands for all channels; out-of-range numbers are clamped, so 20 becomes 16 and -3 becomes
    // 0.
    midiChannel.store(juce::jlimit(0, 16, channel));
}

int32_t CMidiManager::getMidiChannel()
{
    return midiChannel.load();
}

// Arms learning: the next controller event that passes processMidi's channel filter, other than
// 123, takes this parameter and resets the target to -1.
void CMidiManager::startLearn(int32_t parameter)
{
    learnTarget.store(parameter);
}

void CMidiManager::cancelLearn()
{
    learnTarget.store(-1);
}

double CMidiManager::getClockTempo()
{
    return clockTempo.load();
}

void CMidiManager::startKeyboardSearch()
{
    keyboardMapper.getKeyboardManager().startKeyboardSearch();
}

// ---- assignment table ------------------------------------------------------------------

int32_t CMidiManager::lookUp(int32_t controller) const noexcept
{
    if (controller < lowestController || controller > highestController)
        return noEntry;
    return assignments[static_cast<size_t>(controller + 1)].load(std::memory_order_acquire);
}

void CMidiManager::assignController(int32_t controller, int32_t parameter)
{
    // Anything outside the table is refused rather than indexed.
    if (controller < lowestController || controller > highestController || parameter < 0 ||
        parameter >= numParameters)
        return;

    // Clearing the old entry first keeps a parameter on one controller. With parameter 1 on
    // controller 74 and parameter 0 on 7, assigning 7 to parameter 1 frees 74 and leaves parameter
    // 0 without a controller.
    removeAssignment(parameter);
    assignments[static_cast<size_t>(controller + 1)].store(parameter, std::memory_order_release);
    changed.store(true);
    postRecord(assignmentsChangedEvent, 0, 0);
}

void CMidiManager::removeAssignment(int32_t parameter)
{
    // Every entry of the parameter goes (there is at most one unless two threads raced).
    for (auto& entry : assignments)
    {
        // A failed exchange overwrites expected with the entry's actual value, so it is set afresh
        // for each entry. An entry that the other thread has just given to a different parameter
        // stays untouched.
        int32_t expected = parameter;
        if (entry.compare_exchange_strong(expected, noEntry))
            changed.store(true);
    }
}

int32_t CMidiManager::getAssignedController(int32_t parameter)
{
    return controllerOf(parameter);
}

int32_t CMidiManager::controllerOf(int32_t parameter) const
{
    for (size_t i = 0; i < assignments.size(); ++i)
        if (assignments[i].load() == parameter)
            return static_cast<int32_t>(i) - 1;
    return -1;
}

// ---- audio thread ----------------------------------------------------------------------

void CMidiManager::pushRecord(int32_t type, int32_t a, int32_t b) noexcept
{
    eventRing.push(packRecord(type, a, b));
}

// Counts only accepted records: a lost one would never be matched in orderedRecordsDone, and
// holdsValues would then stay true for good.
void CMidiManager::pushOrderedRecord(int32_t record) noexcept
{
    // A record the full ring refuses is lost like any other; it is not waited for.
    if (eventRing.push(record))
        ++orderedRecordsPushed;
}

// Chooses the road by the calling thread. Only actions are counted as ordered here, because values
// must not overtake them; the other types just inform listeners.
void CMidiManager::postRecord(int32_t type, int32_t a, int32_t b) noexcept
{
    if (onMessageThread())
        handleRecord(type, a, b);
    else if (type == parameterActionEvent)
        pushOrderedRecord(packRecord(type, a, b));
    else
        pushRecord(type, a, b);
}

void CMidiManager::setOwnerParameter(int32_t index, float value) noexcept
{
    if (owner != nullptr)
        owner->setParameterNotifyingHost(index, value);
}

bool CMidiManager::isSelectionGateClosed() const noexcept
{
    const auto* gate = selectionGate.load(std::memory_order_acquire);
    return gate != nullptr && gate->isSelectionPending();
}

bool CMidiManager::holdsValues() const noexcept
{
    // The count is read before the gate, and that order matters. timerCallback raises the count
    // only after the action has run, so equal counts mean the gate already shows a selection that
    // action requested. Read the other way round, the gate could look open just before the action
    // closes it, and the value would slip ahead.
    return orderedRecordsPushed != orderedRecordsDone.load(std::memory_order_acquire) ||
           isSelectionGateClosed();
}

// Sets a raw value scaled to the range 0 to 1, or queues it raw while earlier ordered records are
// still open. Controller value 127 gives 1.0; a pitch wheel at 8192 gives about 0.5.
void CMidiManager::deliverValue(int32_t parameter, int32_t raw, bool pitchWheel) noexcept
{
    // Whatever the thread: a host that renders on its message thread needs the order too.
    if (!holdsValues())
    {
        setOwnerParameter(parameter, static_cast<float>(raw) *
                                         (pitchWheel ? pitchWheelScale : controllerScale));
        return;
    }
    // A wheel position needs 14 bits, more than packRecord's byte, so it is packed by hand, with
    // the position starting at bit 16. The top two bits stay clear, so the record is never
    // negative.
    if (pitchWheel)
        pushOrderedRecord(heldPitchWheelEvent | ((parameter & 0xFF) << 8) | ((raw & 0x3FFF) << 16));
    else
        pushOrderedRecord(packRecord(heldValueEvent, parameter, raw));
}

void CMidiManager::processMidi(const juce::MidiBuffer& incoming) noexcept
{
    processedMidi.clear();
    bool passedOn = false;

    int32_t packed = 0;
    // On-screen notes enter at sample 0, ahead of the block's own events, and skip the channel
    // filter. passedOn stays false for them, so they raise no activity record.
    while (noteRing.pop(packed))
    {
        const uint8_t bytes[3] = {static_cast<uint8_t>(packed & 0xFF),
                                  static_cast<uint8_t>((packed >> 8) & 0xFF),
                                  static_cast<uint8_t>((packed >> 16) & 0xFF)};
        processedMidi.addEvent(bytes, 3, 0);
        const bool isOn = (bytes[0] & 0xF0) == 0x90 && bytes[2] > 0;
        pushRecord(noteEvent, bytes[1], isOn ? 1 : 0);
    }

    const int32_t channel = midiChannel.load();

    for (const auto metadata : incoming)
    {
        const uint8_t* data = metadata.data;
        const int size = metadata.numBytes;
        const int s = metadata.samplePosition;
        if (data == nullptr || size <= 0)
            continue;
        const uint8_t status = data[0];

        // Tested before the channel filter, so system-exclusive messages reach the keyboard
        // manager whatever channel is chosen; they never enter processedMidi.
        if (status == 0xF0)
        {
            sysexFifo.push(data, size);
            continue;
        }

        // Channel messages carry their channel, less one, in the low four bits: 0x92 is channel 3.
        // System messages get 0, so the filter lets them through only while the setting is 0.
        const int32_t messageChannel = status < 0xF0 ? (status & 0x0F) + 1 : 0;
        if (channel != 0 && channel != messageChannel)
            continue;

        const uint8_t kind = status & 0xF0;
        const int d1 = size > 1 ? data[1] : 0;
        const int d2 = size > 2 ? data[2] : 0;

        if (status == 0xF8)
        {
            countClock();
        }
        else if (status == 0xFA || status == 0xFB || status == 0xFC)
        {
            processedMidi.addEvent(data, size, s);
            passedOn = true;
        }
        else if (kind == 0x80 || kind == 0x90)
        {
            processedMidi.addEvent(data, size, s);
            passedOn = true;
            pushRecord(noteEvent, d1, (kind == 0x90 && d2 > 0) ? 1 : 0);
        }
        else if (kind == 0xB0 && d1 == 123)
        {
            // Controller 123 ends all notes: listeners get note -1, off. It is caught before the
            // general controller branch, so it can be neither learned nor mapped.
            processedMidi.addEvent(data, size, s);
            pushRecord(noteEvent, -1, 0);
        }
        else if (kind == 0xE0)
        {
            processedMidi.addEvent(data, size, s);
            passedOn = true;
            deliverValue(pitchWheelParameter, d1 | (d2 << 7), true);
        }
        else if (kind == 0xA0 || kind == 0xD0)
        {
            processedMidi.addEvent(data, size, s);
            passedOn = true;
        }
        else if (kind == 0xB0)
        {
            passedOn = true;
            if (d1 == 1)
            {
                processedMidi.addEvent(data, size, s);
                deliverValue(modWheelParameter, d2, false);
            }
            else if (d1 == 64 || d1 >= 120)
            {
                processedMidi.addEvent(data, size, s);
            }

            const int32_t target = learnTarget.load();
            if (target >= 0)
            {
                // Assigning before the mapping call below means that the event being learned
                // already acts on its new parameter.
                assignController(d1, target);
                pushRecord(controllerAssignedEvent, target, d1);
                learnTarget.store(-1);
            }
            applyControllerMapping(data, size, s);
        }
        // Everything else (program change, song position, active sensing...) is dropped.
    }

    // One record covers the whole block, so dense input does not fill the event ring with
    // activity.
    if (passedOn)
        pushRecord(midiActivityEvent, 0, 0);
}

// Remembers each controller's last value and reports a crossing of 64. After a last value of 0,
// the values 10, 100, 90 and 20 give -1, 127, -1 and 0.
int32_t CMidiManager::detectPress(int32_t controller, int32_t value, int32_t parameter) noexcept
{
    auto& last = lastControllerValues[static_cast<size_t>(controller & 0x7F)];
    int32_t result = -1;
    if (last == -1 || (last < 64 && value > 64))
        result = 127;
    else if (last > 64 && value < 64)
        result = 0;
    last = value;
    const bool selects = (parameter >= 18 && parameter <= 25) || parameter == 35 || parameter == 36;
    if (result > 0 && selects)
        ++selectionPresses;
    return result;
}

// Action and browse controllers are consumed here; ordinary ones go into processedMidi at their
// sample position and return through applyControllerValue during rendering, which sets the value.
void CMidiManager::applyControllerMapping(const uint8_t* data, int numBytes,
                                          int samplePosition) noexcept
{
    if (numBytes < 3)
        return;
    const int32_t c = data[1];
    const int32_t v = data[2];
    const int32_t p = lookUp(c);
    if (p == noEntry)
        return;

    if (isActionParameter(p))
    {
        const int32_t press = detectPress(c, v, p);
        if (press >= 0)
            pushOrderedRecord(packRecord(parameterActionEvent, p, press));
    }
    else if (p == filterBrowseParameter)
    {
        // Values 1 and 127 send 127, value 65 sends -127, and other values send nothing. No last
        // value is kept, so repeated equal values each count as a step.
        if (v == 1 || v == 127)
            pushOrderedRecord(packRecord(parameterActionEvent, p, 127));
        else if (v == 65)
            pushOrderedRecord(packRecord(parameterActionEvent, p, -127));
    }
    else
    {
        processedMidi.addEvent(data, numBytes, samplePosition);
    }
}

void CMidiManager::applyControllerValue(const juce::MidiMessage& controller) noexcept
{
    if (!controller.isController())
        return;
    const int32_t c = controller.getControllerNumber();
    const int32_t v = controller.getControllerValue();
    const int32_t p = lookUp(c);
    if (p == noEntry)
        return;

    // Button-like results take the same road as those of the block's own pass: the event
    // ring to the message thread, never the message queue's lock from the audio thread.
    if (isActionParameter(p))
    {
        const int32_t press = detectPress(c, v, p);
        if (press >= 0)
            postRecord(parameterActionEvent, p, press);
    }
    else if (p == filterBrowseParameter)
    {
        if (v == 1 || v == 127)
            postRecord(parameterActionEvent, p, 127);
        else if (v == 65)
            postRecord(parameterActionEvent, p, -127);
    }
    else
    {
        deliverValue(p, v, false);
    }
}

void CMidiManager::countClock() noexcept
{
    // MIDI clock sends 24 ticks per quarter note, so the rest runs once per quarter.
    if (++clockCount < 24)
        return;
    const uint32_t now = tickCounter();
    // The array holds the times of the last three quarter notes, oldest first; 0 means not yet
    // filled, so the first tempo comes with the fourth quarter.
    if (ticks[0] != 0)
    {
        // The span covers three quarter notes, hence 3 * 60000 = 180000: 1500 ms gives 120 beats
        // per minute. Unsigned subtraction stays right when the millisecond counter wraps.
        const uint32_t elapsed = now - ticks[0];
        if (elapsed != 0)
            clockTempo.store(180000.0 / static_cast<double>(elapsed));
    }
    clockCount = 0;
    ticks[0] = ticks[1];
    ticks[1] = ticks[2];
    ticks[2] = now;
}

// ---- message thread --------------------------------------------------------------------

void CMidiManager::playNote(int32_t note, bool on)
{
    // Both messages use channel 1 and velocity 64. For note 60 switched on the bytes are 0x90, 60
    // and 64, unpacked low byte first by processMidi.
    const int32_t status = on ? 0x90 : 0x80;
    noteRing.push(status | ((note & 0xFF) << 8) | (64 << 16));
}

// Appending before releasing keeps arrival order: a new value cannot pass one that is still
// waiting.
void CMidiManager::enqueueHeldValue(int32_t record)
{
    waitingValues.push_back(record);
    releaseWaitingValues();
}

void CMidiManager::releaseWaitingValues()
{
    while (!waitingValues.empty() && !isSelectionGateClosed())
    {
        const int32_t record = waitingValues.front();
        waitingValues.pop_front();
        const int32_t parameter = (record >> 8) & 0xFF;
        if ((record & 0xFF) == heldPitchWheelEvent)
            setOwnerParameter(parameter,
                              static_cast<float>((record >> 16) & 0x3FFF) * pitchWheelScale);
        else
            setOwnerParameter(parameter,
                              static_cast<float>((record >> 16) & 0x7F) * controllerScale);
        // Counted only once the value is set; until then holdsValues makes the audio thread queue
        // newer values behind it.
        orderedRecordsDone.fetch_add(1, std::memory_order_release);
    }
}

void CMidiManager::timerCallback()
{
    // Values held behind a selection that has finished since the last tick go first.
    releaseWaitingValues();

    int32_t record = 0;
    while (eventRing.pop(record))
    {
        const int32_t type = record & 0xFF;
        // Split off before the signed-byte decoding below, which would cut a 14-bit wheel position
        // short. These records are counted as done in releaseWaitingValues, not here.
        if (type == heldValueEvent || type == heldPitchWheelEvent)
        {
            enqueueHeldValue(record);
            continue;
        }
        const int32_t a = static_cast<int8_t>((record >> 8) & 0xFF);
        const int32_t b = static_cast<int8_t>((record >> 16) & 0xFF);
        handleRecord(type, a, b);
        // An action may have requested a selection: the player's gate is closed from here
        // until it has run, so values behind the action wait for it.
        if (type == parameterActionEvent)
            orderedRecordsDone.fetch_add(1, std::memory_order_release);
    }

    juce::MidiMessage sysex;
    while (sysexFifo.pop(sysex))
        keyboardMapper.getKeyboardManager().handleKeyboardMessage(sysex, nullptr);
}

void CMidiManager::handleMessage(const juce::Message& message)
{
    if (const auto* record = dynamic_cast<const RecordMessage*>(&message))
        handleRecord(record->type, record->a, record->b);
}

void CMidiManager::handleRecord(int32_t type, int32_t a, int32_t b)
{
    switch (type)
    {
    case midiActivityEvent:
        for (auto* listener : listeners)
            listener->midiActivity();
        break;
    case controllerAssignedEvent:
        for (auto* listener : listeners)
            listener->controllerAssigned(a, b);
        break;
    case parameterActionEvent:
        setOwnerParameter(a, static_cast<float>(b) * controllerScale);
        break;
    case noteEvent:
        for (auto* listener : listeners)
            listener->noteDisplayed(a, b != 0);
        break;
    case assignmentsChangedEvent:
        for (auto* listener : listeners)
            listener->assignmentsChanged();
        break;
    default:
        break;
    }
}

juce::PopupMenu CMidiManager::buildChannelMenu()
{
    juce::PopupMenu channelMenu;
    const int32_t channel = midiChannel.load();
    // Item numbers are the channel plus one, because the menu returns 0 when dismissed;
    // applyChannelChoice undoes the shift, so item 4 sets channel 3.
    channelMenu.addItem(1, "All", true, channel == 0);
    for (int i = 1; i <= 16; ++i)
        channelMenu.addItem(i + 1, juce::String(i), true, channel == i);
    return channelMenu;
}

void CMidiManager::applyChannelChoice(int result)
{
    if (result > 0)
        midiChannel.store(juce::jlimit(0, 16, result - 1));
}

int32_t CMidiManager::showChannelMenu()
{
    menu = buildChannelMenu();
    applyChannelChoice(menu.show());
    return midiChannel.load();
}

juce::PopupMenu CMidiManager::buildControllerMenu(int32_t parameter)
{
    juce::PopupMenu controllerMenu;
    const int32_t current = getAssignedController(parameter);
    controllerMenu.addItem(1, "none", true, current == -1);
    for (int c = 0; c <= 127; ++c)
    {
        // Item numbers are the controller plus two: "none" (-1) is 1, controller 74 is 76, and 0
        // remains free for a dismissed menu.
        controllerMenu.addItem(c + 2, juce::String(c), true, current == c);
        // Breaks follow 15, 31 and so on up to 111; the test for 127 prevents an empty ninth
        // column.
        if ((c + 1) % controllerMenuColumnLength == 0 && c < 127)
            controllerMenu.addColumnBreak();
    }
    return controllerMenu;
}

juce::PopupMenu::Options CMidiManager::controllerMenuOptions(juce::Component* field)
{
    auto options = juce::PopupMenu::Options().withStandardItemHeight(controllerMenuItemHeight);
    if (field == nullptr)
        return options;
    return options.withTargetComponent(field).withParentComponent(field->getTopLevelComponent());
}

void CMidiManager::applyControllerChoice(int32_t parameter, int result)
{
    if (parameter < 0 || result <= 0)
        return;
    const int32_t controller = result - 2;
    assignController(controller, parameter);
    // Sent after assignController, so listeners learn of the changed table first and of this
    // parameter's controller second; the choice "none" reports controller -1.
    postRecord(controllerAssignedEvent, parameter, controller);
}

void CMidiManager::showControllerMenu(int32_t parameter, juce::LookAndFeel* lookAndFeel)
{
    if (parameter < 0)
        return;
    auto controllerMenu = buildControllerMenu(parameter);
    controllerMenu.setLookAndFeel(lookAndFeel);
    // The field the user clicked is under the mouse: the menu opens beside it.
    auto* field = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
    applyControllerChoice(parameter, controllerMenu.showMenu(controllerMenuOptions(field)));
}

// ---- settings file ---------------------------------------------------------------------

juce::File CMidiManager::defaultSettingsFile()
{
    return Folders::playerDataFolder().getChildFile("midi.prefs");
}

void CMidiManager::loadSettings(const juce::File& file)
{
    // Records which parameters the file mentions, including those saved as "none"; the table
    // cannot tell, since each further "none" overwrites index 0.
    bool marked[numParameters] = {};

    std::unique_ptr<juce::XmlElement> root;
    if (file.exists())
    {
        // A damaged file loads the defaults; it is kept aside so that saving them does not
        // replace the user's assignments.
        const auto result = CheckedXml::readFile(file, settingsLimits, "WavoriumMidi", root);
        if (result.failed())
        {
            std::printf("Ignoring unreadable file %s: it %s\n", file.getFullPathName().toRawUTF8(),
                        result.getErrorMessage().toRawUTF8());
            std::fflush(stdout);
            DamagedFile::moveAside(file, result.getErrorMessage());
        }
    }

    if (root != nullptr)
    {
        const auto channel = integerAttribute(*root, "channel");
        // A missing or out-of-range channel becomes 0 rather than being clamped: 17 means all
        // channels, not 16.
        midiChannel.store(channel.has_value() && *channel >= 0 && *channel <= 16 ? *channel : 0);

        for (auto* child : root->getChildIterator())
        {
            if (!child->hasTagName("CC"))
                continue;
            const auto controller = integerAttribute(*child, "cc_number");
            const auto parameter = integerAttribute(*child, "param_number");
            if (!controller.has_value() || !parameter.has_value())
                continue;
            if (*controller < lowestController || *controller > highestController ||
                *parameter < 0 || *parameter >= numParameters)
                continue;
            assignController(*controller, *parameter);
            marked[*parameter] = true;
        }
    }

    // A default goes only to a controller the file left free: a file written before every
    // unassigned parameter was saved as "none" shows a default controller given to another
    // parameter only by the missing entry of its default owner.
    for (const auto& row : defaultAssignments)
        if (!marked[row.parameter] &&
            assignments[static_cast<size_t>(row.controller + 1)].load() == noEntry)
            assignController(row.controller, row.parameter);

    // The assignments made while loading set the flag too; clearing it keeps an unedited table
    // from being saved.
    changed.store(false);
}

juce::String CMidiManager::createSettingsText() const
{
    juce::XmlElement root("WavoriumMidi");
    root.setAttribute("channel", static_cast<int>(midiChannel.load()));
    const auto addEntry = [&root](int controller, int32_t parameter)
    {
        auto* cc = root.createNewChildElement("CC");
        cc->setAttribute("cc_number", controller);
        cc->setAttribute("param_number", static_cast<int>(parameter));
        cc->setAttribute("param_name", PlayerParameterNames::names[parameter]);
    };

    // Every parameter the defaults would give a controller to and that has none is written
    // as "none": the next start keeps it free, whether the user chose "none" or gave its
    // default controller to another parameter. The table's own "none" entry holds one
    // parameter only.
    bool unassignedWritten[numParameters] = {};
    // Giving controller 74 to parameter 5, for example, leaves parameter 1 with none, so it is
    // written with cc_number -1; on loading, its mark blocks the default row {74, 1}.
    const auto addUnassigned = [&](int32_t parameter)
    {
        if (parameter < 0 || parameter >= numParameters || unassignedWritten[parameter] ||
            controllerOf(parameter) >= 0)
            return;
        unassignedWritten[parameter] = true;
        addEntry(lowestController, parameter);
    };
    addUnassigned(assignments[0].load());
    for (const auto& row : defaultAssignments)
        addUnassigned(row.parameter);

    // Starts at 1 because index 0 has been dealt with above; index i stands for controller i - 1.
    for (size_t i = 1; i < assignments.size(); ++i)
    {
        const int32_t parameter = assignments[i].load();
        if (parameter != noEntry)
            addEntry(static_cast<int>(i) - 1, parameter);
    }
    return root.toString();
}

bool CMidiManager::saveSettings(const juce::File& file, bool force)
{
    if (!force && !changed.load())
        return false;
    const bool written =
        SafeFileWriter::writeCheckedXml(file, createSettingsText(), settingsLimits).wasOk();
    changed.store(false);
    return written;
}
