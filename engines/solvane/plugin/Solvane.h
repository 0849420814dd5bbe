#pragma once

// Solvane: engine A's plug-in instance inside the engine file "solvane.dll". It holds the
// engine's one program, the command record through which every change reaches the embedded
// synthesis core, the MIDI event queue of the current block, the controller ramps and learn
// tables, the bank position and the store settings. All instances of the engine file share
// one bank tree (SharedBankTree): the first builds it, the last deletes it.
//
// Threads. The audio thread runs processReplacing / process and processEvents, and with them
// MIDI controllers, ramps and host-tempo re-sends (all through applyParameter, inside the
// render bracket). The message thread runs construction, destruction, chunks, program
// re-sends and rate changes, each inside the render guard's exclusive section: a render that
// starts meanwhile writes silence and returns, the audio thread never waits. A single
// parameter change from any thread goes through the base (EnginePlugin).
// busyCount (a preset selection in progress) makes renders silent while input still flows.
// A MIDI program change only moves the preset position on the audio thread; the load it
// asks for runs on the message thread (DeferredProgramChange: its poll timer where the
// engine file has a message loop, else the host's effIdle).

#include "engine_framework/EnginePlugin.h"
#include "engine_framework/SessionPaths.h"
#include "engine_framework/SharedStore.h"
#include "engines/solvane/plugin/SolvCurves.h"
#include "engines/solvane/plugin/SolvParameterTable.h"
#include "engines/solvane/plugin/SolvProgram.h"
#include "engines/solvane/synth/SolvCommandRecord.h"
#include "engines/solvane/synth/solvCore.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class BankTree;

namespace solvane
{

// Sees every command, connect and disconnect on its way to the core (tests). Called on the
// thread that sends; must not allocate when it is called from the render.
class SolvCoreTap
{
public:
    virtual ~SolvCoreTap() = default;
    virtual void command(int code, const SolvCommandRecord& record) = 0;
    virtual void connect(int voice, int source, int destination) = 0;
    virtual void disconnect(int voice, int destination, int source) = 0;
};

class Solvane : public EnginePlugin<Solvane>, public SharedStore<Solvane>
{
public:
    using T = SolvParameterTable;

    static constexpr int32_t kChunkSize = 740;
    static constexpr int32_t kControllerMapParameters = 194;
    static constexpr int32_t kClockIntervals = 8; // MIDI clock intervals averaged
    static constexpr EngineIdentity kIdentity{
        ('S' << 16) | ('O' << 8) | 'L', "solvane", "Solvane K.V.", "Velmora", 1600, 2, true, true};
    static constexpr StoreIdentity kStore{"Velmora:Wavorium:solvane",
                                          "SOLV",
                                          "Software\\Velmora\\Wavorium\\solvane",
                                          "Your solvane is not correcty installed",
                                          ".solvbank",
                                          "Solvane Preset File (*.solvbank)|*.solvbank||",
                                          vstFourCC('V', 's', 'o', 'l'),
                                          vstFourCC('V', 's', 'o', 'b'),
                                          vstFourCC('a', 's', 'u', 'p')};
    // Switch-cord identifiers of the core's routing.
    static constexpr int32_t kExternalFeedback = 2;
    static constexpr int32_t kExternalInput = 1;

    explicit Solvane(audioMasterCallback hostCallback);
    ~Solvane() override;

    Solvane(const Solvane&) = delete;
    Solvane& operator=(const Solvane&) = delete;

    // --- AudioEffectX -------------------------------------------------------------------
    void setSampleRate(float rate) override;
    void setProgramName(char* name) override { storeName(program.name, name); }
    // A host's buffer holds a name field.
    void getProgramName(char* name) override { copyText(name, sizeof program.name, program.name); }
    void getParameterLabel(VstInt32 index, char* label) override;
    void getParameterName(VstInt32 index, char* text) override;
    // The VST 2 face keeps the SDK's empty display; the texts come through VstInstInterface.
    void getParameterDisplay(VstInt32, char* text) override
    {
        if (text != nullptr)
            *text = 0;
    }
    VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset) override;
    bool getOutputProperties(VstInt32 index, VstPinProperties* properties) override;
    bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override;
    bool copyProgram(VstInt32 destination) override;

    // --- Own operations -------------------------------------------------------------------
    // Message thread: makes program current and sends every parameter again (waveform
    // changes then keep the stored widths).
    virtual void setProgramAndResend(VstInt32 program);
    virtual void setHostBlockSize(VstInt32 size);
    // Asks the host for its vendor or product text.
    bool isHostFxpansion();
    bool isHostProTools();
    bool isHostDigitalPerformer();
    bool isHostLogic();
    bool isHostVelmoraAudioUnit();

    // --- VstInstInterface ---------------------------------------------------------------
    // Audio thread (inside the render): a note through the core's note event command.
    void noteEvent(int note, int velocity, int channel) override;
    const char* getParameterDisplay(int index) override;
    const char* getParameterLongName(int index) override;
    bool isParameterValid(int index) override { return T::isLearnable(index); }
    const SessionPaths* getSessionPaths() override { return &paths; }

