#pragma once

// The player's MIDI front end. Each audio block passes through processMidi before the
// current engine renders: the channel filter, the MIDI-clock tempo, the modulation and
// pitch wheels (performance parameters 15 and 16), controller learn and the controller
// assignment table, the keyboard's system-exclusive messages (to the keyboard mapper) and
// the notes of the on-screen keyboard. What survives lands in processedMidi, which the
// engine proxy renders; the proxy hands controller events back through
// applyControllerValue at their place in the block.
//
// Threads. processMidi, applyControllerValue and getClockTempo run on the audio thread and
// never lock, wait, touch a file or call a listener: everything the user interface must
// hear goes into a 500-entry lock-free ring that a 50 ms timer on the message thread
// empties, and the keyboard's system-exclusive messages into a byte ring drained by the
// same timer. Notes of the on-screen keyboard travel the other way in a 50-entry ring.
// Menus, learn start, settings and the timer are message thread.
//
// The assignment table has one atomic entry per controller (-1 for the stored "none"
// marker, then 0-127), each holding a parameter index or noEntry; both threads read and
// write single entries without a lock, and the audio thread writes only while learning.
//
// Event records (one int: byte 0 type, byte 1 a, byte 2 b as signed bytes, byte 3 zero,
// so a record is never the ring's marker -1): 0 MIDI activity; 1 controller assigned
// (parameter, controller); 2 action or step parameter value (parameter, 127 / 0 / -127);
// 3 note for the on-screen keyboard (note or -1, on); 4 assignments changed; 5 a held
// controller value (parameter, 0-127); 6 a held pitch-wheel value (parameter, then the
// 14-bit position in bits 16-29).
//
// Values after a preset request. A controller that asks for another preset (next,
// previous, a snapshot recall) only reaches the player through the event ring, and the
// selection runs later still, on the message thread; a controller value set at once on the
// audio thread would land on the old preset and be overwritten by the new one. So from the
// moment the audio thread sends an action until the message thread has handled it, and
// while the player's selection gate says a selection is under way, the audio thread sends
// its parameter values through the event ring too, in order. The message thread keeps
// them waiting, in order, while the gate is closed, and sets them once the selection and
// its engine switch are done. Actions are never held: a later request still follows at
// once, as it would have without values around it.

#include "player/midi/CVLockFreeQueue.h"
#include "player/midi/IMidiManager.h"
#include "player/midi/IMidiManagerListener.h"
#include "player/midi/KeyboardSysexFifo.h"
#include "player/midi/TcxWavoriumMapper.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <set>

class IVelmoraInstrument;

class CMidiManager : public IMidiManager, public juce::MessageListener, public juce::Timer
{
public:
    // What the player answers the MIDI manager before it lets a parameter value through:
    // whether a preset selection is under way (requested and not yet run, or its engine
    // switch not finished). Called on the audio and the message thread; must not lock,
    // wait or allocate.
    class SelectionGate
    {
    public:
        virtual ~SelectionGate() = default;
        virtual bool isSelectionPending() const noexcept = 0;
    };

    static constexpr int32_t numParameters = 42;
    static constexpr int32_t lowestController = -1;
    static constexpr int32_t highestController = 127;
    static constexpr int32_t noEntry = -1;
    static constexpr int32_t modWheelParameter = 15;
    static constexpr int32_t pitchWheelParameter = 16;
    static constexpr int32_t filterBrowseParameter = 37;
    static constexpr int timerIntervalMs = 50;
    static constexpr int noteRingSize = 50;
    static constexpr int eventRingSize = 500;
    static constexpr float controllerScale = 0.007874016f;  // nearest float to 1/127
    static constexpr float pitchWheelScale = 6.103888e-05f; // nearest float to 1/16383

    enum EventType : int32_t
    {
        midiActivityEvent = 0,
        controllerAssignedEvent = 1,
        parameterActionEvent = 2,
        noteEvent = 3,
        assignmentsChangedEvent = 4,
        heldValueEvent = 5,
        heldPitchWheelEvent = 6
    };

    // keyboardPorts: the MIDI port layer of the keyboard mapper's manager, null for the
    // real ports. Starts the 50 ms timer.
    explicit CMidiManager(TcxMidiPorts* keyboardPorts = nullptr);
    ~CMidiManager() override;

    // Message thread, before any other use: the player whose parameters are set.
    void setOwner(IVelmoraInstrument* owner);
    // Message thread, with no audio running: the player's selection gate, null for none.
    void setSelectionGate(const SelectionGate* gate) noexcept;
    // Parameter values waiting for a selection to finish (message thread).
    size_t getNumWaitingValues() const noexcept { return waitingValues.size(); }

    // IMidiManager
    void addListener(IMidiManagerListener* listener) override;
    void removeListener(IMidiManagerListener* listener) override;
    void setMidiChannel(int32_t channel) override;
    int32_t getMidiChannel() override;
    int32_t showChannelMenu() override;
    void assignController(int32_t controller, int32_t parameter) override;
    void removeAssignment(int32_t parameter) override;
    int32_t getAssignedController(int32_t parameter) override;
    void startLearn(int32_t parameter) override;
    void cancelLearn() override;
    void showControllerMenu(int32_t parameter, juce::LookAndFeel* lookAndFeel) override;
    void playNote(int32_t note, bool on) override;
    double getClockTempo() override;
    // Audio thread: how many presses of a controller assigned to a preset selection (a
    // snapshot recall, the next or the previous preset) processMidi and applyControllerValue
    // have seen. The selection itself runs later on the message thread; the player counts
    // its switch as under way from the press.
    uint32_t getSelectionPressCount() const noexcept { return selectionPresses; }

