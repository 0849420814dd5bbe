#pragma once

// Engine F's synthesis kernel: one object per plug-in instance, driven on the audio thread
// one 32-sample control block at a time.
//
// Class chain: KernelMessenger (reports to the host side) <- KernelBase (life cycle) <-
// SoftwareKernel (messages, command executor, block order, direct MIDI entries) <-
// Meridan6Kernel (engine F's global graph and global modules).
//
// Threads:
//  - construction, prepare, initialise, postMessage, dispatchKernelMessages and the
//    listener set: the host's message thread (prepare and initialise before audio runs);
//  - processBlock, applyMessages, executeCommands and the direct MIDI entries: the audio
//    thread, inside the filter's lock. They allocate nothing and lock nothing.
// Everything the host side changes reaches the kernel as a posted message (MessageRing);
// reports travel back through the ReportArea.

#include "engines/meridan/synth/Arpeggiator.h"
#include "engines/meridan/synth/ConnectionManager.h"
#include "engines/meridan/synth/KernelContext.h"
#include "engines/meridan/synth/KernelMessages.h"
#include "engines/meridan/synth/KernelRings.h"
#include "engines/meridan/synth/ModulePool.h"
#include "engines/meridan/synth/ModuleState.h"
#include "engines/meridan/synth/StereoEffectMemory.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

namespace meridan
{
// Receives kernel reports on the message thread.
class SoftwareKernelListener
{
public:
    virtual ~SoftwareKernelListener() = default;
    virtual void moduleData(int target, int slot, int code, const uint8_t* data, int length) = 0;
    virtual void parameterDisplay(int target, int slot, int parameter, int unit, float value) = 0;
};

// Kernel-to-host report kinds.
namespace Report
{
inline constexpr uint8_t parameterDisplay = 19;
inline constexpr uint8_t moduleData = 37;
inline constexpr int parameterDisplayBytes = 12;
inline constexpr int moduleDataHeaderBytes = 8;
} // namespace Report

class KernelMessenger
{
public:
    virtual ~KernelMessenger() = default;
    // Reserves size bytes of the report area, or null when there is no room. Audio thread.
    virtual uint8_t* allocateHostMessage(int size) noexcept = 0;
};

class KernelBase : public KernelMessenger
{
public:
    // Reserves a kind-37 report with n data bytes; the address of the data, or null.
    uint8_t* postHostMessage37(int target, int group, int kind, int instance, int code,
                               int n) noexcept;
    virtual int initialise() = 0;
    void shutdown() { deletePrograms(); }

protected:
    virtual void deletePrograms() = 0;
};

// The part's voice-assignment settings (slot 27, kind 45), written by its loader. Settings
// word: bits 0-2 assign mode (record word 3), bit 3 word 5, bit 4 word 7, bit 5 word 8
// (legato), bit 6 word 9, bit 7 word 10, bit 8 word 12, bit 9 word 13, bits 10-12 word 15
// (voices per note), bit 13 word 21, bits 14-17 word 22, bits 18-21 word 23.
struct VoiceAssignSettings
{
    uint32_t settings = 1u << 10; // assign mode 0, one voice per note
    uint8_t lowKey = 0;
    uint8_t highKey = 127;
    uint8_t polyphony = 32;
    uint8_t priority = 0;

    int assignMode() const noexcept { return static_cast<int>(settings & 0x7u); }
    bool legato() const noexcept { return (settings & (1u << 5)) != 0; }
    int voicesPerNote() const noexcept { return static_cast<int>((settings >> 10) & 0x7u); }
};

// A part's list of notes (keys held, or keys released whose voices still sound), oldest
// first; at most 32.
class NoteList
{
public:
    static constexpr int kCapacity = 32;

    // Appends; a full list drops its first note first. Whether it was empty before.
    bool append(int note, int velocity) noexcept;
    // Inserts after the last note at or below it (lowest first); -1 when full.
    int insertSorted(int note, int velocity) noexcept;
    // Removes the last entry of the note: -1 if absent, else 1 when the list is now empty.
    int remove(int note) noexcept;
    int removeFirst() noexcept; // the note, or -1
    int removeLast() noexcept;
    bool contains(int note) const noexcept { return find(note) >= 0; }
    // The velocity of the first entry of the note, or -1.
    int find(int note) const noexcept;
    int first() const noexcept { return count > 0 ? notes[0] : -1; }
    int last() const noexcept { return count > 0 ? notes[static_cast<size_t>(count - 1)] : -1; }
    int velocityOf(int note) const noexcept { return std::max(find(note), 0); }
    int size() const noexcept { return count; }
    bool empty() const noexcept { return count == 0; }
    void clear() noexcept { count = 0; }

private:
    void removeAt(int i) noexcept;
    std::array<uint8_t, kCapacity> notes{};
    std::array<uint8_t, kCapacity> velocities{};
    int count = 0;
};

// A part program of the kernel: the part's flags, bend and pressure, voice-assignment
// settings, records of slots 0-31, its connection list with the manager that orders it,
// its part-module states and its note lists.
struct PartProgram
{
    static constexpr int kMaxConnections = 96;