    // --- Selection and the store (SolvanePresets.cpp), message thread ----------------------
    // Each index wraps (at or past its count: 0, negative: the last); the fractions go into
    // slots 144-146; then the load. 1 without loading when a count is 0 (the slot is 0).
    int32_t selectPreset(int32_t bank, int32_t subBank, int32_t preset);
    // Loads the preset at the current position: all notes off, core reset, the default
    // program, the text, the re-send. 0, or 1 when its text cannot be opened (the record
    // then holds the default program and nothing was sent).
    int32_t loadPreset();
    // The controller map "save\controlMidi": 0, or 1 when it cannot be opened.
    int32_t readControllerMap();
    int32_t writeControllerMap();
    // Stores a preset text's value for a key: table keys and the matrix keys of lines 1-6.
    // False (nothing stored) for any other key.
    bool setProgramValueByKey(const std::string& key, float value) noexcept;
    std::string subBankName(int32_t bank, int32_t subBank) const;
    std::string presetName(int32_t bank, int32_t subBank, int32_t preset) const;

    // --- State for the engine object and tests --------------------------------------------
    BankTree* getBankTree() const noexcept { return tree; }
    const SolvProgram& getProgramRecord() const noexcept { return program; }
    const SolvCommandRecord& getCommandRecord() const noexcept { return command; }
    const solvCore& getCore() const noexcept { return core; }
    int32_t getMidiChannelFilter() const noexcept { return midiChannel; }
    int32_t getBankIndex() const noexcept { return bankIndex; }
    int32_t getSubBankIndex() const noexcept { return subBankIndex; }
    int32_t getPresetIndex() const noexcept { return presetIndex; }
    // The names of the current preset's position, as the program's path gave them.
    const char* getBankName() const noexcept { return bankName; }
    const char* getSubBankName() const noexcept { return subBankName_; }
    const char* getPresetName() const noexcept { return presetName_; }
    bool isProgramChangePending() const noexcept { return programChangePending != 0; }
    bool isControllerMapChanged() const noexcept { return controllerMap.changed; }
    // Counts of the current position (tests set them to reach positions without a store).
    void setPositionCounts(int32_t banks, int32_t subBanks, int32_t presets) noexcept;
    // A preset selection in progress (Part of the selection): renders are silent meanwhile.
    void setBusy(bool busy) noexcept { busyCount.store(busy ? 1 : 0); }
    // Tests: a rate change that a render overtakes.
    void setRateChanging(bool changing) noexcept { rateChanging.store(changing ? 1 : 0); }
    void setCoreTap(SolvCoreTap* observer) noexcept { tap = observer; }

private:
    friend class EnginePlugin<Solvane>;

    void startSequence();
    // The render with the state owned (the base has let it in).
    template <bool Accumulate>
    void renderOwned(float** inputs, float** outputs, VstInt32 frames) noexcept;
    void* chunkRecord() noexcept { return &program; }
    void readHostTempo() noexcept;
    void setTempo(double bpm) noexcept;
    void handleController(int32_t controller, int32_t value) noexcept;
    void handleProgramChange(int32_t program) noexcept;
    void handleClock(int32_t offset) noexcept;
    void allNotesOffAndReset() noexcept;

    // MIDI, decoded by the base (SolvaneAudio.cpp), on the audio thread with the state owned.
    bool passesChannel(int status) const noexcept
    {
        // A channel message on another channel is skipped; the rest of the list still counts.
        return status < 0x80 || status >= 0xF0 || midiChannel <= 0 ||
               (status & 0x0F) + 1 == midiChannel;
    }
    int32_t eventOffset(VstInt32 deltaFrames) const noexcept
    {
        return deltaFrames > 0 ? deltaFrames : 0;
    }
    void onClock(int32_t offset, bool stateOwned) noexcept;
    void onController(int controller, int value) noexcept;
    void onSustainPedal(int value) noexcept;
    void onAllSoundOff() noexcept { allNotesOffAndReset(); }
    // A key's pressure, or (note -1) the channel's.
    void onPressure(int note, float amount) noexcept;
    void onPitchBend(float position) noexcept { applyParameter(T::kBendWheel, position); }
    void onProgramChange(int number) noexcept { handleProgramChange(number); }