    // Message thread: the keyboard mapper's manager looks for the controller keyboard.
    virtual void startKeyboardSearch();

    // Audio thread, once per block before rendering; fills processedMidi.
    void processMidi(const juce::MidiBuffer& incoming) noexcept;

    // Audio thread, during rendering: a controller event the engine must not see (any
    // controller but 64 and 120-127), at its place in the block.
    void applyControllerValue(const juce::MidiMessage& controller) noexcept;

    // Message thread. "midi.prefs": root "WavoriumMidi", attribute "channel", children
    // "CC" with "cc_number", "param_number" (and "param_name", written only). Only
    // controllers -1 to 127 and parameters 0 to 41 are taken from the file.
    void loadSettings(const juce::File& file);
    // Writes through a temporary file when force is set or the assignments changed;
    // true when written. The changed flag is cleared either way.
    bool saveSettings(const juce::File& file, bool force);
    // "midi.prefs" in the player's data folder.
    static juce::File defaultSettingsFile();
    juce::String createSettingsText() const;
    bool hasUnsavedChanges() const noexcept { return changed.load(); }

    // The menus, built and applied apart from showing them.
    juce::PopupMenu buildChannelMenu();
    void applyChannelChoice(int result);
    // "none" and the 128 numbers in eight columns of sixteen ("none" heads the first), so
    // that the menu stands whole inside the window at any of its views' heights.
    juce::PopupMenu buildControllerMenu(int32_t parameter);
    void applyControllerChoice(int32_t parameter, int result);
    static constexpr int controllerMenuColumnLength = 16;
    static constexpr int controllerMenuItemHeight = 15;
    // Shown beside the field that was clicked and inside that field's window (on the
    // screen when there is no field).
    static juce::PopupMenu::Options controllerMenuOptions(juce::Component* field);

    // Message thread: every 50 ms, and the handler of the manager's own messages.
    void timerCallback() override;
    void handleMessage(const juce::Message& message) override;

    TcxWavoriumMapper& getKeyboardMapper() noexcept { return keyboardMapper; }
    const juce::MidiBuffer& getProcessedMidi() const noexcept { return processedMidi; }

    // The millisecond tick counter the clock tempo measures with (tests substitute one).
    using TickCounter = uint32_t (*)();
    void setTickCounter(TickCounter counter) noexcept;

    static bool isActionParameter(int32_t parameter) noexcept;
    static int32_t packRecord(int32_t type, int32_t a, int32_t b) noexcept;

    // The block the engine renders; cleared at the start of each processMidi.
    juce::MidiBuffer processedMidi;

private:
    class RecordMessage;

    // The controller of the first entry (ascending) holding the parameter, -1 when none.
    int32_t controllerOf(int32_t parameter) const;

    void applyControllerMapping(const uint8_t* data, int numBytes, int samplePosition) noexcept;
    void countClock() noexcept;
    void pushRecord(int32_t type, int32_t a, int32_t b) noexcept;
    // Audio thread: an action or held value; counted, so that values keep their order
    // behind it until the message thread has dealt with it.
    void pushOrderedRecord(int32_t record) noexcept;
    // A parameter value from a controller (raw 0-127) or the pitch wheel (raw 0-16383):
    // set at once, or held behind a preset request (see above).
    void deliverValue(int32_t parameter, int32_t raw, bool pitchWheel) noexcept;
    bool isSelectionGateClosed() const noexcept;
    // Audio thread: whether values must go through the event ring now.
    bool holdsValues() const noexcept;
    // Message thread: a held value joins the waiting ones; the waiting ones are set, in
    // order, while the gate is open.
    void enqueueHeldValue(int32_t record);
    void releaseWaitingValues();
    // Message thread: handled at once; audio thread: through the event ring.
    void postRecord(int32_t type, int32_t a, int32_t b) noexcept;
    void handleRecord(int32_t type, int32_t a, int32_t b);
    void setOwnerParameter(int32_t index, float value) noexcept;
    int32_t lookUp(int32_t controller) const noexcept;
    // Press/release detection of action parameters; 127 press, 0 release, -1 nothing. A
    // press of a parameter that selects a preset is counted.
    int32_t detectPress(int32_t controller, int32_t value, int32_t parameter) noexcept;

    CVLockFreeQueue noteRing{noteRingSize, -1};
    CVLockFreeQueue eventRing{eventRingSize, -1};
    KeyboardSysexFifo sysexFifo;
    IVelmoraInstrument* owner = nullptr;
    std::atomic<int32_t> midiChannel{0};
    std::array<std::atomic<int32_t>, 129> assignments; // index controller + 1
    std::set<IMidiManagerListener*> listeners;
    std::atomic<int32_t> learnTarget{-1};
    juce::PopupMenu menu;

    // Ordered records the audio thread has pushed and the message thread has dealt with;
    // the audio thread holds values while the two differ.
    uint32_t orderedRecordsPushed = 0; // audio thread only
    std::atomic<uint32_t> orderedRecordsDone{0};
    std::atomic<const SelectionGate*> selectionGate{nullptr};
    std::deque<int32_t> waitingValues; // message thread only

    // Audio thread only.
    int32_t clockCount = 0;
    std::atomic<double> clockTempo{0.0};
    uint32_t ticks[3] = {0, 0, 0};
    std::array<int32_t, 128> lastControllerValues;
    uint32_t selectionPresses = 0;
    TickCounter tickCounter;

    std::atomic<bool> changed{false};
    // Last, so that it goes first at destruction.
    TcxWavoriumMapper keyboardMapper;

    JUCE_DECLARE_NON_COPYABLE(CMidiManager)
};
