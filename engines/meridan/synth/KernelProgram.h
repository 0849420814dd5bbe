#pragma once

// The host side's mirror of everything the kernel was told: the module records of the
// global area and of the four parts, each part's connection list, and (in
// MeridanKernelProgram) engine F's performance settings. The host never reads the kernel:
// every edit changes the mirror first and then posts the matching command message.
//
// Threads: one thread at a time: the message thread (or a host thread serialised with
// it), or the thread that renders while it owns the program (between the filter's render
// guard brackets). Only messages reach the kernel: posted from the message thread, run at
// once from the rendering thread (setDirect), where nothing may allocate or wait.
//
// Part arguments: 0 names the global area, 1-4 the parts 0-3 (the command target).

#include "engines/meridan/synth/ConnectionManager.h"
#include "engines/meridan/synth/KernelMessages.h"
#include "engines/meridan/synth/ModuleSlots.h"

#include <array>
#include <cstdint>
#include <memory>
#include <utility>

namespace meridan
{
class SoftwareKernel;

// Words of a record of slot in the global area (32-40; 0 when the area holds none).
int globalRecordLength(int slot) noexcept;

// The word stream part and multi records travel in: 16-bit little-endian words (the
// chunk stream's word writer and reader frame them in preset files and the state chunk).
class RecordWriter
{
public:
    virtual ~RecordWriter() = default;
    virtual void writeWord(int16_t w) = 0;
};

class RecordReader
{
public:
    virtual ~RecordReader() = default;
    virtual bool atEnd() const = 0;
    // 0, or a negative error (nothing is read then).
    virtual int readWord(int16_t& w) = 0;
    virtual int skipBytes(int n) = 0;
};

class SoftwareKernelProgram
{
public:
    static constexpr int kGlobalWords = 47 + 29 + 3 * 40 + 15 + 6;
    // Words of a part's records (slots 0-27 and 29-31) and of one whole part block with its
    // connection count and its 96 eight-byte entries.
    static constexpr int kPartRecordWords = 937;
    static constexpr int kPartBlockWords = 1322;

    explicit SoftwareKernelProgram(SoftwareKernel& kernel);
    virtual ~SoftwareKernelProgram() = default;
    SoftwareKernelProgram(const SoftwareKernelProgram&) = delete;
    SoftwareKernelProgram& operator=(const SoftwareKernelProgram&) = delete;

    virtual void initialise() {}

    // The record of a slot and its length (word 2), or null: part 0 gives the global
    // records of slots 32-37 and 40, parts 1-4 the records of slots 0-31 except 28.
    int16_t* getModuleParameters(int part, int slot, int& length) noexcept;
    const int16_t* record(int part, int slot) const noexcept;

    // value := trunc(x * 16384) stored at word index, then posted.
    void setParameterFloat(int part, int slot, int index, float x);
    // Stores value at word position (index when position is -1) and posts it for index.
    void setParameter(int position, int slot, int part, int index, int16_t value);
    // Posts the whole record of the slot as a block load.
    void sendModuleParameters(int slot, int part);

    // Connections of parts 1-4; module A is the destination, B the source.
    int findConnection(int part, int a, int portA, int b, int portB, int type) const noexcept;
    int16_t getConnectionAmount(int part, int a, int portA, int b, int portB,
                                int type) const noexcept;
    int setConnectionAmount(int part, int a, int portA, int b, int portB, int type, int16_t amount);
    int addConnection(int part, int a, int portA, int b, int portB, int type, int16_t amount,
                      int16_t curve);
    int replaceConnection(int part, int oldB, int oldPortB, int newB, int newPortB, int type, int a,
                          int portA, int16_t amount, int16_t curve);
    int removeConnection(int part, int b, int portB, int type, int a, int portA);
    // Installs a whole list in chunks of at most 31 entries; the mirror loads the same
    // chunk words it posts. An empty list sends nothing and keeps the list there is.
    void sendConnections(int part, const ConnectionEntry* entries, int n);

    const ConnectionManager& connections(int part) const noexcept
    {
        return managers[static_cast<size_t>(part - 1)];
    }

    void partOn(int part) { post(part, Opcode::partOn); }
    void partOff(int part) { post(part, Opcode::partOff); }
    void stopPart(int part) { post(part, Opcode::stopParts); }
    void buildPart(int part) { post(part, Opcode::buildParts); }

    // Writes a kind's default record (Part of the default program) into record: header
    // words, fill value in word 3, the kind's non-zero defaults.
    void resetRecord(int16_t* record, int kind, int group, int instance, int length) const noexcept;
    // Resets the record of a part slot (part 1-4) to its kind's defaults.
    void resetPartRecord(int part, int slot) noexcept;

