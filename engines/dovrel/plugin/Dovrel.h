#pragma once

// Dovrel: engine E's plug-in instance, one per model (3 and QX). It holds everything of one
// engine: the single program record, the parameter store, the synthesis core, its own bank
// tree, the controller map with MIDI learn, the event queue and the audio entry. The player
// never shows it to a VST host; it reaches it only through dovrelLib, which creates it,
// forwards to it and closes it (the VST 2 base deletes the instance on effClose).
//
// The host plumbing, render guard, event queue, controller map with learn and ramps and the
// MIDI decoding are the shared engine plug-in base's (EnginePlugin); this class adds engine
// E's record, parameter store, its own bank tree and its handlers.
//
// Threads and the render guard. The audio thread runs processReplacing / process and
// processEvents; the message thread runs construction, destruction, parameter changes,
// program selection, names and preset loads. Engine E keeps no lock. Whatever must not
// overlap a render (a preset being applied: synthesis reset, every parameter re-sent; a
// sample-rate change) runs inside an exclusive section: it raises the busy count and waits
// until the audio thread has left the render it may be in; a render that starts meanwhile
// returns at once without output. The audio thread never waits.
//
// MIDI bank select and program change arrive on the audio thread. They move the menu
// positions (parameters 206 to 208) there, but the preset load they ask for is deferred:
// a flag is raised, and the message thread performs the load (file reads, registry lookups,
// any notice) on its next tick of the instance's load timer, or when the owner calls
// handlePendingLoad. Nothing of a load ever runs on the audio thread.

#include "engine_framework/EnginePlugin.h"
#include "engines/dovrel/plugin/DovrelParameterTable.h"
#include "engines/dovrel/plugin/DovrelProgramRecord.h"
#include "engines/dovrel/synth/DovrelInstanceMemory.h"
#include "engines/dovrel/synth/DovrelSynth.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class BankTree;
class SessionPaths;

namespace dovrel
{

class Dovrel : public EnginePlugin<Dovrel>
{
public:
    static constexpr int32_t parameterCount = DovrelParameterKeys::parameterCount;
    static constexpr int32_t vstParameterCount = DovrelParameterTable::kHostParameterCount;
    static constexpr int32_t lastAutomatedParameter = 107;
    static constexpr int32_t kChunkSize = static_cast<int32_t>(DovrelProgramRecord::size);
    static constexpr int32_t outputCount = 2;
    static constexpr int32_t controllerCount = ControllerMap::controllerCount;
    static constexpr int32_t slotsPerController = ControllerMap::slotsPerController;
    static constexpr int32_t learnListSize = kLearnListSize;
    static constexpr int32_t learnCountLimit = learnListSize - 1; // counted entries of the list
    static constexpr int32_t eventQueueSize = kEventQueueSize;
    static constexpr int32_t rampCount = kRampCount;
    static constexpr size_t nameCapacity = 128; // 127 characters and the terminator
    static constexpr VstInt32 vendorSelector = vstFourCC('V', 'e', 'l', 'X');
    // The value command -1 of the vendor-specific selector answers ("DovE").
    static constexpr VstInt32 identificationValue = vstFourCC('D', 'o', 'v', 'E');
    static constexpr EngineIdentity kIdentity{
        ('D' << 16) | ('3' << 8) | 'E', "Dovrel", "Dovrel", "Velmora", 1210, 2, false, false};

    // paths: the proxy's store settings, which outlive the instance; null builds the QX
    // model's own. Message thread.
    Dovrel(audioMasterCallback hostCallback, const SessionPaths* paths);
    ~Dovrel() override;

    // The instance is nearly all synthesis core, written in full while it is built: one
    // block of large pages makes that cheap (see DovrelInstanceMemory.h).
    static void* operator new(std::size_t bytes) { return allocateInstanceMemory(bytes); }
    static void operator delete(void* p, std::size_t bytes) noexcept
    {
        releaseInstanceMemory(p, bytes);
    }

    // False when the synthesis core could not get its buffers: the instance must not be used.
    bool isUsable() const noexcept { return started; }

