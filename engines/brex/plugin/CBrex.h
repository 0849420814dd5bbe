#pragma once

// CBrex: engine B's plug-in instance. It holds the engine's one program, its store settings,
// the MIDI event queue and controller state, and drives the synthesis core (through
// BrexCoreLink) with one command record. All instances of the engine file share one bank
// tree (SharedBankTree): the first builds it, the last deletes it.
//
// The host plumbing, render guard, event queue, controllers and MIDI decoding are the shared
// engine plug-in base's (EnginePlugin); this class adds engine B's program and its handlers.
//
// Threads. The audio thread runs processReplacing / process and processEvents; the message
// thread runs construction, destruction, parameter changes, chunks, sample-rate changes and
// preset loads. Whatever must not overlap a render (a preset load, a chunk, a rate change)
// runs inside the render guard's exclusive section: a render that starts meanwhile zeroes
// its outputs and holds its events, controllers included, for the next render; the audio
// thread never waits. A single parameter change from another thread never opens a section
// while audio runs: it is posted to the parameter inbox and applied at the top of the next
// render. Parameter changes the render makes itself (MIDI controllers, ramps, tempo) run on
// the audio thread inside the render.
// A MIDI program change only moves the preset position there; the load is deferred to the
// message thread (DeferredProgramChange).

#include "engine_framework/EnginePlugin.h"
#include "engine_framework/SessionPaths.h"
#include "engine_framework/SharedStore.h"
#include "engines/brex/plugin/BrexCoreLink.h"
#include "engines/brex/plugin/BrexParameterTable.h"
#include "engines/brex/plugin/BrexProgram.h"
#include "engines/brex/synth/BrexCommand.h"
#include "platform/vst2/AudioEffectX.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class BankTree;

namespace brex
{

class CBrex : public EnginePlugin<CBrex>, public SharedStore<CBrex>
{
public:
    static constexpr int32_t kVstParameterCount = 344;
    static constexpr int32_t kChunkSize = 3388;
    static constexpr int32_t kMaxQueuedEvents = kEventQueueSize - 1;
    static constexpr EngineIdentity kIdentity{
        ('B' << 16) | ('X' << 8) | '2', "Brex 2", "Brex", "Velmora", 2200, 2, true, true};
    static constexpr StoreIdentity kStore{"Velmora:Wavorium:Brex2",
                                          "BREX",
                                          "Software\\Velmora\\Wavorium\\Brex2",
                                          "Your Brex is not correcty installed",
                                          ".kzw",
                                          "Brex Preset File (*.kzw)|*.kzw||"};

    // core: the synthesis core to drive (null: an own BrexCore). Message thread.
    explicit CBrex(audioMasterCallback hostCallback, std::unique_ptr<BrexCoreLink> core = nullptr);
    ~CBrex() override;

    // --- AudioEffectX -------------------------------------------------------------------
    void setSampleRate(float rate) override;
    void setProgram(VstInt32 program) override;
    void setProgramName(char* name) override { storeName(program.name, name); }
    // A host's buffer holds a name field.
    void getProgramName(char* name) override { copyText(name, sizeof program.name, program.name); }
    void getParameterLabel(VstInt32 index, char* label) override;
    void getParameterDisplay(VstInt32 index, char* text) override;
    void getParameterName(VstInt32 index, char* text) override;
    VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset) override;

    // --- VstInstInterface ---------------------------------------------------------------
    void noteEvent(int note, int velocity, int channel) override;
    const char* getParameterDisplay(int index) override;
    const char* getParameterLongName(int index) override;
    bool isParameterValid(int index) override { return BrexParameterTable::isHostParameter(index); }
    const SessionPaths* getSessionPaths() override { return &paths; }

    // --- Presets and selection (message thread) -------------------------------------------
    // The default preset into the record (name "defaut"); nothing is sent to the core.
    void loadDefaultPreset();
    // 0 loaded; 1 when the preset's text cannot be opened (record and core untouched).
    int32_t loadCurrentPreset();
    // Each index wraps; the positions go into the record; then the load. Its answer.
    int32_t selectPreset(int32_t bank, int32_t subBank, int32_t preset);
    // Stores a preset text's value for a key into the float the text fills.
    void setProgramValueByKey(const char* key, float value) noexcept;

    // The controller map file: 0, or 1 when it cannot be opened.
    int32_t loadControllerMap();
    int32_t saveControllerMap();

    // Audio thread: a controller message other than the fixed ones.
    void applyController(int controller, int value) noexcept;