    PartProgram() noexcept
    {
        manager.attach(connections.data(), 0);
        records[kSequencerSlot].sequencer = &sequencer;
    }
    PartProgram(const PartProgram&) = delete;
    PartProgram& operator=(const PartProgram&) = delete;

    int connectionCount() const noexcept { return manager.size(); }

    int number = 0;
    bool built = false;
    bool on = false;
    float bend = 0.0f; // -1 .. 1
    int pressureNote = 255;
    float pressure = 0.0f;
    int midiChannel = 0;
    int lowKey = 0;
    int highKey = 127;
    int polyphony = kNumVoices;
    int priority = 0;
    VoiceAssignSettings voiceAssign;
    std::array<ModuleRecord, kNumPartSlots> records{};
    // The sequencer's record, decoded (it is longer than a ModuleRecord holds).
    SequencerSettings sequencer;
    // The live list the manager works on, and the list a chunked load gathers into until
    // its last chunk arrives (so a half-loaded list never replaces the live one).
    std::array<ConnectionEntry, kMaxConnections> connections{};
    std::array<ConnectionEntry, kMaxConnections> pending{};
    ModuleManager manager;

    // Part-module states by order position, followed by the kernel's global modules.
    std::array<ModuleState*, ConnectionManager::kMaxPositions> states{};
    // Per connection into a part module: the source port it reads.
    std::array<ModulePort*, kMaxConnections> sources{};
    NoteList held;
    NoteList released;
    int activeVoices = 0;
    int lastNote = -1;
    // Note-offs parked by a hold (audio thread only), oldest first.
    std::array<uint8_t, 128> parked{};
    int parkedCount = 0;
};

// Header bytes 0 and 1 of every record of slots 0-31: the part's connections into and out
// of the slot, recomputed from the part's connection list.
void countLinks(PartProgram& part) noexcept;

// One of the kernel's 32 voices. State 0 idle, 1 sounding with key down, 2 released, 3
// finished (freed at the end of the block).
struct VoiceRecord
{
    static constexpr int kFreePart = 31;
    int part = kFreePart;
    int state = 0;
    int number = 0;
    int note = 255;
    bool releasedFlag = false;
    uint32_t key = 0;
    bool hasModules = false;
    // The voice's own voice modules by order position, then the part's and the global
    // modules' states.
    std::array<ModuleState*, ConnectionManager::kMaxPositions> modules{};
    std::array<ModulePort*, PartProgram::kMaxConnections> sources{};
};

class SoftwareKernel : public KernelBase
{
public:
    SoftwareKernel();
    ~SoftwareKernel() override;

    uint8_t* allocateHostMessage(int size) noexcept override;

    // Message thread, before audio runs. The block size is not used: the kernel always
    // renders blocks of 32 samples.
    void prepare(double sampleRate, int blockSize) noexcept;

    // Audio thread: renders one control block and writes its first sampleCount samples
    // (clamped to 0..32) into the first channelCount channels (only 0 and 1 are written).
    void processBlock(int channelCount, float* const* channels, int sampleCount) noexcept;

    // Audio thread: executes up to maximum posted messages in posting order.
    void applyMessages(int maximum) noexcept;

    // Runs the commands of words[0 .. count-1]; available is how many words the buffer
    // holds (a command is executed whole when it starts below count and fits the buffer).
    // The status of the last command, or -1 for an unknown opcode or a command that runs
    // past the buffer.
    int executeCommands(const int16_t* words, int count, int available) noexcept;
    int executeCommands(const int16_t* words, int count) noexcept
    {
        return executeCommands(words, count, count);
    }

    // Direct MIDI entries, audio thread.
    void sendNoteToParts(int status, int note, int velocity) noexcept;
    void pitchBend(int data1, int data2) noexcept;
    void aftertouch(int status, int note, int value) noexcept;
    void allNotesOff() noexcept;
    virtual void startTransport() noexcept {}
    virtual void stopTransport() noexcept {}

