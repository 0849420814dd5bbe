/*
 * Passes message pointers to the audio thread and back through two index rings, and report bytes
 * the other way through a byte area with a list of sizes. A message goes from post to front, is
 * retired into `done`, and is deleted at a later post or drain or by the destructor. In
 * MessageRing equal indices mean empty, so one slot stays unused. Reports reserved by allocate
 * reach the reader only after publish.
 */
#include "engines/meridan/synth/KernelRings.h"

#include "engines/meridan/synth/KernelMessages.h"

namespace meridan
{
namespace
{
constexpr uint32_t next(uint32_t i) noexcept
{
    return (i + 1) % MessageRing::kSize;
}
} // namespace

MessageRing::~MessageRing()
{
    // The audio thread has stopped: every message still held is ours to delete.
    deleteDone();
    for (uint32_t r = pendingRead.load(); r != pendingWrite.load(); r = next(r))
        delete pending[r];
    for (auto* m : overflow)
        delete m;
}

bool MessageRing::tryPush(KernelMessageBase* message) noexcept
{
    const uint32_t w = pendingWrite.load(std::memory_order_relaxed);
    // Full when the next index meets the reader: with the writer at 255 and the reader at 0, next
    // is 0 and slot 255 stays empty.
    if (next(w) == pendingRead.load(std::memory_order_acquire))
        return false;
    pending[w] = message;
    pendingWrite.store(next(w), std::memory_order_release);
    return true;
}

void MessageRing::post(std::unique_ptr<KernelMessageBase> message)
{
    if (message == nullptr)
        return;
    drain();
    // Messages waiting on this side go first, so the posting order holds.
    auto* raw = message.release();
    if (!overflow.empty() || !tryPush(raw))
        overflow.push_back(raw);
    deleteDone();
}

void MessageRing::drain()
{
    while (!overflow.empty() && tryPush(overflow.front()))
        overflow.pop_front();
    deleteDone();
}

void MessageRing::deleteDone() noexcept
{
    uint32_t r = doneRead.load(std::memory_order_relaxed);
    const uint32_t w = doneWrite.load(std::memory_order_acquire);
    while (r != w)
    {
        delete done[r];
        done[r] = nullptr;
        r = next(r);
    }
    doneRead.store(r, std::memory_order_release);
}

int MessageRing::pendingCount() const noexcept
{
    const uint32_t r = pendingRead.load();
    const uint32_t w = pendingWrite.load();
    // Adding kSize first keeps the difference from going below zero: r 250 and w 4 give 10.
    return static_cast<int>((w + kSize - r) % kSize);
}

KernelMessageBase* MessageRing::front() const noexcept
{
    const uint32_t r = pendingRead.load(std::memory_order_relaxed);
    if (r == pendingWrite.load(std::memory_order_acquire))
        return nullptr;
    const uint32_t dw = doneWrite.load(std::memory_order_relaxed);
    if (next(dw) == doneRead.load(std::memory_order_acquire))
        return nullptr; // no room to hand it back yet
    return pending[r];
}

// Call only after front returned a message: its check guarantees the free `done` slot used here.
// The pointer is copied before pendingRead moves, because the poster may then reuse the slot.
void MessageRing::retireFront() noexcept
{
    const uint32_t r = pendingRead.load(std::memory_order_relaxed);
    const uint32_t dw = doneWrite.load(std::memory_order_relaxed);
    done[dw] = pending[r];
    pendingRead.store(next(r), std::memory_order_release);
    doneWrite.store(next(dw), std::memory_order_release);
}

bool ReportArea::appendPending(int32_t entry) noexcept
{
    if (pendingCount >= kSizeEntries)
        return false;
    sizesPending[static_cast<size_t>(pendingCount++)] = entry;
    return true;
}

uint8_t* ReportArea::allocate(int size) noexcept
{
    if (size <= 0 || size >= kAreaBytes)
        return nullptr;
    const int32_t read = areaRead.load(std::memory_order_acquire);
    int32_t start = -1;
    bool restart = false;
    // The strict comparisons keep a filled area from ending with write equal to read, which means
    // empty. With write 2000 and read 500, 100 bytes would pass 2048, so they start at 0 and write
    // becomes 100.
    if (areaWrite >= read)
    {
        if (areaWrite + size < kAreaBytes)
            start = areaWrite;
        else if (size < read)
        {
            start = 0;
            restart = true;
        }
    }
    else if (areaWrite + size < read)
        start = areaWrite;
    if (start < 0)
        return nullptr;
    // Both entries or none: a size without its restart mark would misplace every later
    // report.
    if (pendingCount + (restart ? 2 : 1) > kSizeEntries)
        return nullptr;
    if (restart)
        appendPending(kRestart);
    appendPending(size);
    areaWrite = start + size;
    return area.data() + start;
}

void ReportArea::publish() noexcept
{
    uint32_t w = publishedWrite.load(std::memory_order_relaxed);
    const uint32_t r = publishedRead.load(std::memory_order_acquire);
    int moved = 0;
    // These counters run freely and are reduced only for indexing, so w - r is the fill count even
    // after they wrap.
    while (moved < pendingCount && w - r < static_cast<uint32_t>(kSizeEntries))
    {
        published[w % kSizeEntries] = sizesPending[static_cast<size_t>(moved)];
        ++w;
        ++moved;
    }
    // Entries that did not fit move down in order and go first next time.
    for (int i = moved; i < pendingCount; ++i)
        sizesPending[static_cast<size_t>(i - moved)] = sizesPending[static_cast<size_t>(i)];
    pendingCount -= moved;
    publishedWrite.store(w, std::memory_order_release);
}
} // namespace meridan