    // The parameter path (SolvaneParameters.cpp), on the caller's thread.
    void applyParameter(int32_t index, float value) noexcept;
    float storedValue(int32_t index) const noexcept
    {
        const int32_t s = T::slotOf(index);
        return s >= 0 ? program.slots[s] : 0.0f;
    }
    static bool isNormalised(int32_t index) noexcept { return T::isHostParameter(index); }
    // The sender of the index's group (its row in the parameter table).
    void runGroup(int32_t index) noexcept;
    float slot(int32_t s) const noexcept { return program.slots[s]; }
    bool on(int32_t s) const noexcept { return program.slots[s] >= 0.5f; }
    // A parameter's stored value by its index (the slot of its row), and whether it is on.
    float valueOf(int32_t index) const noexcept { return program.slots[T::slotOf(index)]; }
    bool isOn(int32_t index) const noexcept { return valueOf(index) >= 0.5f; }
    void send(SolvCommand code) noexcept;
    void connect(int voice, int source, int destination) noexcept;
    void disconnect(int voice, int destination, int source) noexcept;
    template <typename Step>
    void forEachVoice(SolvCommand code, Step&& step) noexcept;
    // The group senders, one per SolvParameterGroup; each reads what it needs of the row.
    using Row = SolvParameterRow;
    void sendLevel(const Row& row) noexcept;
    void sendGlide(const Row& row) noexcept;
    void sendGlidePedal(const Row& row) noexcept;
    void sendTune(const Row& row) noexcept;
    void sendDetune(const Row& row) noexcept;
    void sendChorus(const Row& row) noexcept;
    void sendDelayLine(const Row& row) noexcept;
    void sendDelayMix(const Row& row) noexcept;
    void sendDelay(const Row& row) noexcept;
    void sendBendWheel(const Row& row) noexcept;
    void sendWheel(const Row& row) noexcept;
    void sendModulation(const Row& row) noexcept;
    void sendFine(const Row& row) noexcept;
    void sendMixer(const Row& row) noexcept;
    void sendWidth(const Row& row) noexcept;
    void sendFilter(const Row& row) noexcept;
    void sendContour(const Row& row) noexcept;
    void sendLfo(const Row& row) noexcept;
    void sendLfoShape(const Row& row) noexcept;
    void sendReleasePedal(const Row& row) noexcept;
    void sendReferenceTone(const Row& row) noexcept;
    void sendBendRange(const Row& row) noexcept;
    void sendMatrixSwitch(const Row& row) noexcept;
    void sendMatrixAmount(const Row& row) noexcept;
    void sendMatrixOutput(const Row& row) noexcept;
    void sendMatrixInput(const Row& row) noexcept;
    void sendPosition(const Row& row) noexcept;
    void sendOscillator(const Row& row) noexcept;
    void sendOscillatorSync(const Row& row) noexcept;
    void sendNoise(const Row& row) noexcept;
    void sendExternal(const Row& row) noexcept;
    void sendKeyboardTracking(const Row& row) noexcept;
    void sendVoiceAssignment(const Row& row) noexcept;
    void sendSoftDistortion(const Row& row) noexcept;
    void sendArpeggiator(const Row& row) noexcept;
    // Their helpers.
    void sendVoiceDetune() noexcept;
    void sendDelayTime(int32_t timeIndex) noexcept;
    // The record's tempo sync: the host tempo and division when synced, else 120 and 1.
    void setTempoSync(bool synced, float division) noexcept;
    int32_t matrixRoute(const Row& row, int32_t none) noexcept;
    void sendSwitchCord(int32_t& state, bool wanted, int source, int destination) noexcept;
    // The waveform step of osc 0-2 into the record; with widthReset against the last value.
    void fillWaveform(int32_t osc, bool widthReset) noexcept;

    static int32_t positionOf(float fraction, int32_t count) noexcept;
    void refreshCounts() noexcept;
    void runDeferredLoad();
    void splitProgramPath() noexcept;
    static void admitValues(SolvProgram& record, const SolvProgram& before) noexcept;
    void relocateByNames();
    const char* writeText(const char* format, ...) noexcept;

    // Fields in the order of the engine's own layout where it matters to nobody else.
    std::atomic<int32_t> busyCount{0};
    // The most the general level plays: held by each program loaded (setProgramAndResend).
    std::atomic<float> volumeCeiling{1.0f};
    void holdVolumeCeiling() noexcept;
    float volumeOf(float x) const noexcept;
    int32_t programChangePending = 0;
    int32_t outputCount = 2;
    SolvProgram program{};
    int32_t programCount = 1;
    float rate = 44100.0f;
    SolvCommandRecord command;
    solvCore core;

    int32_t midiChannel = -1;

    int32_t bankCount = 0;
    int32_t subBankCount = 0;
    int32_t presetCount = 0;
    char bankName[24] = {};
    char subBankName_[24] = {};
    char presetName_[24] = {};
    char rememberedBankName[24] = {};
    char rememberedSubBankName[24] = {};
    char rememberedPresetName[24] = {};
    int32_t presetIndex = 0;
    int32_t subBankIndex = 0;
    int32_t bankIndex = 0;
    char textBuffer[64] = {};

    std::atomic<int32_t> rateChanging{0};
    // MIDI clock: frames rendered so far, the frame of the last clock and recent intervals.
    int64_t renderedFrames = 0;
    int64_t lastClockFrame = -1;
    std::array<int64_t, kClockIntervals> clockIntervals{};
    int32_t clockIntervalCount = 0;
    int32_t clockIntervalNext = 0;

    std::array<int32_t, T::kMatrixLines> matrixOutputCord{};
    std::array<int32_t, T::kMatrixLines> matrixInputCord{};
    int32_t osc1Cord = 1;
    int32_t osc2Cord = 1;
    int32_t osc3Cord = 1;
    int32_t noiseCord = 1;
    int32_t externalCord = 1;
    int32_t renderActive = 0;
    int32_t resending = 0;
    std::array<float, 3> lastWave{};

    SolvCoreTap* tap = nullptr;
};

} // namespace solvane