    // --- AudioEffectX -------------------------------------------------------------------
    void setSampleRate(float rate) override;

    // Any thread: the display options are kept at once, the rest as the base keeps a change.
    void setParameter(VstInt32 index, float value) override;
    void setParameterAutomated(VstInt32 index, float value) override;
    // Only program 0 exists; other numbers are refused.
    void setProgram(VstInt32 program) override;
    // Cut to the 47 characters the record's name field holds.
    void setProgramName(char* name) override;
    void getProgramName(char* name) override;
    void getParameterLabel(VstInt32 index, char* label) override;
    void getParameterDisplay(VstInt32 index, char* text) override;
    void getParameterName(VstInt32 index, char* text) override;
    VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset) override;
    bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override;
    bool copyProgram(VstInt32 destination) override;
    bool getOutputProperties(VstInt32 index, VstPinProperties* properties) override;
    VstIntPtr vendorSpecific(VstInt32 selector, VstIntPtr value, void* ptr, float command) override;
    VstInt32 getMidiProgramName(VstInt32 channel, MidiProgramName* name) override;
    VstInt32 getCurrentMidiProgram(VstInt32 channel, MidiProgramName* current) override;
    bool setViewPosition(VstInt32 x, VstInt32 y) override;

    // --- VstInstInterface ---------------------------------------------------------------
    void setParameterInt(int index, int value) override;
    int getParameterInt(int index) override;
    // Audio thread (from the event queue) or any thread: the note ring takes several
    // producers.
    void noteEvent(int note, int velocity, int channel) override;
    const char* getParameterDisplay(int index) override;
    const char* getParameterLongName(int index) override;
    void assignController(int index, int controller) override;
    int getAssignedController(int index) override;
    void addLearnParameter(int index) override;
    void clearLearnParameters() override;
    void clearAllControllers() override;
    void clearController(int controller) override;
    bool isParameterValid(int index) override;
    const SessionPaths* getSessionPaths() override { return paths; }

    // --- Preset selection and loading (message thread) ---------------------------------
    // 0 when the preset's parameter text was read and applied, 1 when none could be opened
    // (the record then holds the defaults; nothing is re-sent).
    int32_t loadCurrentPreset();
    void selectPresetByIndex(int32_t bank, int32_t subBank, int32_t preset);
    // Make the first equal name current (exact comparison); no load.
    void selectBankByName(const std::string& name);
    void selectSubBankByName(const std::string& name);
    void selectPresetByName(const std::string& name);
    void presetTreeChanged();
    void getBankName(int32_t bank, char* text, size_t capacity) const;
    int32_t getSubBankCount(int32_t bank) const;
    int32_t getPresetCount(int32_t bank, int32_t subBank) const;
    BankTree& getBankTree() noexcept { return *tree; }

    // --- Program record -------------------------------------------------------------------
    void resetProgramRecord() noexcept { record.resetToDefaults(); }
    // Unknown keys change nothing.
    void setRecordValueByKey(const std::string& key, float value) noexcept;
    void setMatrixLineByKey(const std::string& key, int32_t value) noexcept;
    // The key of parameter p (0..216; empty for 206..208 and parameters without one) and
    // the value of its field.
    std::string keyForParameter(int32_t p, float* value) const;
    const DovrelProgramRecord& getProgramRecord() const noexcept { return record; }
    // The loudest output gain General Volume (106) hands to the core: 8 dB above the gain of
    // the program as it was last loaded or restored, so that no setting of it, from a
    // performance knob, the host or a controller, makes a sound more than 12 dB louder than it
    // was stored; before any program, the volume curve's top (3.0). Any thread.
    float getOutputGainCeiling() const noexcept
    {
        return outputGainCeiling.load(std::memory_order_relaxed);
    }

