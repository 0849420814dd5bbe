/*
 * Keeps the host's copy of the module records and connection lists, and tells the kernel about
 * each edit. The constructor cuts the storage into records and fills address tables, and
 * getModuleParameters resolves a part and slot through them. Edits change the mirror first and
 * then go through send, which posts a message or runs it at once. Connections are addressed by
 * list index in the messages, so mirror and kernel must see the same edits in the same order. The
 * stream functions write the mirror out, and read records back into it between a stop and a build
 * command.
 */
#include "engines/meridan/synth/KernelProgram.h"

#include "engines/meridan/synth/CommandWords.h"
#include "engines/meridan/synth/SoftwareKernel.h"

#include <algorithm>
#include <cstddef>
#include <memory>

namespace meridan
{
namespace
{
// Global records in the order the area holds them.
struct GlobalRow
{
    int slot;
    int length;
};
// The lengths add up to kGlobalWords (217). A changed length needs that constant changed too,
// since the constructor lays the records end to end in global.
constexpr GlobalRow kGlobalLayout[] = {{33, 47}, {34, 29}, {35, 40}, {36, 40},
                                       {37, 40}, {40, 15}, {32, 6}};
} // namespace

int globalRecordLength(int slot) noexcept
{
    for (const GlobalRow& r : kGlobalLayout)
        if (r.slot == slot)
            return r.length;
    return 0;
}

SoftwareKernelProgram::SoftwareKernelProgram(SoftwareKernel& k)
    : kernel(k)
{
    int offset = 0;
    for (const GlobalRow& r : kGlobalLayout)
    {
        // Offsets follow the table and not the slot numbers: slot 33 starts at 0, 34 at 47, 35 at
        // 76, and slot 32 comes last at 211.
        globalAddresses[static_cast<size_t>(r.slot - kFirstGlobalSlot)] = global.data() + offset;
        offset += r.length;
    }
    for (int p = 0; p < kNumParts; ++p)
    {
        PartBlock& b = blocks[static_cast<size_t>(p)];
        int at = 0;
        for (int s = 0; s < kNumPartSlots; ++s)
        {
            const int length = slotRecordLength(s);
            // A slot with no record length gets a null address and takes no room, and
            // getModuleParameters reports it as absent.
            addresses[static_cast<size_t>(p)][static_cast<size_t>(s)] =
                length > 0 ? b.records.data() + at : nullptr;
            at += length;
        }
        managers[static_cast<size_t>(p)].attach(b.connections.data(), 0);
    }
}

// Gives a writable pointer into the mirror. A bad part or slot, or a slot without a record, gives
// null with length 0. Parts 1-4 use table rows 0-3.
int16_t* SoftwareKernelProgram::getModuleParameters(int part, int slot, int& length) noexcept
{
    length = 0;
    int16_t* r = nullptr;
    if (part == 0)
    {
        if (slot >= kFirstGlobalSlot && slot < kNumSlots)
            r = globalAddresses[static_cast<size_t>(slot - kFirstGlobalSlot)];
        if (r != nullptr)
            length = globalRecordLength(slot);
    }
    else if (validPart(part) && slot >= 0 && slot < kNumPartSlots)
    {
        r = addresses[static_cast<size_t>(part - 1)][static_cast<size_t>(slot)];
        if (r != nullptr)
            length = slotRecordLength(slot);
    }
    return r;
}

const int16_t* SoftwareKernelProgram::record(int part, int slot) const noexcept
{
    int length = 0;
    // The cast only reuses the lookup, which changes no member; the result is const again for the
    // caller.
    return const_cast<SoftwareKernelProgram*>(this)->getModuleParameters(part, slot, length);
}

// Direct mode builds the message on the stack and runs it before returning; otherwise the message
// goes to the heap and its ownership passes to the kernel. Because the body is in this source
// file, other source files cannot instantiate it and have to go through the functions here.
template <typename Message, typename... Args>
void SoftwareKernelProgram::send(Args&&... args)
{
    if (direct)
    {
        const Message message(std::forward<Args>(args)...);
        kernel.runNow(message);
        return;
    }
    kernel.postMessage(std::make_unique<Message>(std::forward<Args>(args)...));
}

void SoftwareKernelProgram::sendAllNotesOff(int partIndex)
{
    // partIndex goes into the status byte as it is, without the offset of one that the part
    // arguments elsewhere carry.
    send<KernelMessageAllNotesOff>(partIndex);
}

void SoftwareKernelProgram::post(int part, int opcode)
{
    send<KernelMessageBase>(part, opcode);
}

void SoftwareKernelProgram::setParameterFloat(int part, int slot, int index, float x)
{
    setParameter(-1, slot, part, index, toQ14(x));
}

void SoftwareKernelProgram::setParameter(int position, int slot, int part, int index, int16_t value)
{
    int length = 0;
    int16_t* r = getModuleParameters(part, slot, length);
    // The stored word and the posted parameter can differ: position 7 with index 3 writes r[7] but
    // names parameter 3 to the kernel. The message goes out even when the mirror has no such word.
    const int word = position == -1 ? index : position;
    if (r != nullptr && word >= 0 && word < length)
        r[word] = value;
    send<KernelMessageSetParam>(slot, part, index, value);
}

void SoftwareKernelProgram::sendModuleParameters(int slot, int part)
{
    int length = 0;
    const int16_t* r = getModuleParameters(part, slot, length);
    if (r == nullptr)
        return;
    // The message takes its length from the record's own word 2, not from the local length, so
    // that header word has to stay intact.
    send<KernelMessagePresetChunk>(part, slot, r);
}

// Compares both modules, both ports and the type; amount, curve, flag and extra play no part. The
// first match wins, and its index is what the messages carry.
int SoftwareKernelProgram::findConnection(int part, int a, int portA, int b, int portB,
                                          int type) const noexcept
{
    if (!validPart(part))
        return -1;
    const ConnectionManager& m = connections(part);
    for (int i = 0; i < m.size(); ++i)
    {
        const ConnectionEntry& c = m.entry(i);
        if (c.moduleA() == a && c.portA() == portA && c.moduleB() == b && c.portB() == portB &&
            c.type() == type)
            return i;
    }
    return -1;
}

int16_t SoftwareKernelProgram::getConnectionAmount(int part, int a, int portA, int b, int portB,
                                                   int type) const noexcept
{
    const int i = findConnection(part, a, portA, b, portB, type);
    // An absent connection and one with amount zero both give 0; findConnection tells them apart.
    return i < 0 ? int16_t{0} : connections(part).entry(i).amount;
}

int SoftwareKernelProgram::setConnectionAmount(int part, int a, int portA, int b, int portB,
                                               int type, int16_t amount)
{
    const int i = findConnection(part, a, portA, b, portB, type);
    if (i < 0)
        return -1;
    manager(part).setAmount(i, amount);
    send<KernelMessageConnAmount>(part, i, amount);
    return i;
}

// Every index at or above 0 is forwarded, so that mirror and kernel never diverge (an edit
// landing at index 0 is as real as any other).
int SoftwareKernelProgram::addConnection(int part, int a, int portA, int b, int portB, int type,
                                         int16_t amount, int16_t curve)
{
    if (!validPart(part))
        return -1;
    // A connection that already exists keeps its amount and curve, and nothing is sent; the caller
    // gets its index and can follow with setConnectionAmount.
    const int existing = findConnection(part, a, portA, b, portB, type);
    if (existing >= 0)
        return existing;
    ConnectionManager& m = manager(part);
    const int i = m.add(b, portB, type, a, portA, amount, curve, 0);
    if (i < 0)
        return i;
    // The amount is set before the message is built, because the message packs the entry as the
    // mirror holds it at that moment.
    m.setAmount(i, amount);
    send<KernelMessageConnAdd>(part, i, m.entry(i));
    return i;
}

int SoftwareKernelProgram::replaceConnection(int part, int oldB, int oldPortB, int newB,
                                             int newPortB, int type, int a, int portA,
                                             int16_t amount, int16_t curve)
{
    if (!validPart(part))
        return -1;
    ConnectionManager& m = manager(part);
    // The manager takes the source (B) before the destination (A), the reverse of addConnection's
    // own arguments.
    const int i = m.replace(oldB, oldPortB, newB, newPortB, type, a, portA, amount, curve, 0);
    if (i >= 0)
        send<KernelMessageConnReplace>(part, i, m.entry(i));
    return i;
}

int SoftwareKernelProgram::removeConnection(int part, int b, int portB, int type, int a, int portA)
{
    if (!validPart(part))
        return -1;
    const int i = manager(part).remove(b, portB, type, a, portA);
    // The kernel is told only the index, so it removes the same connection only while its list
    // matches the mirror's.
    if (i >= 0)
        send<KernelMessageConnRemove>(part, i);
    return i;
}

void SoftwareKernelProgram::sendConnections(int part, const ConnectionEntry* entries, int n)
{
    if (!validPart(part) || entries == nullptr || n <= 0)
        return;
    n = std::min(n, ConnectionManager::kCapacity);
    // The entries may be the mirror's own list, which loading the chunks overwrites: take
    // a copy first.
    std::array<ConnectionEntry, ConnectionManager::kCapacity> copy{};
    std::copy(entries, entries + n, copy.begin());
    PartBlock& b = blocks[static_cast<size_t>(part - 1)];
    int chunk = 0;
    // 45 entries go out as chunk 0 with 31 and chunk 1 with 14, the second marked last. A full
    // list of 96 takes four chunks, of 31, 31, 31 and 3.
    for (int offset = 0; offset < n; offset += KernelMessageConnChunk::kMaxConnections, ++chunk)
    {
        const int count = std::min(KernelMessageConnChunk::kMaxConnections, n - offset);
        const bool last = offset + count >= n;
        if (direct)
        {
            const KernelMessageConnChunk message(chunk, part, copy.data() + offset, count, last);
            manager(part).loadChunk(message.words() + 2, count, b.connections.data());
            kernel.runNow(message);
            continue;
        }
        auto message = std::make_unique<KernelMessageConnChunk>(chunk, part, copy.data() + offset,
                                                                count, last);
        // The mirror has to load from the message before it is posted, since the move gives the
        // words away.
        manager(part).loadChunk(message->words() + 2, count, b.connections.data());
        kernel.postMessage(std::move(message));
    }
}
} // namespace meridan