    // --- State for the lib object and tests -------------------------------------------------
    BankTree* getBankTree() const noexcept { return tree; }
    const BrexProgram& getProgramRecord() const noexcept { return program; }
    int32_t getCurrentBank() const noexcept { return presetPosition.bank; }
    int32_t getCurrentSubBank() const noexcept { return presetPosition.subBank; }
    int32_t getCurrentPreset() const noexcept { return presetPosition.preset; }
    int32_t getPresetCount() const noexcept { return presetPosition.presetCount; }
    int32_t getMidiChannelFilter() const noexcept { return channelFilter; }
    const bxmCommand& getCommandRecord() const noexcept { return record; }
    // Bank names for the lib object (negative bank: current bank, negative sub-bank: current).
    std::string subBankName(int32_t bank, int32_t subBank) const
    {
        return presetPosition.subBankNameOf(tree, bank, subBank);
    }
    std::string presetName(int32_t bank, int32_t subBank, int32_t preset) const
    {
        return presetPosition.presetNameOf(tree, bank, subBank, preset);
    }

private:
    friend class EnginePlugin<CBrex>;

    void start();
    // The render with the state owned (the base has let it in).
    template <bool Accumulate>
    void renderOwned(float** inputs, float** outputs, VstInt32 frames) noexcept;
    void readHostTime() noexcept;
    void sendTransport(bool running) noexcept;
    void handleProgramChange(int32_t program) noexcept;
    void silence() noexcept;
    void* chunkRecord() noexcept { return &program; }

    // MIDI, decoded by the base (CBrexAudio.cpp), on the audio thread with the state owned.
    bool passesChannel(int status) const noexcept
    {
        // Only channel messages carry a channel; system messages always pass.
        return status < 0x80 || status >= 0xF0 || channelFilter < 1 || channelFilter > 16 ||
               (status & 0x0F) + 1 == channelFilter;
    }
    // Every message is taken (transport start and stop among the system ones).
    static bool takesMessage(int) noexcept { return true; }
    void onController(int controller, int value) noexcept;
    void onSustainPedal(int value) noexcept { applyController(64, value); }
    void onAllSoundOff() noexcept { silence(); }
    // A key's pressure, or (note -1) the channel's.
    void onPressure(int note, float amount) noexcept;
    void onPitchBend(float position) noexcept;
    void onProgramChange(int number) noexcept { handleProgramChange(number); }
    void onSystemMessage(int status) noexcept;
    void runDeferredLoad() { loadCurrentPreset(); }