    // Part and multi streams. A record whose word 3 is -1 is not written.
    void writePart(RecordWriter& stream, int part) const;
    // Reads a part (target 1-4) or the global modules (target 0) into the mirror and the
    // kernel: stops the target, loads every record it knows, builds the target again. 0, or
    // the stream's error (the target then stays stopped).
    int readPart(int target, RecordReader& stream);
    // Installs n connections given as eight-word stream records (unknown ones are dropped).
    void sendConnectionsFromStream(int part, const int16_t* records, int n);

    SoftwareKernel& getKernel() noexcept { return kernel; }

    // The rendering thread, around the edits it makes itself once every message posted so
    // far has run: each edit's message is built on the stack and run at once.
    void setDirect(bool on) noexcept { direct = on; }
    bool isDirect() const noexcept { return direct; }

protected:
    void post(int part, int opcode);
    // Posts the message, or runs it at once when direct.
    template <typename Message, typename... Args>
    void send(Args&&... args);
    void sendAllNotesOff(int partIndex);
    int16_t* recordAt(int part, int slot) noexcept
    {
        int length = 0;
        return getModuleParameters(part, slot, length);
    }
    bool validPart(int part) const noexcept { return part >= 1 && part <= kNumParts; }
    ConnectionManager& manager(int part) noexcept
    {
        return managers[static_cast<size_t>(part - 1)];
    }

    SoftwareKernel& kernel;
    bool direct = false;
    int16_t fillValue = 8;
    std::array<int16_t, kGlobalWords> global{};
    struct PartBlock
    {
        std::array<int16_t, kPartRecordWords> records{};
        std::array<ConnectionEntry, ConnectionManager::kCapacity> connections{};
    };
    std::array<PartBlock, kNumParts> blocks{};
    std::array<std::array<int16_t*, kNumPartSlots>, kNumParts> addresses{};
    std::array<int16_t*, kNumSlots - kFirstGlobalSlot> globalAddresses{};
    std::array<ConnectionManager, kNumParts> managers{};
};

class MeridanKernelProgram final : public SoftwareKernelProgram
{
public:
    enum KeyMode
    {
        whole = 0,
        dual = 1,
        split = 2
    };

    static constexpr int kDefaultConnections = 45;

    explicit MeridanKernelProgram(SoftwareKernel& owner)
        : SoftwareKernelProgram(owner)
    {
    }

    // Once, after the kernel's initialise: builds the default program and sends it; part 0
    // is built and on, part 1 holds the same data, off and unbuilt.
    void initialise() override;
    // The default values of part index 0-3 (on top of the kind defaults).
    void setPartDefaults(int partIndex);
    // Installs the default connection list of target 1-4 and sends every record but 28.
    void sendPart(int part);
    // The 45 default connections, sorted as they are installed. Returns the count.
    static int defaultConnections(ConnectionEntry* out) noexcept;

    void setBalance(float x);
    void setKeyMode(int mode);
    void applySplitKey();
    void setHold(int partIndex, bool on);
    void updatePlayModes();
    void setPlayMode(int partIndex, int mode);
    void setFxType(int effectSlot, int type);
    void writeMultiModules(RecordWriter& stream) const;
    int getFxType(int effectSlot) const noexcept;

    // Stored by the global parameter mappers; applied through updatePlayModes.
    void setPolyphony(int voices) noexcept { polyphony = voices; }
    void setMonoPriority(int priority) noexcept { monoPriority = priority; }
    void setUnisonVoices(int voices) noexcept { unisonVoices = voices; }
    void setArpeggiator(int value) noexcept { arpeggiator = value; }
    void setSplitKey(int key) noexcept { splitKey = key; }
    void setStoredPlayMode(int mode) noexcept { playMode = mode; }

    int getKeyMode() const noexcept { return keyMode; }
    int getPlayMode() const noexcept { return playMode; }
    int getSplitKey() const noexcept { return splitKey; }
    float getBalance() const noexcept { return balance; }
    bool getHold(int partIndex) const noexcept { return hold[static_cast<size_t>(partIndex & 1)]; }
    int getArpeggiator() const noexcept { return arpeggiator; }
    int getPolyphony() const noexcept { return polyphony; }
    int getMonoPriority() const noexcept { return monoPriority; }
    int getUnisonVoices() const noexcept { return unisonVoices; }
    // The pitch-wheel parameter's value (0..1, 0.5 = centre); the filter applies it.
    void setPitchWheel(float x) noexcept { pitchWheel = x; }
    float getPitchWheel() const noexcept { return pitchWheel; }

private:
    void writeEffectSlot(int slot, int type);

    int keyMode = whole;
    int playMode = 3;
    int arpeggiator = 0;
    int polyphony = 32;
    int monoPriority = 2;
    int unisonVoices = 2;
    int splitKey = 60;
    float balance = 0.5f;
    float pitchWheel = 0.5f;
    std::array<bool, 2> hold{};
};
} // namespace meridan
