#pragma once

// Finds a Tactora keyboard among the MIDI ports, keeps the connection to it and speaks its
// system-exclusive protocol (TcxMidiMessage). The search sends the universal identity
// request to every MIDI output in turn, three rounds on a 100 ms timer; a keyboard of the
// family answers with an identity reply. When none answers, and the process-wide scan flag
// (Standalone::isStandalone) is clear, the manager connects to an output named after one
// of the two models (TcxPortNames). Everything heard from the keyboard is reported to the
// listeners as numbered events (TcxManagerListener).
//
// Threads. The search, the requests and every opening or closing of a MIDI device run on
// the message thread. Messages from the keyboard arrive on a MIDI input thread (the
// manager's own search inputs) or on the message thread (the player's hand-over). A
// connection found on a MIDI input thread is only recorded there; the keyboard output is
// opened, the search inputs are closed and event 0 is raised on the message thread, so a
// device is never opened or deleted from inside a MIDI callback.

#include "keyboard/TcxManagerListener.h"
#include "keyboard/TcxMidiMessage.h"
#include "keyboard/TcxMidiPorts.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class TcxManager : public juce::Timer, public TcxMidiInputCallback, private juce::AsyncUpdater
{
public:
    // Real MIDI ports.
    TcxManager();
    // Any port layer (a simulated keyboard in tests), not owned, outliving the manager;
    // null means the real MIDI ports.
    explicit TcxManager(TcxMidiPorts* ports);
    ~TcxManager() override;

    static constexpr int searchRounds = 3;
    static constexpr int searchTimerMs = 100;
    static constexpr uint32_t firstStepDelayMs = 500;
    static constexpr int32_t minStepIntervalMs = 200;
    static constexpr int portNameModelCode = 256;

    // Message thread (setup). No duplicate check.
    void addListener(TcxManagerListener* listener);
    // Removes the first occurrence.
    void removeListener(TcxManagerListener* listener);

    // Message thread. Does nothing while a search runs.
    void startKeyboardSearch();
    bool isSearching() const { return isTimerRunning(); }

    // Message thread: one search step.
    void timerCallback() override;

    // MIDI input thread of a search input.
    void handleIncomingMidiMessage(TcxMidiInput* source, const juce::MidiMessage& message) override;

    // Interprets one message as coming from the keyboard; source is null when the player
    // hands over its MIDI. MIDI input thread or message thread.
    void handleKeyboardMessage(const juce::MidiMessage& message, TcxMidiInput* source);

    // Requests and settings: each sends one message to the keyboard output at once, and
    // returns false (sending nothing) when there is no keyboard output.
    bool requestControlAssignments();
    bool requestGlobalChannel();
    bool requestKnobMode();
    bool requestGroup04();
    bool sendIndicator(int id, int value);
    bool requestControlValue(int id);         // only ids up to 0E and 30
    bool sendControlValue(int id, int value); // only ids up to 0A and 30
    bool sendGroup04(int value);
    void sendAllSettings();

    void resetToDefaults();
    int getControlCc(int id) const; // -1 when the id has none
    void setControlCc(int id, int cc);
    static bool isKnownControl(int id);

    bool isConnected() const noexcept { return connected.load(); }
    bool hasKeyboardOutput() const;
    int getModelCode() const noexcept { return modelCode.load(); }
    int getGlobalChannel() const noexcept { return globalChannel.load(); }
    void setGlobalChannel(int channel) noexcept { globalChannel.store(channel); }
    bool getRelativeKnobs() const noexcept { return relativeKnobs.load(); }
    void setRelativeKnobs(bool relative) noexcept { relativeKnobs.store(relative); }
    int getPressureCode() const noexcept { return pressureCode.load(); }
    juce::String getKeyboardInputName() const;
    juce::String getKeyboardOutputName() const;

    // Completes, on the message thread, a connection recorded on another thread. Called by
    // the manager's own asynchronous update; public so that a caller that pumps the
    // message loop by hand (tests) can run it at a known point.
    void completePendingConnection();

    // The millisecond counter the search steps measure with (tests substitute their own).
    using MillisecondCounter = uint32_t (*)();
    void setMillisecondCounter(MillisecondCounter counter) noexcept;

private:
    void handleAsyncUpdate() override;
    void notifyListeners(int32_t event, int32_t a, int32_t b);
    void sendIdentityRequest(int outputIndex);
    void closeSearchInputs();
    void recordConnection(int model, const juce::String& inputName, const juce::String& outputName,
                          bool closeInputs);
    bool send(const juce::MidiMessage& message);
    void rebuildControllerIndex();
    void handleMakerFrame(const TcxMidiMessage& message);
    uint32_t now() const noexcept;

    TcxMidiPorts& ports;
    MillisecondCounter millisecondCounter;

    // Message thread only.
    std::vector<std::unique_ptr<TcxMidiInput>> searchInputs;
    std::unique_ptr<TcxMidiOutput> probeOutput;
    int roundsLeft = 0;
    int outputCount = 0;
    uint32_t lastStep = 0;
    std::vector<TcxManagerListener*> listeners;

    std::atomic<int> outputIndex{0};
    std::atomic<bool> connected{false};
    std::atomic<int> modelCode{256};
    std::atomic<int> globalChannel{0};
    std::atomic<bool> relativeKnobs{false};
    std::atomic<int16_t> pressureCode{-1};

    // Names and the connection waiting for the message thread.
    juce::CriticalSection connectionLock;
    juce::String keyboardInputName, keyboardOutputName, probeOutputName;
    bool connectionPending = false;
    bool closeInputsPending = false;

    // The keyboard output: opened on the message thread, used by whichever thread sends.
    juce::CriticalSection outputLock;
    std::unique_ptr<TcxMidiOutput> keyboardOutput;

    // The keyboard's settings as last read; messages may arrive on two threads.
    juce::CriticalSection stateLock;
    std::map<int, int> controlAssignments; // control id -> controller
    std::map<int, int> controllerIndex;    // controller -> control id

    JUCE_DECLARE_NON_COPYABLE(TcxManager)
};