    // Parameter updates (CBrexParameters.cpp), on the caller's thread.
    void storeValue(int32_t index, float value) noexcept;
    // A change applied at once, by a thread that owns the state (RenderGuard::mayChangeHere).
    void applyParameterNow(int32_t index, float value) noexcept;
    void applyParameter(int32_t index, float value) noexcept { applyParameterNow(index, value); }
    float storedValue(int32_t index) const noexcept
    {
        const int32_t at = BrexParameterTable::programFloatOf(index);
        return at >= 0 ? program.values[at] : 0.0f;
    }
    static bool isNormalised(int32_t index) noexcept
    {
        return BrexParameterTable::isNormalised(index);
    }
    // The update of an index: the handler of its row's group (BrexParameterTable), given the
    // index and the row's target.
    void update(int32_t index) noexcept;
    using UpdateHandler = void (CBrex::*)(int32_t index, const BrexTarget& target) noexcept;
    static const std::array<UpdateHandler, kBrexUpdateCount> updateHandlers;
    float f(int32_t programFloat) const noexcept { return program.values[programFloat]; }
    void send(BrexCommand code) noexcept { core->command(static_cast<int>(code), record); }
    void updateCord(int32_t index, const BrexTarget& target) noexcept;
    void updateVcaEnvelope(int32_t index, const BrexTarget& target) noexcept;
    void updateAuxEnvelope(int32_t index, const BrexTarget& target) noexcept;
    void updateVcaLevel(int32_t index, const BrexTarget& target) noexcept;
    void updateFilterBank(int32_t index, const BrexTarget& target) noexcept;
    void updateFilterBankVolume(int32_t index, const BrexTarget& target) noexcept;
    void updateFilterSettings(int32_t index, const BrexTarget& target) noexcept;
    void updateFilterModulation(int32_t index, const BrexTarget& target) noexcept;
    void updateFilterSequencer(int32_t index, const BrexTarget& target) noexcept;
    void updateOscillatorSettings(int32_t index, const BrexTarget& target) noexcept;
    void updateOscillatorFm(int32_t index, const BrexTarget& target) noexcept;
    void updateOscillatorPwm(int32_t index, const BrexTarget& target) noexcept;
    void updateOscillatorSequencer(int32_t index, const BrexTarget& target) noexcept;
    void updateMixerChannel(int32_t index, const BrexTarget& target) noexcept;
    void updateNoise(int32_t index, const BrexTarget& target) noexcept;
    void updateMaster(int32_t index, const BrexTarget& target) noexcept;
    void updateFollowerBases(int32_t index, const BrexTarget& target) noexcept;
    void updateBusGains(int32_t index, const BrexTarget& target) noexcept;
    void updateTestTone(int32_t index, const BrexTarget& target) noexcept;
    void updateGlide(int32_t index, const BrexTarget& target) noexcept;
    void updatePlayMode(int32_t index, const BrexTarget& target) noexcept;
    void updateDetune(int32_t index, const BrexTarget& target) noexcept;
    void updateVoices(int32_t index, const BrexTarget& target) noexcept;
    void updateFollowerScales(int32_t index, const BrexTarget& target) noexcept;
    void updateWheel(int32_t index, const BrexTarget& target) noexcept;
    void updateLfo(int32_t index, const BrexTarget& target) noexcept;
    void updateDelay(int32_t index, const BrexTarget& target) noexcept;
    void updateChorus(int32_t index, const BrexTarget& target) noexcept;
    void updateChorusSwitches(int32_t index, const BrexTarget& target) noexcept;
    // The sequencer's push buttons: a command on each press and each release.
    void updateAction(int32_t index, const BrexTarget& target) noexcept;
    // Bank, sub-bank or preset position (also the render path's program change).
    void updateSelection(int32_t index, const BrexTarget& target = {}) noexcept;
    // The modulation sources, effects and sequencer (CBrexModulation.cpp).
    void updateSequencerSettings(int32_t index, const BrexTarget& target) noexcept;
    void updateSequencerStep(int32_t index, const BrexTarget& target) noexcept;
    void updatePads(int32_t index, const BrexTarget& target) noexcept;
    void updateFollower(int32_t index, const BrexTarget& target) noexcept;
    void updateKeyFollower(int32_t index, const BrexTarget& target) noexcept;
    void updateSampleHold(int32_t index, const BrexTarget& target) noexcept;
    void updateTriggerDelay(int32_t index, const BrexTarget& target) noexcept;
    void updatePhaser(int32_t index, const BrexTarget& target) noexcept;
    void updateEffectSelector(int32_t index, const BrexTarget& target) noexcept;
    void updateRingModulator(int32_t index, const BrexTarget& target) noexcept;
    void updateFrequencyShifter(int32_t index, const BrexTarget& target) noexcept;
    void updateVowel(int32_t index, const BrexTarget& target) noexcept;
    void updateVowelFormant(int32_t index, const BrexTarget& target) noexcept;
    static int32_t filterBase(int32_t filter) noexcept;
    static int32_t oscillatorBase(int32_t oscillator) noexcept;
    float vcaLevelDb(int32_t vca) const noexcept;
    void sendVcaLevel(int32_t vca) noexcept;
    void sendPlayMode(bool fromDetune) noexcept;
    // The LFO and sequencer tempo cells: sync flag, tempo, tempo ratio of the rate.
    void tempoCells(bool synced, float rate) noexcept;
    void setCord(int32_t destination, float value) noexcept;
    void resetFilterBank() noexcept;
    static int32_t numberFromPosition(float position, int32_t count) noexcept;

    // Selection and names (CBrexPresets.cpp).
    void refreshCounts() noexcept;
    void writeProgramPath();
    void splitProgramPath();
    void relocateByNames();

    std::unique_ptr<BrexCoreLink> core;
    bxmCommand record;
    BrexProgram program{};

    float ownSampleRate = 44100.0f;
    float inverseSampleRate = 1.0f / 44100.0f;
    int32_t lastBeat = -1;
    bool transportRunning = false;
    // Set by a rate change (message thread, inside the exclusive section), taken by the next
    // render (audio thread), which silences the core first.
    std::atomic<bool> renderInterrupted{false};
    int32_t channelFilter = -1;

    std::atomic<bool> programChangePending{false};
    // The most the general volume plays, in dB: held by each program loaded (setProgram).
    std::atomic<float> masterCeilingDb{12.0f};
    void holdMasterCeiling() noexcept;
    float masterDb(float x) const noexcept;

    std::array<int32_t, 13> actionLatches{};

    // Display texts and long names, valid until the next such call.
    char textBuffer[256] = {};
};

} // namespace brex
