#pragma once

// Tonedeck, the player filter: the one object a host side creates to run the whole player.
// It owns the engine proxies, the MIDI manager, the preset manager and the eight snapshots,
// keeps the player's 42 parameters, renders the current engine and switches engines with a
// two-block fade. Preset selection and snapshots are in TonedeckPresets.cpp, the player's
// files and host state in TonedeckFiles.cpp, parameters and block processing in
// TonedeckProcessing.cpp.
//
// Threads:
// - Message thread: construction, the one-time initialisation (always; requests from other
//   threads are posted to it, and defaults are answered until it has run), the editor,
//   presets, snapshots, files, timers, arming engine switches.
// - Audio thread: processBlock, under the filter's callback lock held by the host side.
// - Any thread: setParameter and getParameter (hosts call them from their own threads, the
//   MIDI manager from the audio thread).
//
// Engine switches are published under the callback lock, so the audio thread sees a
// complete switch or none. When no audio blocks come (no device, a suspended host), the
// message thread completes the switch itself.

#include "player/CVelmoraInstrument.h"
#include "player/EditorHandOver.h"
#include "player/IVelmoraInstrument.h"
#include "player/PlayerUiHooks.h"
#include "player/midi/CMidiManager.h"
#include "player/midi/IMidiManagerListener.h"
#include "player/presets/CPresetManager.h"
#include "player/presets/PresetManagerListener.h"
#include "player/standalone/StandaloneFilterHooks.h"
#include "plugin_filter/AudioFilterBase.h"
#include "plugin_filter/CreatePluginFilter.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

class IVelmoraEditor;