namespace meridan
{
namespace
{
void writeRecord(RecordWriter& stream, const int16_t* r)
{
    // The length is tested before word 3 is read, so a record of three words is written as a bare
    // header.
    if (r == nullptr || r[2] < 3 || (r[2] > 3 && r[3] == -1))
        return;
    for (int i = 0; i < r[2]; ++i)
        stream.writeWord(r[i]);
}
} // namespace

// Writes the slots in ascending order. The connection list slot gets a header built here, in the
// three-word form of the other records: 45 connections give a length of 45 x 8 + 3 = 363. An empty
// list still writes its header, with length 3.
void SoftwareKernelProgram::writePart(RecordWriter& stream, int part) const
{
    if (!validPart(part))
        return;
    for (int slot = 0; slot < kNumPartSlots; ++slot)
    {
        if (slotKind(slot) != Kind::connectionList)
        {
            writeRecord(stream, record(part, slot));
            continue;
        }
        const ConnectionManager& m = connections(part);
        stream.writeWord(0x101);
        stream.writeWord(commandWord(Kind::connectionList, 0));
        stream.writeWord(static_cast<int16_t>(kConnectionRecordWords * m.size() + 3));
        for (int i = 0; i < m.size(); ++i)
        {
            int16_t words[kConnectionRecordWords];
            writeConnectionRecord(m.entry(i), words);
            for (const int16_t w : words)
                stream.writeWord(w);
        }
    }
}

void MeridanKernelProgram::writeMultiModules(RecordWriter& stream) const
{
    // Slot 32 has a global record too, but it is not part of this stream.
    for (int slot : {33, 34, 35, 36, 37, 40})
        writeRecord(stream, record(0, slot));
}

void SoftwareKernelProgram::sendConnectionsFromStream(int part, const int16_t* records, int n)
{
    std::array<ConnectionEntry, ConnectionManager::kCapacity> list{};
    const int kept =
        readConnectionRecords(records, std::max(n, 0), list.data(), ConnectionManager::kCapacity);
    sendConnections(part, list.data(), kept);
}

// Each pass reads a three-word header, finds the slot it names and then consumes the rest of that
// record, whether used or not, so that the next pass starts on a header. An error returns before
// the build command is sent, and records already loaded stay in the mirror.
int SoftwareKernelProgram::readPart(int target, RecordReader& stream)
{
    if (target < 0 || target > kNumParts)
        return -1;
    post(target, Opcode::stopParts);
    while (!stream.atEnd())
    {
        int16_t header[3];
        for (int16_t& w : header)
            if (const int error = stream.readWord(w); error < 0)
                return error;
        const int length = header[2];
        const int group = lowByte(header[0]);
        const int kind = highByte(header[1]);
        const int instance = lowByte(header[1]);
        const int slot = findModuleSlot(instance, group, kind);
        const bool inScope =
            target == 0 ? slot >= kFirstGlobalSlot : slot >= 0 && slot < kNumPartSlots;
        if (length < 3 || !inScope)
        {
            // Three words (6 bytes) are already read: length 10 skips 14 bytes. A length below 3
            // counts as 3 and skips nothing.
            if (const int error = stream.skipBytes(2 * std::max(length, 3) - 6); error < 0)
                return error;
            continue;
        }
        if (kind == Kind::connectionList)
        {
            // At most 96 records; a longer list's rest is skipped.
            const int n = (length - 3) / kConnectionRecordWords;
            const int kept = std::min(n, ConnectionManager::kCapacity);
            std::array<int16_t, ConnectionManager::kCapacity * kConnectionRecordWords> words{};
            for (int i = 0; i < kept * kConnectionRecordWords; ++i)
                if (const int error = stream.readWord(words[static_cast<size_t>(i)]); error < 0)
                    return error;
            // The rest covers both the records over capacity and a trailing part of one. Length
            // 803 holds 100 records; 96 are kept and 800 - 768 = 32 words are skipped.
            const int rest = length - 3 - kept * kConnectionRecordWords;
            if (rest > 0)
                if (const int error = stream.skipBytes(2 * rest); error < 0)
                    return error;
            // A list met while reading the global modules is consumed but not installed, as only
            // parts have connections.
            if (target > 0)
                sendConnectionsFromStream(target, words.data(), kept);
            continue;
        }
        int mirrorLength = 0;
        int16_t* r = getModuleParameters(target, slot, mirrorLength);
        if (r == nullptr)
        {
            if (const int error = stream.skipBytes(2 * length - 6); error < 0)
                return error;
            continue;
        }
        // The stream's record may be shorter than the mirror's; the reset gives the words it does
        // not reach their defaults. Records of other kinds keep their earlier values there.
        if (slotKind(slot) == Kind::keySource)
            resetPartRecord(target, slot);
        const int kept = std::min(length, mirrorLength);
        // Reading starts at word 3, so the mirror keeps its own header and length even when the
        // stream's record has another length.
        for (int i = 3; i < kept; ++i)
            if (const int error = stream.readWord(r[i]); error < 0)
                return error;
        if (length > kept)
            if (const int error = stream.skipBytes(2 * (length - kept)); error < 0)
                return error;
        sendModuleParameters(slot, target);
    }
    // Comes after the last record, so the target is built from the complete set just loaded.
    post(target, Opcode::buildParts);
    return 0;
}
} // namespace meridan
