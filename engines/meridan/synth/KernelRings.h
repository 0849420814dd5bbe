#pragma once

// The two hand-overs between the host side and the kernel.
//
// MessageRing (host to kernel): `pending` carries posted messages to the audio thread,
// `done` carries executed ones back to be deleted on the host side. pendingWrite and
// doneRead are advanced only by the posting thread, pendingRead and doneWrite only by the
// audio thread (release on the store, acquire on the other side's load). 255 messages can
// be in flight; a post that finds `pending` full keeps the message in a host-side FIFO
// that drains first, in order, on the next post or drain: nothing is lost and the poster
// never waits for the audio thread. The audio thread leaves a message pending while `done`
// has no room for it.
//
// ReportArea (kernel to host): 2048 bytes of reports written during a block, whose sizes
// are published at the block's end and read on the message thread. A size entry of -1
// means the next report starts at offset 0. Reports are advisory: one that finds no room
// (area or size rings full) is refused and the caller drops it.

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>

namespace meridan
{
class KernelMessageBase;

class MessageRing
{
public:
    static constexpr int kSize = 256;

    MessageRing() = default;
    ~MessageRing();

    // Posting thread (one at a time). Takes ownership.
    void post(std::unique_ptr<KernelMessageBase> message);
    // Posting thread: moves waiting host-side messages into `pending` as room allows and
    // deletes the executed ones.
    void drain();
    int waitingOnHostSide() const noexcept { return static_cast<int>(overflow.size()); }
    int pendingCount() const noexcept;

    // Audio thread: the next pending message (null when empty or `done` is full), then
    // retire it into `done` once executed.
    KernelMessageBase* front() const noexcept;
    void retireFront() noexcept;

private:
    bool tryPush(KernelMessageBase* message) noexcept;
    void deleteDone() noexcept;

    std::array<KernelMessageBase*, kSize> pending{};
    std::array<KernelMessageBase*, kSize> done{};
    std::atomic<uint32_t> pendingRead{0}, pendingWrite{0};
    std::atomic<uint32_t> doneRead{0}, doneWrite{0};
    std::deque<KernelMessageBase*> overflow; // posting thread only
};

class ReportArea
{
public:
    static constexpr int kAreaBytes = 2048;
    static constexpr int kSizeEntries = 256;
    static constexpr int32_t kRestart = -1;

    // Audio thread: reserves size bytes, or null when there is no room.
    uint8_t* allocate(int size) noexcept;
    // Audio thread, end of block: makes the block's reports visible, in order; entries
    // that do not fit stay for the next block.
    void publish() noexcept;

    // Message thread: hands every published report to handler(bytes, size), in order.
    template <typename Handler>
    void drain(Handler&& handler)
    {
        uint32_t r = publishedRead.load(std::memory_order_relaxed);
        const uint32_t w = publishedWrite.load(std::memory_order_acquire);
        int32_t position = areaRead.load(std::memory_order_relaxed);
        while (r != w)
        {
            const int32_t size = published[r % kSizeEntries];
            ++r;
            if (size == kRestart)
            {
                position = 0;
                continue;
            }
            if (size > 0 && position + size <= kAreaBytes)
                handler(area.data() + position, size);
            position += size;
            // Each report's bytes go back to the audio thread once handled.
            areaRead.store(position, std::memory_order_release);
            publishedRead.store(r, std::memory_order_release);
        }
        areaRead.store(position, std::memory_order_release);
        publishedRead.store(r, std::memory_order_release);
    }

    int32_t writePosition() const noexcept { return areaWrite; }
    int32_t readPosition() const noexcept { return areaRead.load(); }

private:
    bool appendPending(int32_t entry) noexcept;

    std::array<uint8_t, kAreaBytes> area{};
    int32_t areaWrite = 0;            // audio thread
    std::atomic<int32_t> areaRead{0}; // message thread
    std::array<int32_t, kSizeEntries> sizesPending{};
    int pendingCount = 0; // audio thread
    std::array<int32_t, kSizeEntries> published{};
    std::atomic<uint32_t> publishedRead{0}, publishedWrite{0};
};
} // namespace meridan
