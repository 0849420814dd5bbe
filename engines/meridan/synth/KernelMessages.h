#pragma once

// Command messages from the host side to the kernel: each is a run of 16-bit command words
// whose first word is target << 8 | opcode (target 0 the global modules, 1-4 the parts
// 0-3). A message is created on the host side, posted, executed by the kernel on the
// audio thread, handed back, and deleted on the host side: only the host side allocates.
// A message's words live inside it up to kInlineWords (every message the host side
// builds), so that the thread that renders can also build one on its stack and run it at
// once (SoftwareKernel::runNow) without allocating.

#include "engines/meridan/synth/CommandWords.h"
#include "engines/meridan/synth/ConnectionRecord.h"

#include <array>
#include <cstdint>
#include <memory>

namespace meridan
{
namespace Opcode
{
inline constexpr int setParameter = 12;
inline constexpr int connectionAmount = 13;
inline constexpr int connectionCurve = 14;
inline constexpr int insertConnection = 15;
inline constexpr int removeConnection = 16;
inline constexpr int replaceConnection = 17;
inline constexpr int midiEvent = 18;
inline constexpr int partOff = 20;
inline constexpr int partOn = 21;
inline constexpr int parameterBlock = 22;
inline constexpr int clearFlag = 24;
inline constexpr int setFlag = 25;
inline constexpr int sequenceNoteOn = 26;
inline constexpr int sequenceNoteOff = 27;
inline constexpr int stopParts = 32;
inline constexpr int buildParts = 34;
inline constexpr int moduleCall = 35;
inline constexpr int pitchBend = 36;
inline constexpr int pressure = 40;
} // namespace Opcode

class KernelMessageBase
{
public:
    // capacity in 32-bit units (two command words each).
    explicit KernelMessageBase(int capacity);
    // A one-command message: target << 8 | opcode.
    KernelMessageBase(int target, int opcode);
    virtual ~KernelMessageBase() = default;
    KernelMessageBase(const KernelMessageBase&) = delete;
    KernelMessageBase& operator=(const KernelMessageBase&) = delete;

    const int16_t* words() const noexcept { return buffer; }
    int length() const noexcept { return used; }
    int capacity() const noexcept { return capacityUnits; }

protected:
    void append(int16_t w) noexcept;
    // The connection's eight record words.
    void appendConnection(const ConnectionEntry& entry) noexcept;

public:
    // The longest record a part holds (the step sequencer's) fits with its command words.
    static constexpr int kInlineWords = 512;

private:
    std::array<int16_t, kInlineWords> inlineWords;
    std::unique_ptr<int16_t[]> heapWords; // only past kInlineWords
    int16_t* buffer = nullptr;
    int capacityUnits = 0;
    int used = 0;
};

class KernelMessageSetParam : public KernelMessageBase
{
public:
    KernelMessageSetParam(int slot, int part, int parameter, int16_t value);
};

class KernelMessageConnAmount : public KernelMessageBase
{
public:
    KernelMessageConnAmount(int part, int index, int16_t amount);
};

class KernelMessagePresetChunk : public KernelMessageBase
{
public:
    KernelMessagePresetChunk(int n, int part, int slot, const int16_t* values);
    // A whole stored record (its word 2 is its length L): words 3 .. L-1 travel after the
    // command's three words, so the block is exactly L words long. A record longer than a
    // length byte can say (the 417-word sequencer record) takes the wide form: length byte
    // 0, the block's word count in the word that follows, then the record's words 3 on.
    KernelMessagePresetChunk(int part, int slot, const int16_t* record);
    static constexpr int kMaxShortLength = 255;
};

class KernelMessageConnChunk : public KernelMessageBase
{
public:
    // At most kMaxConnections, so that 8 x count + 7 fits in a byte.
    static constexpr int kMaxConnections = 31;
    KernelMessageConnChunk(int chunk, int part, const ConnectionEntry* connections, int count,
                           bool last);
};

class KernelMessageConnAdd : public KernelMessageBase
{
public:
    KernelMessageConnAdd(int part, int index, const ConnectionEntry& entry);
};

class KernelMessageConnReplace : public KernelMessageBase
{
public:
    KernelMessageConnReplace(int part, int index, const ConnectionEntry& entry);
};

class KernelMessageConnRemove : public KernelMessageBase
{
public:
    KernelMessageConnRemove(int part, int index);
};

class KernelMessageAllNotesOff : public KernelMessageBase
{
public:
    explicit KernelMessageAllNotesOff(int part);
};
} // namespace meridan