class Tonedeck : public AudioFilterBase,
                 public juce::ChangeBroadcaster,
                 public IVelmoraInstrument,
                 public juce::Timer,
                 public PresetManagerListener,
                 public IMidiManagerListener,
                 public juce::MessageListener,
                 // What the standalone program's menu asks of its filter (an interface
                 // only; the player does not depend on the standalone shell).
                 public StandaloneFilterHooks
{
public:
    static constexpr int32_t kNumHostParameters = 17;
    static constexpr int32_t kNumParameters = 42;
    static constexpr int32_t kNumSnapshots = 8;
    static constexpr int kDeferredSaveDelayMs = 1000;
    // How often the message thread idles the engines: a deferred preset load waits at most
    // this long.
    static constexpr int kEngineIdleIntervalMs = 20;
    // How long a preset selection waits for a switch still under way.
    static constexpr int kPendingSwitchWaitMs = 100;
    // The longest a selection waits for the fade of its own engine's sound, and for the next
    // block while none comes.
    static constexpr int kFadeBeforeLoadWaitMs = 250;
    static constexpr int kFadeBlockPatienceMs = 100;
    // The attribute key index of "favourite".
    static constexpr int32_t kFavouriteAttribute = 5;
    // Engine ids in the order they load.
    static constexpr std::array<int32_t, 7> kEngineLoadOrder{0, 1, 2, 3, 5, 4, 6};

    // Codes of the messages the player posts to itself.
    enum MessageCode : int32_t
    {
        kRecallSnapshotMessage = 0,
        kSaveSnapshotMessage = 1,
        kNextPresetMessage = 2,
        kPreviousPresetMessage = 3,
    };

    // Parameter indexes with a meaning of their own.
    static constexpr int32_t kFirstRecallSnapshotParameter = 18;
    static constexpr int32_t kMasterTuneParameter = 26;
    static constexpr int32_t kFirstSaveSnapshotParameter = 27;
    static constexpr int32_t kNextPresetParameter = 35;
    static constexpr int32_t kPreviousPresetParameter = 36;
    static constexpr int32_t kFilterBrowseParameter = 37;
    static constexpr int32_t kFilterActivateParameter = 38;
    static constexpr int32_t kOctaveShiftParameter = 39;
    static constexpr int32_t kOctaveShiftIncParameter = 40;
    static constexpr int32_t kOctaveShiftDecParameter = 41;

    // keyboardPorts: the MIDI ports the keyboard mapper searches for the controller
    // keyboard, null for the computer's real ports (tests pass simulated ones).
    explicit Tonedeck(TcxMidiPorts* keyboardPorts = nullptr);
    ~Tonedeck() override;

    // AudioFilterBase
    void fillInPluginDescription(FilterDescription& description) override;
    void prepareToPlay(double sampleRate, int32_t estimatedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock(const juce::AudioSampleBuffer& input, juce::AudioSampleBuffer& output,
                      bool accumulateOutput, juce::MidiBuffer& midiMessages) override;
    AudioFilterEditor* createEditor() override;
    int32_t getNumParameters() override { return kNumHostParameters; }
    juce::String getParameterName(int32_t index) override;
    float getParameter(int32_t index) override;
    juce::String getParameterText(int32_t index) override;
    void setParameter(int32_t index, float newValue) override;
    int32_t getNumberOfPrograms() override { return 0; }
    int32_t getCurrentProgram() override { return 0; }
    void setCurrentProgram(int32_t) override {}
    juce::String getProgramName(int32_t) override { return {}; }
    void changeProgramName(int32_t, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int32_t sizeInBytes) override;

    // The player's own files of user presets.
    virtual void loadUserPresets();
    virtual void saveUserPresets();

    // IVelmoraInstrument
    IPresetManager* getPresetManager() override { return presetManager.get(); }
    IMidiManager* getMidiManager() override { return &midiManager; }
    void beginParameterGesture(int32_t index) override;
    void endParameterGesture(int32_t index) override;
    void setParameterNotifyingHost(int32_t index, float value) override;
    int32_t getNumEngineParameters() override;
    int32_t getEngineFlag() override;
    juce::String getParameterShortName(int32_t index, bool direct) override;
    juce::String getParameterLongName(int32_t index, bool direct) override;
    void assignPerformanceParameter(int32_t performanceIndex, int32_t engineParameter) override;
    void selectPreset(CVPreset* preset) override;
    CVPreset* getCurrentPreset() override { return currentPreset; }
    void nextPreset(bool asynchronous) override;
    void previousPreset(bool asynchronous) override;
    void storeCurrentAsPreset() override;
    void deleteCurrentPreset() override;
    void updateCurrentUserPreset() override;
    void getVoiceMode(int32_t* voiceCount, bool* unison) override;
    void importBank() override;
    void exportPresetList() override;
    void saveSnapshot(int32_t slot, bool asynchronous) override;
    void recallSnapshot(int32_t slot, bool asynchronous) override;
    int32_t reservedQuery() override { return 0; }
    int32_t reservedQueryWithArgument(int32_t) override { return 0; }
    void setTempo(double beatsPerMinute) override;
    void setLcdColour(int32_t index) override { lcdColour = index; }
    void setPopupOnMouseOver(int32_t value) override { popupOnMouseOver = value; }
    void setPopupOnClick(int32_t value) override { popupOnClick = value; }
    void setShowAssignments(int32_t value) override { showAssignments = value; }
    int32_t getPopupOnMouseOver() override { return popupOnMouseOver; }
    int32_t getPopupOnClick() override { return popupOnClick; }
    int32_t getShowAssignments() override { return showAssignments; }
    int32_t getShowAnimation() override { return showAnimation; }
    void setShowAnimation(int32_t value) override { showAnimation = value; }
    bool isFullPlugin() override;
    void reservedHook() override;
    int32_t getPerfParamInfo(int32_t type) override;
    int32_t getPerfParam(int32_t type) override;
    void setPerfParam(int32_t type, int32_t value) override;

    // StandaloneFilterHooks (message thread): the initialisation before the standalone
    // program attaches the player to its device; a new keyboard search after the audio
    // settings changed; "Options..." shows or hides the editor's options page.
    void initialiseBeforeAudio() override;
    void requestKeyboardSearch() override;
    void toggleOptionsPage() override;

    // The LCD colour the editor reads when it is built (0 to 3).
    int32_t getLcdColour() const noexcept { return lcdColour; }

    // Runs the one-time initialisation now when called on the message thread; from any
    // other thread it is posted there. Returns true once it has been started.
    bool ensureInitialised();
    // The standalone program, message thread, before its window and player are made: the
    // engines start building now (unseen, as the initialisation builds them), so that they
    // build while the window is made; the first player to initialise takes these builds
    // instead of starting its own. dropEngineBuildsAhead, at shutdown, ends builds no player
    // took.
    static void buildEnginesAhead();
    static void dropEngineBuildsAhead();
    bool isInitialisationStarted() const noexcept { return initialisationStarted.load(); }
    bool isInitialisationComplete() const noexcept { return initialisationComplete.load(); }
    // How many times the initialisation ran (0 or 1).
    int getInitialisationCount() const noexcept { return initialisationCount.load(); }

    // Engine map and switching (message thread). The preset selection marks the switch
    // pending before it loads the incoming engine's preset, then arms it.
    CVelmoraInstrument* getProxy(int32_t engineId) const;
    CVelmoraInstrument* getCurrentProxy() const noexcept { return currentProxy.load(); }
    CVelmoraInstrument* getIncomingProxy() const noexcept { return incomingProxy.load(); }
    CVelmoraInstrument* getOutgoingProxy() const noexcept { return outgoingProxy.load(); }
    bool isSwitchArmed() const noexcept { return switchArmed.load(); }
    bool isSwitchPending() const noexcept { return switchPending.load(); }
    void markSwitchPending();
    // Arms the switch to the proxy (the current engine fades out, the proxy fades in over
    // the next two blocks), or makes it current at once when no engine is current. When
    // the filter is not processing audio the switch completes here and now.
    void armEngineSwitch(CVelmoraInstrument* incoming);
    // Both steps for an engine id; false when that engine is not loaded.
    bool switchToEngine(int32_t engineId);

    // The engine side of a preset selection, which selectPreset builds on.
    // beginPresetSelection gives a pending switch a chance to finish,
    // then resolves the engine, marks no snapshot current, marks the switch pending and
    // loads the preset into the engine's proxy (default mapping, the preset, post-load
    // fix-ups, master tune). It answers that proxy, or null with nothing changed for a null
    // preset, the current preset or an engine that is not loaded. The caller then installs
    // the preset's mapping and values on the proxy and calls finishPresetSelection, which
    // makes the preset current and arms the switch (or makes the proxy current at once when
    // no engine is current). Message thread.
    CVelmoraInstrument* beginPresetSelection(CVPreset* preset, int32_t engineId,
                                             const PresetLocation& location);
    // A preset of the engine that is sounding: its sound fades out before the preset loads,
    // since an engine that takes in a preset silences its voices at once (a cut, where the
    // hand-over must fade). Arms the switch with the incoming stage held, and waits, a
    // bounded time, for the audio thread to render the fade. Message thread.
    void fadeOutBeforeLoad(CVelmoraInstrument& proxy);
    void finishPresetSelection(CVPreset* preset, CVelmoraInstrument* proxy);

    // Lights the editor's indicator of a snapshot slot (-1: none). Message thread.
    void markLitSnapshot(int32_t slot);
    int32_t getLitSnapshot() const noexcept { return litSnapshot; }
    int32_t getCurrentSnapshot() const noexcept { return currentSnapshot.load(); }

    // PresetManagerListener (message thread): only code 1, an attribute change, matters.
    void presetManagerChanged(int code, int a, int b, CVPreset* preset) override;
    // IMidiManagerListener (message thread): only a change of the assignments matters.
    void midiActivity() override {}
    void controllerAssigned(int32_t, int32_t) override {}
    void noteDisplayed(int32_t, bool) override {}
    void assignmentsChanged() override { midiAssignmentsChanged(); }

    // What the listener faces do: an attribute change (key 5 is "favourite") and a change
    // of the controller assignments. Message thread.
    void presetAttributeChanged(int32_t attributeIndex, bool isUserPreset);
    void midiAssignmentsChanged();

    // The engine of a preset: the id whose display name is its "instrument_name", -1 when
    // no engine has that name.
    static int32_t engineIdOf(const CVPreset& preset);
    // Where the preset sits in its engine (see TonedeckPresets.cpp for the convention).
    static PresetLocation locationOf(const CVPreset& preset, CVelmoraInstrument& proxy);

    // ---- Files and state (message thread) ------------------------------------------------
    // "plugin.prefs": master tune, the last preset and the user-interface preferences.
    void loadPreferences();
    bool savePreferences();
    // "preferred.prefs": the favourites. deferred marks the file for the save timer.
    void loadPreferredPresets();
    bool savePreferredPresets(bool deferred);
    // "snap.prefs": the snapshots.
    void loadSnapshots();
    bool saveSnapshots(bool deferred);
    // "<id>.wvdtb" of every loaded engine; 0.
    int32_t loadPresetDatabase();
    // The temporary files that killed saves of the player's files left behind.
    static void removeLeftoverSaves();
    // The player's state element "WavoriumChunk" (caller owns) and its application.
    std::unique_ptr<juce::XmlElement> createStateXml();
    bool applyStateXml(const juce::XmlElement& element);
    // The identifier of "lastpreset" as "plugin.prefs" gave it.
    const std::string& getLastPresetId() const noexcept { return lastPresetId; }
    // The snapshot element of a slot, null when empty.
    const juce::XmlElement* getSnapshot(int32_t slot) const;

    // How the player asks the user for a file. Tests and programs without a window install
    // their own; the default shows a file chooser. Answers an empty File when cancelled.
    struct FileRequest
    {
        bool save = false; // a save chooser that asks before overwriting
        juce::String title;
        juce::File startFolder;
        juce::String pattern;
    };
    using FileAsker = std::function<juce::File(const FileRequest&)>;
    void setFileAsker(FileAsker asker) { fileAsker = std::move(asker); }

    // Results of the last writes, for the programs' logs and the tests.
    struct FileWriteCounts
    {
        int written = 0, failed = 0;
    };
    FileWriteCounts getFileWriteCounts() const noexcept { return fileWrites; }

    CMidiManager& getMidiManagerObject() noexcept { return midiManager; }
    CPresetManager* getPresetManagerObject() noexcept { return presetManager.get(); }
    // Completes an armed switch on the message thread (all notes off to the outgoing
    // engine, the incoming one current), without fades.
    void completeSwitchWithoutAudio();
    // The stall check the switch timer runs every 100 ms: completes an armed switch when no
    // audio block came for the last checks, as many as cover four blocks of the last size
    // seen (at least one), so that long host blocks still get their fades.
    void checkStalledSwitch();
    bool isProcessingAudio() const noexcept { return audioPrepared.load(); }

    // Deferred saving: each mark (re)starts the 1000 ms timer; the timer writes each
    // marked file once.
    void markSnapshotsChanged();
    void markFavouritesChanged();
    void markMidiSettingsChanged();
    void timerCallback() override;
    struct DeferredWriteCounts
    {
        int snapshots = 0, favourites = 0, midiSettings = 0;
    };
    DeferredWriteCounts getDeferredWriteCounts() const noexcept { return deferredWrites; }

    // The messages the player posts to itself.
    void postPlayerMessage(int32_t code, int32_t argument);
    void handleMessage(const juce::Message& message) override;
    // Whether a preset selection is under way (see PendingSelectionGate). Any thread.
    bool isSelectionPending() const noexcept { return selectionGate.isSelectionPending(); }
    // How many messages of each code (0 to 3) the handler has run.
    int getHandledMessageCount(int32_t code) const noexcept
    {
        return code >= 0 && code < 4 ? handledMessages[static_cast<size_t>(code)] : 0;
    }

    // How many times saveUserPresets ran (the user presets file is written there).
    int getUserPresetSaveCount() const noexcept { return userPresetSaves; }

    // Where controller events that engines must not see go: the MIDI manager, unless a
    // test points them elsewhere (null restores the MIDI manager).
    void setControllerEventSink(ControllerEventSink* sink) noexcept
    {
        controllerSink = sink != nullptr ? sink : &midiControllerSink;
    }

    const PlayPosition& getPlayPosition() const noexcept { return playPosition; }

    // Message thread (the open editor's timer): the notifications and browse commands other
    // threads left for the editor, in index order and in the order they were made.
    template <typename DeliverParameter, typename DeliverCommand>
    void takeEditorMail(DeliverParameter&& deliverParameter, DeliverCommand&& deliverCommand)
    {
        editorParameters.drain(deliverParameter);
        int32_t command = 0;
        while (editorCommands.pop(command))
            deliverCommand(command);
    }

private:
    class InitialisationTrigger : public juce::AsyncUpdater
    {
    public:
        explicit InitialisationTrigger(Tonedeck& p)
            : player(p)
        {
        }
        void handleAsyncUpdate() override { player.ensureInitialised(); }

    private:
        Tonedeck& player;
    };

    class SwitchWatchdog : public juce::Timer
    {
    public:
        explicit SwitchWatchdog(Tonedeck& p)
            : player(p)
        {
        }
        void timerCallback() override { player.checkStalledSwitch(); }

    private:
        Tonedeck& player;
    };

    // Idles every engine the player holds on the message thread (see CVelmoraInstrument::idle).
    class EngineIdleTimer : public juce::Timer
    {
    public:
        explicit EngineIdleTimer(Tonedeck& p)
            : player(p)
        {
        }
        void timerCallback() override { player.idleEngines(); }

    private:
        Tonedeck& player;
    };

    // Tells the MIDI manager whether a preset selection is under way: posted and not yet
    // run, or its engine switch not finished. Parameter values from controllers wait
    // while it is. Any thread.
    class PendingSelectionGate : public CMidiManager::SelectionGate
    {
    public:
        explicit PendingSelectionGate(const Tonedeck& p)
            : player(p)
        {
        }
        bool isSelectionPending() const noexcept override
        {
            return player.selectionsPosted.load(std::memory_order_acquire) !=
                       player.selectionsRun.load(std::memory_order_acquire) ||
                   player.switchPending.load();
        }

    private:
        const Tonedeck& player;
    };

    // Hands the controller events an engine must not see to the MIDI manager. Audio thread.
    class MidiManagerControllerSink : public ControllerEventSink
    {
    public:
        explicit MidiManagerControllerSink(CMidiManager& m)
            : manager(m)
        {
        }
        void applyControllerValue(const juce::MidiMessage& controller) noexcept override
        {
            manager.applyControllerValue(controller);
        }

    private:
        CMidiManager& manager;
    };

    static bool isMessageThread();
    bool writeStreamFile(const juce::File& file, const juce::XmlElement& element);
    void noteWrite(bool ok, const juce::File& file);
    juce::File askForFile(const FileRequest& request);
    void tellPresetManagerCurrent();
    void selectStartupPreset();
    void initialiseOnce();
    // An engine proxy built off the message thread, with its load code.
    struct BuiltEngine
    {
        std::unique_ptr<CVelmoraInstrument> proxy;
        int32_t code = 0;
    };
    using EngineBuilds = std::vector<std::future<BuiltEngine>>;
    // Message thread: starts building every engine, in the load order, each on a worker.
    static EngineBuilds startEngineBuilds();
    // Message thread: the builds buildEnginesAhead started, for the one player to take them.
    static EngineBuilds& engineBuildsAhead();
    // Message thread: takes the builds in the load order into the engine map.
    void loadEngines(SplashScreenFace* splash, EngineBuilds builds);
    // Message thread: CVelmoraInstrument::idle for every loaded engine.
    void idleEngines();
    static std::unique_ptr<CVelmoraInstrument> createProxy(int32_t engineId);
    void applySampleRateToProxies();
    IVelmoraEditor* getEditorFace() const;
    // Any thread. On the message thread the editor hears at once; elsewhere the mailbox
    // keeps the value for the editor's timer.
    void notifyEditor(int32_t index, float value);
    void browseEditorFilter(int32_t command);
    void updatePlayPosition();
    void restartDeferredSaveTimer();
    // The proxy performance-parameter reads go to.
    CVelmoraInstrument* proxyForPerformanceReads() const noexcept;
    // Sets the performance-parameter writes held during a switch on the proxy, in any
    // thread that ends the switch; allocates and locks nothing.
    void applyHeldWrites(CVelmoraInstrument& proxy) noexcept;
    // Audio thread: the MIDI of the block an outgoing engine fades out in, kept for the
    // incoming engine's first block, and that block's MIDI with the hand-over in front: the
    // pedal where the player has it, the keys struck during the switch that are still down,
    // then the kept MIDI.
    void holdSwitchMidi(const juce::MidiBuffer& midi) noexcept;
    // Audio thread: the messages of a block other than notes, added to the kept MIDI (the
    // notes of the blocks an engine takes its preset in are followed as struck keys).
    void keepSwitchControls(const juce::MidiBuffer& midi) noexcept;
    const juce::MidiBuffer& withHandOver(const juce::MidiBuffer& midi) noexcept;
    // Note-offs for the keys down and the pedal let up, to an engine the player leaves, at
    // the start of its faded block; all sound off to it after that block.
    void releaseHeldKeys(CVelmoraInstrument& proxy) noexcept;
    void silenceLeftEngine(CVelmoraInstrument& proxy) noexcept;
    // Audio thread: the keys down, the pedal's position and the struck keys after the MIDI
    // of a block; recordStrikes while a switch is under way, heard where the block's notes
    // reached an engine (not in the blocks an engine takes its preset in).
    void followMidi(const juce::MidiBuffer& midi, bool recordStrikes, bool heard = true) noexcept;
    // Audio thread: the late notes' releases that fall due in this block, to the current
    // engine at its start; one the block strikes again is left to that key's next release.
    void sendDueReleases(CVelmoraInstrument& proxy, const juce::MidiBuffer& midi,
                         int samples) noexcept;
    // Clears the pending flag and hands the held writes to the current engine.
    void endPendingSwitch() noexcept;

    // The editor's mailbox: written on any thread, drained by the open editor's timer.
    ParameterSlots editorParameters;
    BrowseCommands editorCommands;

    // Members in the order the player keeps them.
    PlayPosition playPosition = PlayPosition::defaultTransport();
    CMidiManager midiManager;
    std::atomic<bool> initialisationStarted{false};
    std::atomic<bool> initialisationComplete{false};
    std::atomic<float> masterTune{0.5f};
    std::atomic<float> octaveShift{0.0f};
    std::map<int32_t, std::unique_ptr<CVelmoraInstrument>> engineMap;
    std::atomic<bool> switchArmed{false};
    std::atomic<bool> switchPending{false};
    std::atomic<CVelmoraInstrument*> outgoingProxy{nullptr};
    std::atomic<CVelmoraInstrument*> currentProxy{nullptr};
    std::atomic<CVelmoraInstrument*> incomingProxy{nullptr};
    // Set by the message thread while the engine it faded out takes in its new preset: the
    // blocks after the fade stay silent, and their keys are followed, until the switch's
    // arming clears it and the next block brings the engine in.
    std::atomic<bool> incomingHeld{false};
    std::unique_ptr<CPresetManager> presetManager;
    CVPreset* currentPreset = nullptr;
    std::array<std::unique_ptr<juce::XmlElement>, kNumSnapshots> snapshots;
    std::atomic<int32_t> currentSnapshot{-1};
    int32_t lcdColour = 0;
    int32_t popupOnMouseOver = 1;
    int32_t popupOnClick = 1;
    int32_t showAssignments = 0;
    int32_t showAnimation = 1;
    int32_t litSnapshot = -1;
    bool snapshotsChanged = false;
    bool favouritesChanged = false;
    bool midiSettingsChanged = false;
    std::atomic<bool> nextPresetLatch{false};
    // Performance-parameter writes made while a switch is pending, the last per parameter
    // (-1: none); the switch's end sets them on the engine that becomes current.
    std::array<std::atomic<float>, kNumHostParameters> heldWrites;
    std::atomic<bool> previousPresetLatch{false};

    // Run-time state of this implementation.
    std::atomic<int> initialisationCount{0};
    std::atomic<bool> initialisationRequested{false};
    InitialisationTrigger initialisationTrigger{*this};
    std::atomic<bool> audioPrepared{false};
    std::atomic<double> preparedSampleRate{0.0};
    std::atomic<uint32_t> blocksProcessed{0};
    std::atomic<int32_t> lastBlockSamples{0};
    uint32_t blocksAtLastSwitchCheck = 0;
    int switchChecksWithoutBlock = 0;
    SwitchWatchdog switchWatchdog{*this};
    EngineIdleTimer engineIdleTimer{*this};
    juce::MidiBuffer switchMidi;
    // The block the outgoing engine fades out in keeps its own MIDI here, and the incoming
    // engine plays it at the start of its first block (with that block's MIDI): a note
    // played just as a preset is selected is not lost. Sized at construction; what would
    // not fit is dropped rather than allocated on the audio thread.
    static constexpr int kHeldSwitchMidiBytes = 4096;
    juce::MidiBuffer heldSwitchMidi;
    juce::MidiBuffer incomingMidi;
    // What the engines heard, kept on the audio thread for the hand-over at a switch: the
    // keys down (a bit per channel for each note), the pedal's last and first positions (-1:
    // none yet) and its channel, the position the incoming engine is told, and the keys
    // struck while a switch was under way.
    std::array<uint16_t, 128> heldKeyChannels{};
    int pedalValue = 0;
    int firstPedalValue = -1;
    juce::uint8 pedalChannel = 0;
    int handOverPedalValue = 0;
    // A key struck while an engine took in its preset reached no engine: if it goes up
    // before the incoming engine takes over, that engine plays it late, for as long as it
    // was held (heldSamples; -1 while it is down).
    struct StruckKey
    {
        juce::uint8 channel, note, velocity;
        bool heard = true;
        int64_t struckAt = 0;
        int64_t heldSamples = -1;
    };
    static constexpr int kMaxStruckKeys = 32;
    std::array<StruckKey, kMaxStruckKeys> struckKeys{};
    int numStruckKeys = 0;
    // The late notes' releases still to come, in the audio clock's samples. Audio thread.
    struct LateRelease
    {
        juce::uint8 channel, note;
        int64_t dueAt;
    };
    std::array<LateRelease, kMaxStruckKeys> lateReleases{};
    int numLateReleases = 0;
    // Samples rendered before the current block. Audio thread.
    int64_t audioClock = 0;
    uint32_t selectionPressesSeen = 0;
    int64_t pressSamplesLeft = 0;
    MidiManagerControllerSink midiControllerSink{midiManager};
    // Posted messages that select a preset (next, previous, snapshot recall), and how many
    // of them have run.
    std::atomic<uint32_t> selectionsPosted{0};
    std::atomic<uint32_t> selectionsRun{0};
    PendingSelectionGate selectionGate{*this};
    ControllerEventSink* controllerSink = &midiControllerSink;
    std::string lastPresetId;
    // Identifiers of the factory presets as the databases were read, until the start-up
    // preset has been chosen.
    std::vector<std::string> factoryReadOrder;
    std::vector<std::unique_ptr<juce::XmlElement>> olderFavourites;
    FileAsker fileAsker;
    FileWriteCounts fileWrites;
    DeferredWriteCounts deferredWrites;
    std::array<int, 4> handledMessages{};
    int userPresetSaves = 0;

    JUCE_DECLARE_NON_COPYABLE(Tonedeck)
};
