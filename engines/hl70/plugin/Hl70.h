#pragma once

// Hl70: engine C's plug-in instance. It holds the engine's one 5392-byte program (eight
// patch blocks of 142 floats, the globals, the preset path and the name), its store
// settings, the MIDI event queue, controller ramps and learn state, the patch-to-voice table
// and the routing state of its eight voices, and drives the synthesis core (through
// Hl70CoreLink) with one command record. All instances of the engine file share one bank
// tree (SharedBankTree): the first builds it, the last deletes it.
//
// The host plumbing, render guard, event queue, controllers, preset position and MIDI
// decoding are the shared engine plug-in base's (EnginePlugin); this class adds engine C's
// program, its routing and its handlers.
//
// Threads. The audio thread runs processReplacing / process and processEvents; the message
// thread runs construction, destruction, chunks, program and sample-rate changes and preset
// loads. Those message-thread calls share the command record, the routing state and the core
// with the render, so each runs inside the render guard's exclusive section: a render that
// starts meanwhile leaves its outputs silent and holds its events, controllers included, for
// the next one, which first silences and resets the core; the audio thread never waits. A
// single parameter change from a thread that does not own the state never opens a section
// while audio runs: it is posted to the parameter inbox and taken at the next render's top.
// Parameter
// changes the render makes itself (MIDI controllers, ramps, tempo re-sends) run on the audio
// thread inside the render. A MIDI program change only moves the preset position there; the
// load is deferred to the message thread (DeferredProgramChange).

#include "engine_framework/EnginePlugin.h"
#include "engine_framework/SessionPaths.h"
#include "engine_framework/SharedStore.h"
#include "engines/hl70/plugin/Hl70CoreLink.h"
#include "engines/hl70/plugin/Hl70ParameterTable.h"
#include "engines/hl70/synth/Hl70Command.h"
#include "platform/vst2/AudioEffectX.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class BankTree;
class CCPFileIO;

namespace hl70
{

// The program record, byte-exact: floats 0-1135 the patch blocks, 1136-1297 the globals,
// bytes 5192-5289 the preset path, 5290-5391 the name (at most 49 characters, so that it
// never reaches float 1335).
struct Hl70Program
{
    static constexpr size_t kPathOffset = 5192;
    static constexpr size_t kPathSize = 98;
    static constexpr size_t kNameOffset = 5290;
    static constexpr size_t kMaxNameLength = 49;

    float values[Hl70ParameterTable::kProgramFloatCount];

    char* path() noexcept { return reinterpret_cast<char*>(values) + kPathOffset; }
    const char* path() const noexcept
    {
        return reinterpret_cast<const char*>(values) + kPathOffset;
    }
    char* name() noexcept { return reinterpret_cast<char*>(values) + kNameOffset; }
    const char* name() const noexcept
    {
        return reinterpret_cast<const char*>(values) + kNameOffset;
    }
};
static_assert(sizeof(Hl70Program) == 5392, "the program record is 5392 bytes");

class Hl70 : public EnginePlugin<Hl70>, public SharedStore<Hl70>
{
public:
    using T = Hl70ParameterTable;

    static constexpr int32_t kChunkSize = 5392;
    static constexpr int32_t kMaxQueuedEvents = kEventQueueSize - 1;
    static constexpr int32_t kVoices = 8;
    static constexpr int32_t kLines = 10;
    static constexpr size_t kNameCapacity = 24; // 23 characters and the terminator
    static constexpr EngineIdentity kIdentity{
        ('H' << 16) | ('L' << 8) | 'W', "HL-70", "HL70 K.V.", "Velmora", 1600, 0, false, false};
    static constexpr float kZeroTempo = 0.0001f;
    static constexpr StoreIdentity kStore{"Velmora:Wavorium:Hl70",
                                          "HL70",
                                          "Software\\Velmora\\Wavorium\\Hl70",
                                          "Your HL-70 is not correcty installed",
                                          ".rtq",
                                          "Hl70 Preset File (*.rtq)|*.rtq||",
                                          vstFourCC('V', 'h', 'l', 'v'),
                                          vstFourCC('H', 'r', 't', 'q'),
                                          vstFourCC('a', 's', 'u', 'p')};
    static constexpr int32_t kStartBankFromEnd = 1, kStartSubBank = 8, kStartPreset = 19;

    // core: the synthesis core to drive (null: an own hl70Core). Message thread.
    explicit Hl70(audioMasterCallback hostCallback, std::unique_ptr<Hl70CoreLink> core = nullptr);
    ~Hl70() override;

