#pragma once

// MIDI bank select and program change arrive on the audio thread, but loading a preset
// reads files and may show a notice. So the audio thread only moves the menu positions and
// arms this object; when the engine then applies the moved position, the load is marked
// due, and the message thread runs it: on the next tick of the poll timer, or when the
// owner calls runPending. Nothing of a load ever runs on the audio thread.
//
// Threads: arm and positionMoved on the thread that moves the menus (the audio thread for
// MIDI, the message thread for the editor); runPending, startPolling and destruction on the
// message thread. The due flag is atomic; the armed flag belongs to the moving thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class DeferredProgramChange
{
public:
    // load: runs the load on the message thread.
    explicit DeferredProgramChange(std::function<void()> load);
    ~DeferredProgramChange();

    DeferredProgramChange(const DeferredProgramChange&) = delete;
    DeferredProgramChange& operator=(const DeferredProgramChange&) = delete;

    // Polls every intervalMs while a message loop exists; without one, nothing polls and
    // the owner calls runPending.
    void startPolling(int intervalMs);
    void stopPolling();

    // A MIDI message is about to move a menu position.
    void arm() noexcept { armed = true; }
    void disarm() noexcept { armed = false; }
    bool isArmed() const noexcept { return armed; }

    // A menu position was applied: when armed, the load becomes due and the arming ends.
    void positionMoved() noexcept
    {
        if (!armed)
            return;
        armed = false;
        pending.store(true);
    }

    // Message thread: runs the load when one is due; true when it ran.
    bool runPending();
    bool isPending() const noexcept { return pending.load(); }

    // The menu position of entry number among count entries; a number past the end stands
    // for the last entry. count: 1 or more.
    static float menuPosition(int32_t number, int32_t count) noexcept
    {
        return number < count ? static_cast<float>(number) / static_cast<float>(count)
                              : static_cast<float>(count - 1) / static_cast<float>(count);
    }
    // Where a MIDI selection of entry number among count entries moves a menu standing at
    // current: false when there is nothing to select (count 0 or less) or the menu already
    // stands at number / count.
    static bool menuMove(int32_t number, int32_t count, float current, float& position) noexcept
    {
        if (count <= 0 || static_cast<float>(number) / static_cast<float>(count) == current)
            return false;
        position = menuPosition(number, count);
        return true;
    }

private:
    class PollTimer;

    std::function<void()> loadNow;
    bool armed = false;
    std::atomic<bool> pending{false};
    std::unique_ptr<PollTimer> timer;
};