    // Host side (message thread): posts a message; never waits for the audio thread.
    void postMessage(std::unique_ptr<KernelMessageBase> message)
    {
        if (message == nullptr)
            return;
        posted.fetch_add(1, std::memory_order_release);
        ring.post(std::move(message));
    }
    // Audio thread, once every message posted so far has run (hasMessagesToRun is false):
    // runs a message built on the caller's stack at once, in its place in the posting
    // order, without the ring.
    void runNow(const KernelMessageBase& message) noexcept
    {
        executeCommands(message.words(), message.length(), message.capacity() * 2);
    }
    // Audio thread: true while a message posted so far has not run yet (it waits in the
    // ring, or on the host side for room in it). Messages run in posting order, so once this
    // is false everything posted before the call has reached the kernel.
    bool hasMessagesToRun() const noexcept
    {
        return executed.load(std::memory_order_acquire) != posted.load(std::memory_order_acquire);
    }
    // Message thread: moves host-side waiting messages on and deletes executed ones.
    void drainMessages() { ring.drain(); }
    // Message thread: hands every published report to the listeners.
    void dispatchKernelMessages();

    void addListener(int key, SoftwareKernelListener* listener) { listeners[key] = listener; }
    void removeListener(int key) { listeners.erase(key); }

    // Settings the host's global parameters make (audio thread through commands, or before
    // audio runs). x is a normalised value 0..1.
    void setTempo(float beatsPerMinute) noexcept { context.tempo = beatsPerMinute; }
    // Master tune and detune come from the message thread while the audio thread renders:
    // the setters store the new value in an atomic, and the next block copies it into the
    // context before anything reads it. A second change before that block replaces the
    // first (only the latest value matters). tuning() and detuneDepth() read the stored
    // values back on the message thread.
    void setTuning(float x) noexcept
    {
        requestedTuning.store((x - 0.5f) * 26.0f + 440.0f, std::memory_order_release);
    }
    void setDetune(float x) noexcept;
    float tuning() const noexcept { return requestedTuning.load(std::memory_order_acquire); }
    float detuneDepth() const noexcept { return requestedDetune.load(std::memory_order_acquire); }
    // Message thread: the part's hold mode (0 off, 1 hold, 2 hold that lets a new note
    // release the latest held one). Only the mode is stored; the audio thread reads it at
    // the next note event.
    void setHoldMode(int part, int mode) noexcept
    {
        if (part >= 0 && part < kNumParts)
            holdModes[static_cast<size_t>(part)].store(mode & 3, std::memory_order_release);
    }
    int holdMode(int part) const noexcept
    {
        return holdModes[static_cast<size_t>(part & 3)].load(std::memory_order_acquire);
    }
    // Debug hook: the 439.99 Hz test tone added to the output.
    void setTestTone(bool on) noexcept { testTone = on; }

    KernelContext& getContext() noexcept { return context; }
    const KernelContext& getContext() const noexcept { return context; }
    const PartProgram& part(int p) const noexcept { return parts[static_cast<size_t>(p)]; }
    const VoiceRecord& voice(int v) const noexcept { return voices[static_cast<size_t>(v)]; }
    const ModulePoolSet& modulePools() const noexcept { return pools; }
    const ArpeggiatorState& arpeggiatorState() const noexcept { return arpeggiator; }
    SignalBufferPool& signalBuffers() noexcept { return bufferPool; }
    MessageRing& messageRing() noexcept { return ring; }
    ReportArea& reportArea() noexcept { return reports; }
    int waitingMessages() const noexcept { return ring.waitingOnHostSide(); }
    int sequenceChannel() const noexcept { return sequence; }
    bool kernelFlag() const noexcept { return flag; }

    // The active voices of the last block, in processing order.
    int orderedVoiceCount() const noexcept { return orderCount; }
    int orderedVoice(int i) const noexcept { return order[static_cast<size_t>(i)]; }

protected:
    int initialiseParts();
    // A global module's state, for part connections that read global modules.
    virtual ModuleState* globalModule(int) noexcept { return nullptr; }
    // The arpeggiator's settings record (global slot 40), or null.
    virtual const ModuleRecord* arpeggiatorRecord() const noexcept { return nullptr; }
    void postParameterDisplay(int target, int group, int kind, int instance, int parameter,
                              int unit, float value) noexcept;

    // Fills 16 bus addresses (8 per part for parts 0 and 1).
    virtual void getPartBuses(std::array<float*, 16>& buses) noexcept = 0;
    virtual void processGlobals() noexcept = 0;
    virtual void loadGlobalBlock(int slot, int count, const int16_t* values) noexcept = 0;
    virtual void setGlobalParameter(int slot, int parameter, int16_t value, float& display,
                                    int& unit) noexcept = 0;
    // Whether the build-parts command for every part (target 0) builds part p.
    virtual bool partBuildable(int p) const noexcept { return p < 2; }
    // The output pair of the global graph (null until it is built).
    virtual const float* outputLeft() const noexcept = 0;
    virtual const float* outputRight() const noexcept = 0;

