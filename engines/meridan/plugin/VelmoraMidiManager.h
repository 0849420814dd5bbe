#pragma once

// Engine F's MIDI controller manager: between the MIDI events of each audio block and the
// synthesis it filters by channel, measures the tempo of an incoming MIDI clock, keeps the
// assignments of controllers to parameters, applies them, learns an assignment from the
// next controller when asked, and tells listeners about activity.
//
// Threads and hand-overs:
//  - processMidi and applyControllerAssignments run on the audio thread. They allocate
//    nothing and lock nothing: accepted events go to a fixed list; controller values go
//    to the owner at once, in the block they arrive in; activity reports and learned
//    assignments go onto fixed single-producer rings (audio thread writes, message thread
//    reads; a full ring drops the newest entry);
//  - everything else, and drainOnMessageThread, runs on the message thread, which applies
//    learned assignments and tells the listeners;
//  - the assignments live in a fixed table of atomics (a parameter has at most one
//    controller), written on the message thread and read on the audio thread.
//
// The clock tempo is measured in samples from the events' positions, so it holds offline
// and when several clocks share a block.

#include "engines/shared/SpscRing.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <set>

namespace meridan
{
// Receives controller values on the audio thread (engine F's filter): it must neither
// allocate nor wait.
class MidiParameterSink
{
public:
    virtual ~MidiParameterSink() = default;
    virtual void controllerValue(int32_t index, float value) noexcept = 0;
};

class VelmoraMidiManagerInterface
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void refresh() = 0;
        virtual void assignmentChanged(int parameter, int controller) = 0;
        virtual void noteActivity(int note, bool on) = 0;
        virtual void pitchBend(float value) = 0; // 0 .. 1
    };

    // Chooses an item of a popup menu: the item texts, the ticked item (1-based); answers
    // the chosen item or 0. Engine F has no editor, so by default no menu is shown.
    using MenuPresenter = int (*)(const juce::StringArray& items, int ticked, void* user);

    virtual ~VelmoraMidiManagerInterface() = default;
    virtual void setChannel(int c) = 0;
    virtual int getChannel() const = 0;
    virtual int showChannelMenu() = 0;
    virtual void addListener(Listener* l) = 0;
    virtual void removeListener(Listener* l) = 0;
    virtual void injectNote(int note, bool on, float velocity) = 0;
    virtual void startLearn(int parameter) = 0;
    virtual void cancelLearn() = 0;
    virtual void assignController(int controller, int parameter) = 0;
    virtual void removeAssignments(int parameter) = 0;
    virtual int getController(int parameter) const = 0;
    virtual void showControllerMenu(int parameter) = 0;
};

class VelmoraMidiManager : public VelmoraMidiManagerInterface
{
public:
    static constexpr int kNumParameters = 1010;
    static constexpr int kMaxEvents = 2048;
    static constexpr int kNoController = -1;
    // Ceilings of the settings file, far above a real one (the root and one element per
    // assigned parameter); they bound the work and the XML reader's recursion.
    static constexpr juce::int64 kMaxSettingsFileBytes = 1 << 20;
    static constexpr int kMaxSettingsElements = 4096;

    struct Event
    {
        int32_t position = 0;
        uint8_t bytes[3] = {};
        uint8_t size = 0;
        uint8_t status() const noexcept { return bytes[0]; }
    };

    VelmoraMidiManager();
    ~VelmoraMidiManager() override = default;

    // Message thread.
    void setOwner(MidiParameterSink* sink) noexcept { owner = sink; }
    void setSampleRate(double rate) noexcept;
    void setMenuPresenter(MenuPresenter presenter, void* user) noexcept;
    // The settings file "midi.prefs": the channel and the assignments it holds join those
    // made already. False (nothing changed) for a missing, oversized or damaged file.
    bool loadSettings(const juce::File& file);

    void setChannel(int c) override;
    int getChannel() const override { return channel.load(); }
    int showChannelMenu() override;
    void addListener(Listener* l) override { listeners.insert(l); }
    void removeListener(Listener* l) override { listeners.erase(l); }
    void injectNote(int note, bool on, float velocity) override;
    void startLearn(int parameter) override;
    void cancelLearn() override { learnTarget.store(-1); }
    void assignController(int controller, int parameter) override;
    void removeAssignments(int parameter) override;
    int getController(int parameter) const override;
    void showControllerMenu(int parameter) override;

    // Message thread: learned assignments and activity reports to the listeners, in the
    // order the audio thread produced them.
    void drainOnMessageThread();

    // Audio thread, once per block before it is rendered.
    void processMidi(const juce::MidiBuffer& events, int numSamples) noexcept;
    // Audio thread: hands value / 127 to the owner for every parameter the controller
    // drives, in the order the assignments were made.
    void applyControllerAssignments(int controller, int value) noexcept;

    int getNumEvents() const noexcept { return numEvents; }
    const Event& getEvent(int i) const noexcept { return events[static_cast<size_t>(i)]; }
    virtual double getClockTempo() const noexcept { return clockTempo.load(); }
    int getLearnTarget() const noexcept { return learnTarget.load(); }

    // Report types handed to the message thread.
    enum ReportType : int32_t
    {
        reportRefresh = 0,
        reportAssignment = 1,
        reportNote = 3,
        reportBend = 4,
        reportLearned = 5
    };

private:
    struct Report
    {
        int32_t type = 0;
        int32_t a = 0;
        int32_t b = 0;
    };

    void report(int32_t type, int32_t a, int32_t b) noexcept { reports.push({type, a, b}); }
    void copyEvent(const uint8_t* data, int size, int position) noexcept;
    void noteReport(const uint8_t* data) noexcept;

    std::atomic<int> channel{0};
    std::array<Event, kMaxEvents> events{};
    int numEvents = 0;
    shared_synth::SpscRing<Event, 256> injected;
    shared_synth::SpscRing<Report, 1024> reports;
    std::set<Listener*> listeners;
    MidiParameterSink* owner = nullptr;
    MenuPresenter menuPresenter = nullptr;
    void* menuUser = nullptr;

    // Clock, audio thread.
    int clockCount = 0;
    std::atomic<double> clockTempo{0.0};
    std::array<int64_t, 3> beatTimes{{-1, -1, -1}}; // sample positions, oldest first
    int64_t blockStart = 0;
    std::atomic<double> sampleRate{44100.0};

    // Assignments: the controller of each parameter and when it was assigned.
    std::array<std::atomic<int16_t>, kNumParameters> controllerOf;
    std::array<std::atomic<uint32_t>, kNumParameters> assignedAt;
    uint32_t assignmentClock = 0;
    std::atomic<int> learnTarget{-1};
};
} // namespace meridan
