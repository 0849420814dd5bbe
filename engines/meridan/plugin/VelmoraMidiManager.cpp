/*
 * Sits between each block's incoming MIDI and the synthesis on the audio thread. processMidi
 * refills the event list, first with notes injected from the message thread, then with the block's
 * events that pass the channel filter; the caller reads that list and passes controller values to
 * applyControllerAssignments. What the message thread must know travels back as small reports, and
 * drainOnMessageThread has to run regularly, because a learned controller takes effect only there.
 * The assignment table is the main shared state: one controller number and one order stamp per
 * parameter, filled by menus, learning or the settings file.
 */
#include "engines/meridan/plugin/VelmoraMidiManager.h"

#include "platform/CheckedXml.h"
#include "platform/DamagedFile.h"

#include <algorithm>
#include <cstdio>

namespace meridan
{
namespace
{
constexpr int kClocksPerBeat = 24;
constexpr uint8_t kClock = 0xF8;
constexpr uint8_t kStart = 0xFA;
constexpr uint8_t kStop = 0xFC;
constexpr int kAllNotesOff = 123;
constexpr int kNumControllers = 128;
} // namespace

VelmoraMidiManager::VelmoraMidiManager()
{
    // Controller 0 is a valid number, so an unassigned parameter must hold -1 from the start.
    for (auto& c : controllerOf)
        c.store(kNoController);
    for (auto& t : assignedAt)
        t.store(0);
}

void VelmoraMidiManager::setSampleRate(double rate) noexcept
{
    // A zero or negative rate is ignored and the former one stays, since the tempo is a multiple
    // of it.
    if (rate > 0.0)
        sampleRate.store(rate);
}

void VelmoraMidiManager::setMenuPresenter(MenuPresenter presenter, void* user) noexcept
{
    menuPresenter = presenter;
    menuUser = user;
}

void VelmoraMidiManager::setChannel(int c)
{
    // 0 accepts all channels, 1 to 16 a single one; any other number falls back to 0.
    channel.store(c >= 0 && c <= 16 ? c : 0);
}

int VelmoraMidiManager::showChannelMenu()
{
    if (menuPresenter == nullptr)
        return getChannel();
    juce::StringArray items{"All"};
    for (int i = 1; i <= 16; ++i)
        items.add(juce::String(i));
    // Items count from 1 with "All" first, so channel 5 is ticked as item 6, and choosing item 6
    // gives channel 5 again. An answer of 0 leaves the channel as it is.
    const int chosen = menuPresenter(items, getChannel() + 1, menuUser);
    if (chosen >= 1 && chosen <= 17)
        setChannel(chosen - 1);
    return getChannel();
}

void VelmoraMidiManager::injectNote(int note, bool on, float velocity)
{
    Event e;
    e.position = 0;
    e.size = 3;
    // The low four bits stay 0, so an injected note is always on the first MIDI channel, whichever
    // channel is selected.
    e.bytes[0] = on ? 0x90 : 0x80;
    e.bytes[1] = static_cast<uint8_t>(juce::jlimit(0, 127, note));
    e.bytes[2] =
        on ? static_cast<uint8_t>(juce::jlimit(0, 127, juce::roundToInt(velocity * 127.0f))) : 0;
    injected.push(e);
}

void VelmoraMidiManager::startLearn(int parameter)
{
    // An index out of range ends a learn in progress instead of starting one.
    learnTarget.store(parameter >= 0 && parameter < kNumParameters ? parameter : -1);
}

void VelmoraMidiManager::assignController(int controller, int parameter)
{
    if (parameter < 0 || parameter >= kNumParameters)
        return;
    const int c = controller >= 0 && controller < kNumControllers ? controller : kNoController;
    auto p = static_cast<size_t>(parameter);
    // The stamp is written before the controller number, whose release store pairs with the
    // acquire load in applyControllerAssignments: a reader that sees the new controller also sees
    // its stamp. Assigning a parameter again gives it a newer stamp and so moves it to the end of
    // the order.
    assignedAt[p].store(++assignmentClock, std::memory_order_relaxed);
    controllerOf[p].store(static_cast<int16_t>(c), std::memory_order_release);
}

void VelmoraMidiManager::removeAssignments(int parameter)
{
    if (parameter >= 0 && parameter < kNumParameters)
        controllerOf[static_cast<size_t>(parameter)].store(kNoController);
}

int VelmoraMidiManager::getController(int parameter) const
{
    if (parameter < 0 || parameter >= kNumParameters)
        return kNoController;
    return controllerOf[static_cast<size_t>(parameter)].load();
}

void VelmoraMidiManager::showControllerMenu(int parameter)
{
    if (parameter < 0 || menuPresenter == nullptr)
        return;
    juce::StringArray items{"none"};
    for (int i = 0; i < kNumControllers; ++i)
        items.add(juce::String(i));
    const int current = getController(parameter);
    // Item 1 is "none" and item 2 is controller 0, so controller 7 is item 9. Choosing item 1
    // yields -1, which assignController stores as no controller.
    const int chosen = menuPresenter(items, current >= 0 ? current + 2 : 1, menuUser);
    if (chosen < 1 || chosen > kNumControllers + 1)
        return;
    assignController(chosen - 2, parameter);
    for (auto* l : listeners)
        l->assignmentChanged(parameter, chosen - 2);
}

bool VelmoraMidiManager::loadSettings(const juce::File& file)
{
    // A file from outside: its size, its text and its structure are checked before the XML
    // reader sees it, and only controllers and parameters that exist are taken.
    if (!file.exists())
        return false;
    static constexpr CheckedXml::Limits limits{static_cast<size_t>(kMaxSettingsFileBytes), 8,
                                               kMaxSettingsElements, 4096, 16};
    std::unique_ptr<juce::XmlElement> root;
    if (const auto r = CheckedXml::readFile(file, limits, "VelmoraMidiMapping", root); r.failed())
    {
        // Kept aside before the default assignments can be saved over it.
        DamagedFile::moveAside(file, r.getErrorMessage());
        return false;
    }
    setChannel(root->getIntAttribute("channel", 0));
    for (auto* child : root->getChildIterator())
    {
        if (!child->getTagName().equalsIgnoreCase("CC"))
            continue;
        // A missing attribute reads as -1 and fails the range check below, so an incomplete
        // element is skipped. Elements are applied in file order: when a parameter occurs twice,
        // the later one wins.
        const int cc = child->getIntAttribute("cc_number", -1);
        const int parameter = child->getIntAttribute("param_number", -1);
        if (cc >= 0 && cc < kNumControllers && parameter >= 0 && parameter < kNumParameters)
            assignController(cc, parameter);
    }
    return true;
}

void VelmoraMidiManager::drainOnMessageThread()
{
    Report r;
    while (reports.pop(r))
    {
        switch (r.type)
        {
        case reportLearned:
            // Assigned before the listeners are told, so one that calls getController finds the
            // new value. The report holds the parameter in a and the controller in b.
            assignController(r.b, r.a);
            for (auto* l : listeners)
                l->assignmentChanged(r.a, r.b);
            break;
        case reportRefresh:
            for (auto* l : listeners)
                l->refresh();
            break;
        case reportNote:
            for (auto* l : listeners)
                l->noteActivity(r.a, r.b != 0);
            break;
        case reportBend:
            // The 14-bit value runs from 0 to 16383, so the wheel's centre, 8192, becomes 0.5 and
            // the top stays just below 1.
            for (auto* l : listeners)
                l->pitchBend(static_cast<float>(r.a) / 16384.0f);
            break;
        default:
            break;
        }
    }
}

void VelmoraMidiManager::copyEvent(const uint8_t* data, int size, int position) noexcept
{
    // Once the list is full, further events of the block are dropped and the earlier ones kept.
    if (numEvents >= kMaxEvents)
        return;
    Event& e = events[static_cast<size_t>(numEvents++)];
    e.position = position;
    e.size = static_cast<uint8_t>(std::clamp(size, 1, 3));
    for (int i = 0; i < 3; ++i)
        e.bytes[i] = i < size ? data[i] : 0;
}

void VelmoraMidiManager::noteReport(const uint8_t* data) noexcept
{
    // A note-on with velocity 0 counts as a note-off, as MIDI defines it. Reads three bytes, so
    // callers must pad shorter messages.
    const bool on = (data[0] & 0xF0) == 0x90 && data[2] > 0;
    report(reportNote, data[1], on ? 1 : 0);
}

void VelmoraMidiManager::processMidi(const juce::MidiBuffer& block, int numSamples) noexcept
{
    numEvents = 0;
    Event e;
    // Injected notes skip the channel filter and come first; their position is 0, so they don't
    // disturb the order of the block's events.
    while (injected.pop(e))
    {
        copyEvent(e.bytes, e.size, e.position);
        noteReport(e.bytes);
    }

    const int c = channel.load(std::memory_order_relaxed);
    const double rate = sampleRate.load(std::memory_order_relaxed);
    bool copied = false;
    for (const auto meta : block)
    {
        const uint8_t* d = meta.data;
        const int size = meta.numBytes;
        if (size < 1)
            continue;
        const uint8_t status = d[0];
        // With a single channel selected, system messages are dropped too, so clock, start and
        // stop get through only when the channel is 0.
        if (c != 0 && (status >= 0xF0 || (status & 0x0F) + 1 != c))
            continue;
        const uint8_t data1 = size > 1 ? d[1] : 0;
        const uint8_t data2 = size > 2 ? d[2] : 0;
        const uint8_t type = status & 0xF0;

        if (status == kClock)
        {
            if (++clockCount >= kClocksPerBeat)
            {
                const int64_t now = blockStart + meta.samplePosition;
                // Three beats between the oldest stored beat and this one.
                if (beatTimes[0] >= 0 && now > beatTimes[0])
                    clockTempo.store(3.0 * 60.0 * rate / static_cast<double>(now - beatTimes[0]));
                clockCount = 0;
                beatTimes[0] = beatTimes[1];
                beatTimes[1] = beatTimes[2];
                beatTimes[2] = now;
            }
            continue;
        }
        if (type == 0x80 || type == 0x90)
        {
            copyEvent(d, size, meta.samplePosition);
            const uint8_t bytes[3] = {status, data1, data2};
            noteReport(bytes);
            copied = true;
        }
        else if (type == 0xE0)
        {
            copyEvent(d, size, meta.samplePosition);
            report(reportBend, data1 + 128 * data2, 0);
            copied = true;
        }
        else if (type == 0xA0 || type == 0xD0 || status == kStart || status == kStop)
        {
            copyEvent(d, size, meta.samplePosition);
            copied = true;
        }
        else if (type == 0xB0)
        {
            if (data1 == kAllNotesOff)
                report(reportNote, -1, 0);
            else
            {
                // The exchange takes the target and clears it in one step, so just one controller
                // event answers a learn request. That event is still copied to the list like any
                // other.
                const int target = learnTarget.exchange(-1);
                if (target >= 0)
                    report(reportLearned, target, data1);
            }
            copyEvent(d, size, meta.samplePosition);
            copied = true;
        }
    }
    // One refresh per block is enough, however many events were copied, and spares room in the
    // report ring.
    if (copied)
        report(reportRefresh, 0, 0);
    // Advanced only after the events, so that clock positions keep counting across block borders.
    blockStart += std::max(numSamples, 0);
}

void VelmoraMidiManager::applyControllerAssignments(int controller, int value) noexcept
{
    // Also keeps out -1, which would match every unassigned parameter.
    if (controller < 0 || controller >= kNumControllers)
        return;
    // The parameters of this controller, oldest assignment first.
    std::array<int16_t, kNumParameters> found;
    int n = 0;
    for (int p = 0; p < kNumParameters; ++p)
        if (controllerOf[static_cast<size_t>(p)].load(std::memory_order_acquire) == controller)
            found[static_cast<size_t>(n++)] = static_cast<int16_t>(p);
    // The table was scanned by parameter index; sorting by stamp restores the order of assignment.
    // If parameter 10 was assigned before parameter 3, the owner gets 10 first.
    std::sort(found.begin(), found.begin() + n,
              [this](int16_t a, int16_t b)
              {
                  return assignedAt[static_cast<size_t>(a)].load(std::memory_order_relaxed) <
                         assignedAt[static_cast<size_t>(b)].load(std::memory_order_relaxed);
              });
    if (owner == nullptr)
        return;
    const float v = static_cast<float>(value) / 127.0f;
    for (int i = 0; i < n; ++i)
        owner->controllerValue(found[static_cast<size_t>(i)], v);
}
} // namespace meridan