    // --- Controller map and ramps -----------------------------------------------------
    int32_t readControllerMap();
    int32_t writeControllerMap();
    // Audio thread.
    void handleController(int controller, int value) noexcept;
    void updateParameterRamps() noexcept { updateRamps(); }
    int32_t getRampsInUse() const noexcept { return ramps.getInUse(); }
    int32_t getLearnCount() const noexcept { return learn.count(); }
    int32_t getLearnEntry(int32_t i) const noexcept { return learn.entry(i); }
    bool isLearning() const noexcept { return learn.isLearning(); }

    // --- State for the lib object and tests ----------------------------------------------
    int32_t getCurrentBank() const noexcept { return presetPosition.bank; }
    int32_t getCurrentSubBank() const noexcept { return presetPosition.subBank; }
    int32_t getCurrentPreset() const noexcept { return presetPosition.preset; }
    int32_t getBankCount() const noexcept { return presetPosition.bankCount; }
    const std::string& getCurrentBankName() const noexcept { return presetPosition.bankName; }
    const std::string& getCurrentSubBankName() const noexcept { return presetPosition.subBankName; }
    const std::string& getCurrentPresetName() const noexcept { return presetPosition.presetName; }
    int32_t getMidiChannel() const noexcept { return midiChannel; }
    bool isMidiSelectArmed() const noexcept { return programChange.isArmed(); }
    bool isBusy() const noexcept { return guard.isBusy(); }
    DovrelSynth& getSynth() noexcept { return synth; }

private:
    friend class EnginePlugin<Dovrel>;

    void start();
    // The render with the state owned (the base has let it in); engine E takes no input.
    template <bool Accumulate>
    void renderOwned(float** inputs, float** outputs, VstInt32 frames) noexcept;
    void handleProgramChange(int program) noexcept;
    void relocateByNames() { presetTreeChanged(); }
    void runDeferredLoad() { loadCurrentPreset(); }
    void* chunkRecord() noexcept { return record.data(); }

    // MIDI, decoded by the base (DovrelAudio.cpp), on the audio thread with the state owned.
    bool passesChannel(int status) const noexcept
    {
        return midiChannel <= 0 || (status & 0x0F) == midiChannel - 1;
    }
    void onController(int controller, int value) noexcept;
    void onSustainPedal(int value) noexcept;
    // Every key released; the voices, the FIFO, the chorus and the delay lines cleared.
    void onAllSoundOff() noexcept;
    // A key's pressure, or (note -1) the channel's.
    void onPressure(int note, float amount) noexcept;
    void onPitchBend(float position) noexcept;
    void onProgramChange(int number) noexcept { handleProgramChange(number); }

    // The parameter store (stored values) and the hand-over to the synthesis core.
    void storeParameter(int32_t index, float value) noexcept;
    void applyParameter(int32_t index, float value) noexcept { storeParameter(index, value); }
    float storedValue(int32_t index) noexcept;
    static bool isNormalised(int32_t index) noexcept
    {
        // From the model switch on, the parameters carry models, route codes, counts and menus.
        return index >= 0 && index < DovrelParameter::synthMode;
    }
    void applyToSynth(int32_t index, float value) noexcept;
    void applySelection(int32_t level) noexcept;
    static int32_t positionToIndex(float position, int32_t count) noexcept;
    static int32_t clampToCount(int32_t number, int32_t count) noexcept;
    void setMenuField(int32_t parameter, int32_t number, int32_t count) noexcept;

    void restoreFromRecord();
    void finishConstruction();
    // Takes the ceiling from the record's General Volume, before the record is applied.
    void holdOutputGainCeiling() noexcept;

    const char* optionKey(int32_t index) const noexcept;

    // Owned paths when none was given.
    std::unique_ptr<SessionPaths> ownPaths;
    const SessionPaths* paths = nullptr;
    std::unique_ptr<BankTree> tree;

    DovrelProgramRecord record;
    DovrelSynth synth;

    float ownSampleRate = 44100.0f;
    std::atomic<float> outputGainCeiling{3.0f};
    bool forcedReapply = false;
    int32_t midiChannel = 0;
    float sustainReference = -1.0f;
    double semitoneRatio = 1.0594630943592953;

    // Display texts and long names, valid until the next such call.
    char textBuffer[256] = {};
};
} // namespace dovrel