    // --- AudioEffectX -------------------------------------------------------------------
    void setSampleRate(float rate) override;
    void setProgram(VstInt32 program) override;
    void setProgramName(char* name) override;
    void getProgramName(char* name) override;
    bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override;
    bool copyProgram(VstInt32 destination) override;
    void getParameterLabel(VstInt32 index, char* label) override;
    void getParameterDisplay(VstInt32 index, char* text) override;
    void getParameterName(VstInt32 index, char* text) override;
    VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset) override;
    bool getOutputProperties(VstInt32 index, VstPinProperties* properties) override;
    VstInt32 getMidiProgramName(VstInt32, MidiProgramName*) override { return -1; }
    VstInt32 getCurrentMidiProgram(VstInt32, MidiProgramName*) override { return -1; }

    // --- VstInstInterface ---------------------------------------------------------------
    void noteEvent(int note, int velocity, int channel) override;
    const char* getParameterDisplay(int index) override { return getDisplayText(index); }
    const char* getParameterLongName(int index) override { return getLongParameterName(index); }
    bool isParameterValid(int index) override { return T::isParameterValid(index); }
    const SessionPaths* getSessionPaths() override { return &paths; }

    // --- Texts (one buffer shared by both; valid until the next call) ----------------------
    const char* getDisplayText(int32_t index);
    const char* getLongParameterName(int32_t index);

    // --- Presets (message thread) -----------------------------------------------------------
    void setDefaultProgram() noexcept;
    void initVoiceBlockDefaults(int32_t block) noexcept;
    // Positions wrap; the fractions go into the record; then the load. Its answer.
    int32_t selectPreset(int32_t bank, int32_t subBank, int32_t preset);
    // 0 loaded; 1 when "Parametres" cannot be opened (nothing sent, defaults kept).
    int32_t loadPreset();
    // A preset file's value for key into the program: block 0..7 a patch key, -1 a global.
    void setValueByKey(const char* key, float value, int32_t block) noexcept;
    // The key text of a parameter and its program value; an empty key where none.
    // groupB false: group A (block >= 0) or globals 496; true: group B or globals 2000.
    std::string keyForParameter(bool groupB, int32_t local, int32_t block, float& value) const;

    // The controller map: 0, or 1 when it cannot be opened.
    int32_t loadControllerMap();
    int32_t saveControllerMap();

    // Audio thread: a controller message below 123.
    void handleController(int32_t controller, int32_t value) noexcept;
    // Every patch parameter (0-495, 1000-1351) sent again.
    void resendAllVoiceParameters() noexcept;

    // --- State for the engine object and tests ---------------------------------------------
    BankTree* getBankTree() const noexcept { return tree; }
    const Hl70Program& getProgramRecord() const noexcept { return program; }
    const Hl70CommandRecord& getCommandRecord() const noexcept { return record; }
    int32_t getCurrentBank() const noexcept { return presetPosition.bank; }
    int32_t getCurrentSubBank() const noexcept { return presetPosition.subBank; }
    int32_t getCurrentPreset() const noexcept { return presetPosition.preset; }
    int32_t getBankSlotCount() const noexcept { return presetPosition.bankCount; }
    int32_t getSubBankCount() const noexcept { return presetPosition.subBankCount; }
    int32_t getPresetCount() const noexcept { return presetPosition.presetCount; }
    bool isReady() const noexcept { return started; }
    int32_t voicesOfBlock(int32_t block) const noexcept
    {
        return block >= 0 && block < kVoices ? patchVoiceCount[static_cast<size_t>(block)] : 0;
    }
    int32_t voiceOfBlock(int32_t block, int32_t i) const noexcept
    {
        return block >= 0 && block < kVoices && i >= 0 && i < kVoices
                   ? patchVoices[static_cast<size_t>(block)][static_cast<size_t>(i)]
                   : -1;
    }
    std::string subBankName(int32_t bank, int32_t subBank) const;
    std::string presetName(int32_t bank, int32_t subBank, int32_t preset) const;
    std::string bankName(int32_t bank) const;

private:
    friend class EnginePlugin<Hl70>;

    // Per voice: which stages are in its two layers and which links it holds.
    struct Routing
    {
        bool hpf1 = false, lpf1 = false, hpf2 = false, lpf2 = false;
        bool sine1 = false, sine2 = false, mixing = false;
        bool pwm1 = false, pwm2 = false, trigger1 = false, trigger2 = false;
        std::array<int32_t, kLines> lineInput{};  // destination input of line n, -1 none
        std::array<int32_t, kLines> lineSource{}; // source feeding line n, -1 none
    };

