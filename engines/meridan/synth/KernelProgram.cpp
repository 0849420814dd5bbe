#include "engines/meridan/synth/KernelProgram.h"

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
            addresses[static_cast<size_t>(p)][static_cast<size_t>(s)] =
                length > 0 ? b.records.data() + at : nullptr;
            at += length;
        }
        managers[static_cast<size_t>(p)].attach(b.connections.data(), 0);
    }
}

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
    return const_cast<SoftwareKernelProgram*>(this)->getModuleParameters(part, slot, length);
}

void SoftwareKernelProgram::post(int part, int opcode)
{
    kernel.postMessage(std::make_unique<KernelMessageBase>(part, opcode));
}

void SoftwareKernelProgram::setParameterFloat(int part, int slot, int index, float x)
{
    setParameter(-1, slot, part, index, toQ14(x));
}

void SoftwareKernelProgram::setParameter(int position, int slot, int part, int index, int16_t value)
{
    int length = 0;
    int16_t* r = getModuleParameters(part, slot, length);
    const int word = position == -1 ? index : position;
    if (r != nullptr && word >= 0 && word < length)
        r[word] = value;
    kernel.postMessage(std::make_unique<KernelMessageSetParam>(slot, part, index, value));
}

void SoftwareKernelProgram::sendModuleParameters(int slot, int part)
{
    int length = 0;
    const int16_t* r = getModuleParameters(part, slot, length);
    if (r == nullptr)
        return;
    kernel.postMessage(std::make_unique<KernelMessagePresetChunk>(part, slot, r));
}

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
    return i < 0 ? int16_t{0} : connections(part).entry(i).amount;
}

int SoftwareKernelProgram::setConnectionAmount(int part, int a, int portA, int b, int portB,
                                               int type, int16_t amount)
{
    const int i = findConnection(part, a, portA, b, portB, type);
    if (i < 0)
        return -1;
    manager(part).setAmount(i, amount);
    kernel.postMessage(std::make_unique<KernelMessageConnAmount>(part, i, amount));
    return i;
}

// Every index at or above 0 is forwarded, so that mirror and kernel never diverge (an edit
// landing at index 0 is as real as any other).
int SoftwareKernelProgram::addConnection(int part, int a, int portA, int b, int portB, int type,
                                         int16_t amount, int16_t curve)
{
    if (!validPart(part))
        return -1;
    const int existing = findConnection(part, a, portA, b, portB, type);
    if (existing >= 0)
        return existing;
    ConnectionManager& m = manager(part);
    const int i = m.add(b, portB, type, a, portA, amount, curve, 0);
    if (i < 0)
        return i;
    m.setAmount(i, amount);
    kernel.postMessage(std::make_unique<KernelMessageConnAdd>(part, i, m.entry(i)));
    return i;
}

int SoftwareKernelProgram::replaceConnection(int part, int oldB, int oldPortB, int newB,
                                             int newPortB, int type, int a, int portA,
                                             int16_t amount, int16_t curve)
{
    if (!validPart(part))
        return -1;
    ConnectionManager& m = manager(part);
    const int i = m.replace(oldB, oldPortB, newB, newPortB, type, a, portA, amount, curve, 0);
    if (i >= 0)
        kernel.postMessage(std::make_unique<KernelMessageConnReplace>(part, i, m.entry(i)));
    return i;
}

int SoftwareKernelProgram::removeConnection(int part, int b, int portB, int type, int a, int portA)
{
    if (!validPart(part))
        return -1;
    const int i = manager(part).remove(b, portB, type, a, portA);
    if (i >= 0)
        kernel.postMessage(std::make_unique<KernelMessageConnRemove>(part, i));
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
    for (int offset = 0; offset < n; offset += KernelMessageConnChunk::kMaxConnections, ++chunk)
    {
        const int count = std::min(KernelMessageConnChunk::kMaxConnections, n - offset);
        const bool last = offset + count >= n;
        auto message = std::make_unique<KernelMessageConnChunk>(chunk, part, copy.data() + offset,
                                                                count, last);
        manager(part).loadChunk(message->words() + 2, count, b.connections.data());
        kernel.postMessage(std::move(message));
    }
}
} // namespace meridan