    KernelContext context;
    SignalBufferPool bufferPool;
    ModulePoolSet pools;
    StereoEffectStore effectStore; // lines of the delay and reverb states of pool 6
    std::array<PartProgram, kNumParts> parts{};
    std::array<VoiceRecord, kNumVoices> voices{};

private:
    // Part graphs.
    struct PartLayout
    {
        std::array<uint8_t, ConnectionManager::kMaxPositions> slots{};
        std::array<uint8_t, ConnectionManager::kMaxPositions> pools{};
        int voiceModules = 0;
        int partModules = 0;
    };
    static PartLayout layoutOf(const ModuleManager& m) noexcept;
    // After a connection edit of a built part: module states follow their slots to their
    // new positions, states of slots that lost their position go back to their pools, new
    // positions get states, and the part's and its voices' sources are bound again. 0, or
    // -1 when a pool or the buffers ran out (the part keeps what could be applied).
    int relinkPart(PartProgram& p, const PartLayout& old) noexcept;
    using ModuleTable = std::array<ModuleState*, ConnectionManager::kMaxPositions>;
    // The steps of a relink, on one module table (a part's or a voice's) and its positions
    // from .. to - 1 of the old layout: remapModules moves each module to the new position
    // of its slot (positions within newFrom .. newTo - 1) and returns the others to their
    // pools; insertModule fills an empty new position with a fresh module of its slot
    // (voice is the init tag, 0 for part modules). insertModule answers -1 when the pool is
    // exhausted, -2 when the slot names no pool.
    void remapModules(ModuleTable& modules, const PartLayout& old, int from, int to,
                      const ModuleManager& m, int newFrom, int newTo) noexcept;
    int insertModule(ModuleTable& modules, PartProgram& p, int position, int voice) noexcept;
    // Drops every reference a source table holds.
    static void
    releaseSources(std::array<ModulePort*, PartProgram::kMaxConnections>& sources) noexcept;
    int bindPartSources(PartProgram& p) noexcept;
    int bindVoiceSources(VoiceRecord& v, PartProgram& p) noexcept;
    int buildPart(PartProgram& p) noexcept;
    void teardownPart(PartProgram& p) noexcept;
    // Resets a taken module state, gives it back to pool (when that pool exists) and clears s.
    void returnModule(ModuleState*& s, int pool) noexcept;
    void runStage(PartProgram& p, int stage) noexcept;
    void keyEdge(PartProgram& p, int edge) noexcept;
    // Voices.
    int startVoice(VoiceRecord& v, PartProgram& p) noexcept;
    void releaseVoiceModules(VoiceRecord& v, PartProgram& p) noexcept;
    void freeVoice(VoiceRecord& v) noexcept;
    void processVoice(VoiceRecord& v, float* left, float* right) noexcept;
    void processVoices(VoiceRecord* const* group, int count, float* left, float* right) noexcept;
    void setVoiceGate(VoiceRecord& v, PartProgram& p, int32_t state) noexcept;
    void voiceNoteOn(VoiceRecord& v, PartProgram& p, int note, int velocity) noexcept;
    void orderVoices() noexcept;
    // Notes.
    int noteOn(PartProgram& p, int note, int velocity) noexcept;
    void noteOffPoly(PartProgram& p, int note) noexcept;
    void noteOffMono(PartProgram& p, int note) noexcept;
    void releaseAllVoices(PartProgram& p) noexcept;
    void noteEvent(int note, int status, int velocity) noexcept;
    void drainParked(PartProgram& p) noexcept;
    void executeNoteOff(int part, int note) noexcept;
    // The arpeggiator's step of the block: serves hand-over requests, else hands the parts
    // it plays its events.
    void runArpeggiator() noexcept;
    void releaseHeldNote(PartProgram& p, int note) noexcept;

    int executeOne(const int16_t* w, int& advance) noexcept;
    void midiEvent(int part, int type, int data1, int data2) noexcept;
    void loadPartBlock(PartProgram& p, int slot, int count, const int16_t* values) noexcept;

    MessageRing ring;
    // Counted by the message thread as it posts and by the audio thread as it runs them.
    std::atomic<uint32_t> posted{0}, executed{0};
    ReportArea reports;
    std::map<int, SoftwareKernelListener*> listeners;
    int sequence = 1;
    bool flag = false;
    bool testTone = false;
    std::array<std::atomic<int>, kNumParts> holdModes{};
    ArpeggiatorState arpeggiator;
    // Written by the message thread, read at the start of every block (see setTuning).
    std::atomic<float> requestedTuning{440.0f};
    std::atomic<float> requestedDetune{0.0f};
    static_assert(std::atomic<float>::is_always_lock_free, "a lock-free hand-over");
    std::array<int, kNumVoices> order{};
    int orderCount = 0;
    uint64_t testToneCounter = 0;
};
} // namespace meridan