    void start();
    // The render with the state owned (the base has let it in); engine C takes no input.
    template <bool Accumulate>
    void renderOwned(float** inputs, float** outputs, VstInt32 frames) noexcept;
    // A block the base kept out: the next render starts with the core silenced and reset.
    void onBlockRefused() noexcept { renderInterrupted = true; }
    void* chunkRecord() noexcept { return &program; }
    void readHostTempo() noexcept;
    // MIDI, decoded by the base (Hl70Audio.cpp), on the audio thread with the state owned.
    void onController(int controller, int value) noexcept;
    void onSustainPedal(int value) noexcept { handleController(64, value); }
    void onAllSoundOff() noexcept { allNotesOff(); }
    // A key's pressure, or (note -1) the channel's.
    void onPressure(int note, float amount) noexcept;
    void onPitchBend(float position) noexcept { applyParameter(T::kPitchBend, position); }
    void onProgramChange(int number) noexcept { handleProgramChange(number); }
    void handleProgramChange(int32_t program) noexcept;
    void moveMenu(int32_t index, int32_t number, int32_t count) noexcept;
    void allNotesOff() noexcept;

    // Parameter store and send (Hl70Mapping.cpp), on the caller's thread.
    void applyParameter(int32_t index, float value) noexcept;
    float storedValue(int32_t index) const noexcept { return getValue(index); }
    static bool isNormalised(int32_t index) noexcept { return T::isHostParameter(index); }
    void resend(int32_t index) noexcept { applyParameter(index, getValue(index)); }
    float getValue(int32_t index) const noexcept;
    float patch(int32_t block, int32_t patchFloat) const noexcept
    {
        return program.values[T::kPatchFloats * block + patchFloat];
    }
    float global(int32_t programFloat) const noexcept { return program.values[programFloat]; }
    void send(Hl70Command command) noexcept { core->command(commandNumber(command), record); }
    // What a change sends, by its row's target: a patch target for one voice of its block,
    // a global target once.
    void sendPatchTarget(const Hl70PatchTarget& target, int32_t block, int32_t voice,
                         int32_t local) noexcept;
    void sendGlobalTarget(const Hl70GlobalTarget& target, int32_t index) noexcept;
    // Patch targets.
    void sendLfo(int32_t block, int32_t voice, int32_t lfo) noexcept;
    void sendLfoMode(int32_t block, int32_t voice, int32_t lfo) noexcept;
    void sendPulseWidth(int32_t block, int32_t voice, int32_t lfo) noexcept;
    void sendOscillator(int32_t block, int32_t layer) noexcept;
    void sendFilters(int32_t block, int32_t layer) noexcept;
    void sendSineLevel(int32_t block, int32_t layer) noexcept;
    void sendBrilliance(int32_t block) noexcept;
    void sendLayerDepths(int32_t block) noexcept;
    void sendMix(int32_t block) noexcept;
    void sendEnvelope(int32_t block, int32_t unit) noexcept;
    void sendOscillatorSwitches(int32_t block, int32_t voice, int32_t osc) noexcept;
    void sendLayerLevel(int32_t block, int32_t voice, int32_t layer) noexcept;
    void setStage(int32_t block, int32_t voice, int32_t layer, int32_t stage, bool on) noexcept;
    void setMixing(int32_t block, int32_t voice, bool on) noexcept;
    void sendLine(int32_t block, int32_t voice, int32_t local) noexcept;
    void dropLines(int32_t voice) noexcept;
    // Global targets.
    void sendVibratoLfo() noexcept;
    void sendVibratoDepths() noexcept;
    void sendRingModulator() noexcept;
    void sendPortamento() noexcept;
    void sendKeyboardScaling() noexcept;
    void sendChorus() noexcept;
    // The record's tempo sync: the host tempo and division when synced, else 120 and 1.
    void setTempoSync(bool synced, int32_t division) noexcept;
    void sendDelay() noexcept;
    void sendVoiceTarget(Hl70GlobalSend target, int32_t n) noexcept;
    void sendPedals() noexcept;
    void sendZone(int32_t zone) noexcept;
    void sendArpeggiator() noexcept;
    void sendModulationLines() noexcept;
    void rebuildPatchTable() noexcept;
    void applyMenu(int32_t index) noexcept;
    void sendMulti() noexcept;
    void connect(int source, int input, int voice) noexcept
    {
        core->connectModulation(source, input, voice);
    }
    void disconnect(int input, int source, int voice) noexcept
    {
        core->disconnectModulation(input, source, voice);
    }

    // Selection and names (Hl70Presets.cpp).
    void refreshCounts() noexcept;
    void writeProgramPath();
    void splitProgramPath();
    void relocateByNames();
    std::unique_ptr<CCPFileIO> openPatchFile(int32_t bank, int32_t subBank, int32_t preset,
                                             int32_t n) const;

    std::unique_ptr<Hl70CoreLink> core;
    Hl70CommandRecord record;
    Hl70Program program{};

    float ownSampleRate = 44100.0f;
    double hostTempo = kDefaultTempo; // the last tempo the host reported, as reported
    bool renderInterrupted = false;

    void runDeferredLoad();

    std::array<int32_t, kVoices> patchVoiceCount{};
    std::array<std::array<int32_t, kVoices>, kVoices> patchVoices{};
    std::array<Routing, kVoices> routing{};

    char textBuffer[1024] = {};
};

} // namespace hl70
