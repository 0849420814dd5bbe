#pragma once

// Controller assignment and MIDI learn over an engine's controller map. The editor lists
// the parameters to learn; the next controller message that reaches the engine (other than
// the ones it takes for itself) assigns every listed parameter to that controller and ends
// the learning.
//
// The learn list holds listSize entries and counts up to listSize - 1: from then on each
// added parameter lands in the last entry, beyond the count, and is not learnt.
//
// Threads: the list and the assignments change on the message thread; learn runs on the
// audio thread. The learning flag is atomic; the list and the map are plain data, as the
// engines have always kept them.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

class ControllerMap;

class ControllerLearn
{
public:
    ControllerLearn(ControllerMap& map, int32_t listSize);

    // Message thread.
    void addParameter(int32_t index) noexcept;
    void clearParameters() noexcept;

    // Audio thread: when learning, every listed parameter follows controller; the list is
    // emptied and learning ends. True when it was learning.
    bool learn(int32_t controller) noexcept;

    // Parameter index follows controller (in its first free slot), leaving the slot of its
    // former controller; a controller out of range only removes the old assignment. An
    // index out of the map's range changes nothing.
    void assign(int32_t index, int32_t controller) noexcept;
    // The controller of index, -1 for none or an index out of range.
    int32_t assignedController(int32_t index) const noexcept;
    // No parameter follows controller any more.
    void clearController(int32_t controller) noexcept;
    void clearAll() noexcept;

    int32_t count() const noexcept { return learnCount; }
    int32_t entry(int32_t i) const noexcept
    {
        return i >= 0 && i < static_cast<int32_t>(list.size()) ? list[static_cast<size_t>(i)] : 0;
    }
    bool isLearning() const noexcept { return learning.load(); }

private:
    ControllerMap& map;
    std::vector<int32_t> list;
    int32_t learnCount = 0;
    std::atomic<bool> learning{false};
};
