/*
 * Models the keyboard as a few maps and settings, changed by messages from the computer and by
 * moveControl. receive recognises the identity request first and then splits the maker's frame
 * into group, operation and arguments; a request appends a reply to outgoing, and a setting
 * changes the state without a reply. Messages wait in outgoing in the order they arose until
 * takeOutgoing removes them all. The class has no lock: SimulatedMidiPorts calls receive and
 * takeOutgoing under its own mutex.
 */
#include "keyboard/sim/SimulatedTactora.h"

#include <iterator>
#include <vector>

namespace
{
bool bytesEqual(const juce::MidiMessage& message, std::initializer_list<int> expected)
{
    // Comparing the sizes first keeps the index below within the message's bytes.
    if (message.getRawDataSize() != static_cast<int>(expected.size()))
        return false;
    int i = 0;
    for (int byte : expected)
        if (message.getRawData()[i++] != byte)
            return false;
    return true;
}
} // namespace

SimulatedTactora::SimulatedTactora(int memberByte, int revisionByte)
    : member(memberByte)
    , revision(revisionByte)
{
    // The keyboard's factory assignments of the first model.
    const int ids[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,
                       0x0B, 0x0C, 0x0D, 0x0E, 0x30, 0x31, 0x32, 0x40, 0x50, 0x51};
    // Paired with ids by position, so both arrays must keep the same length and order: the
    // fifteenth entries give control 0x30 controller 7.
    const int ccs[] = {74, 71, 76, 77, 18, 19,  16,  17, 93, 91,
                       73, 75, 79, 72, 7,  112, 113, 1,  64, 11};
    for (size_t i = 0; i < std::size(ids); ++i)
        assignments[ids[i]] = ccs[i];
    // Two runs of eight: controls 0x12 to 0x19 get controllers 22 to 29, and 0x22 to 0x29 get 104
    // to 111.
    for (int n = 0; n < 8; ++n)
    {
        assignments[0x12 + n] = 22 + n;
        assignments[0x22 + n] = 104 + n;
    }
    for (int id = 0x0B; id <= 0x0E; ++id)
        controlValues[id] = 0;
}

// The masks keep member and revision below 0x80, as data bytes inside a system exclusive message
// must be. Member 1 with revision 3 puts 1 in the eleventh byte and 3 in the thirteenth.
juce::MidiMessage SimulatedTactora::identityReply() const
{
    const uint8_t bytes[] = {0xF0,
                             0x7E,
                             0x7F,
                             0x06,
                             0x02,
                             0x00,
                             0x7E,
                             0x2D,
                             0x02,
                             0x00,
                             static_cast<uint8_t>(member & 0x7F),
                             0x00,
                             static_cast<uint8_t>(revision & 0x7F),
                             0x00,
                             0x00,
                             0x00,
                             0xF7};
    return juce::MidiMessage(bytes, static_cast<int>(sizeof(bytes)));
}

// Wraps the given bytes in the maker's header and the closing 0xF7. An octave of -2 arrives as
// 0x7E and is queued as F0 00 7E 2D 02 04 02 7E F7.
void SimulatedTactora::reply(std::initializer_list<int> bytesAfterHeader)
{
    std::vector<uint8_t> bytes{0xF0, 0x00, 0x7E, 0x2D, 0x02};
    for (int b : bytesAfterHeader)
        bytes.push_back(static_cast<uint8_t>(b & 0x7F));
    bytes.push_back(0xF7);
    outgoing.emplace_back(bytes.data(), static_cast<int>(bytes.size()));
}

// Sends all assignments in one message, as pairs in ascending order of id because the map is
// sorted. The 36 factory assignments give 7 + 72 + 1 = 80 bytes.
void SimulatedTactora::replyAssignments()
{
    std::vector<uint8_t> bytes{0xF0, 0x00, 0x7E, 0x2D, 0x02, 0x01, 0x02};
    for (const auto& [id, cc] : assignments)
    {
        bytes.push_back(static_cast<uint8_t>(id & 0x7F));
        bytes.push_back(static_cast<uint8_t>(cc & 0x7F));
    }
    bytes.push_back(0xF7);
    outgoing.emplace_back(bytes.data(), static_cast<int>(bytes.size()));
}

void SimulatedTactora::receive(const juce::MidiMessage& message)
{
    received.push_back(message);

    // Has to come before the frame check, which would drop this request: its data is only four
    // bytes long and has no maker header.
    if (bytesEqual(message, {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}))
    {
        if (answersIdentity)
            outgoing.push_back(identityReply());
        return;
    }

    if (!message.isSysEx())
        return;
    const uint8_t* d = message.getSysExData();
    const int size = message.getSysExDataSize();
    // The data excludes 0xF0 and 0xF7, so six bytes are the least that hold the four header bytes,
    // a group and an operation.
    if (size < 6 || d[0] != 0x00 || d[1] != 0x7E || d[2] != 0x2D || d[3] != 0x02)
        return;

    const int group = d[4];
    const int operation = d[5];
    // A missing argument becomes -1, which no data byte can be, so the checks below ignore a
    // setting that was cut short.
    const int arg0 = size > 6 ? d[6] : -1;
    const int arg1 = size > 7 ? d[7] : -1;

    switch (group)
    {
    case 0x01:
        if (operation == 0x01)
            replyAssignments();
        else if (operation == 0x03 && arg1 >= 0)
            assignments[arg0] = arg1;
        break;
    case 0x02:
        // Asks count first because reading with [] would add an entry to a map that tests can
        // inspect. A control without a stored position is reported as 0.
        if (operation == 0x01 && arg0 >= 0)
            reply({0x02, 0x02, arg0, controlValues.count(arg0) ? controlValues[arg0] : 0});
        else if (operation == 0x03 && arg1 >= 0)
            controlValues[arg0] = arg1;
        break;
    case 0x03:
        if (operation == 0x01)
            reply({0x03, 0x02, globalChannel});
        else if (operation == 0x03 && arg0 >= 0)
            globalChannel = arg0;
        break;
    case 0x04:
        if (operation == 0x01)
            reply({0x04, 0x02, octave & 0x7F});
        else if (operation == 0x03 && arg0 >= 0)
            octave = arg0 >= 0x40 ? arg0 - 0x80 : arg0;
        break;
    case 0x08:
        if (operation == 0x01 && arg0 >= 0)
            reply({0x08, 0x02, arg0, indicators.count(arg0) ? indicators[arg0] : 0});
        else if (operation == 0x03 && arg1 >= 0)
            indicators[arg0] = arg1;
        break;
    case 0x09:
        if (operation == 0x01 && arg0 == 0x02)
            reply({0x09, 0x02, 0x02, relativeKnobs ? 0x7F : 0x01});
        else if (operation == 0x03 && arg0 == 0x02 && arg1 >= 0)
            relativeKnobs = arg1 == 0x7F;
        break;
    default:
        break;
    }
}

// Stores the position even when the control has no assignment, so a later request still reports
// it. With the factory assignments, moving 0x01 to 100 queues controller 74 with value 100.
void SimulatedTactora::moveControl(int id, int value)
{
    controlValues[id] = value;
    const auto found = assignments.find(id);
    if (found == assignments.end())
        return;
    outgoing.push_back(juce::MidiMessage::controllerEvent(1, found->second, value & 0x7F));
}

// The swap hands over the whole queue and leaves an empty one, so no message is taken twice.
std::vector<juce::MidiMessage> SimulatedTactora::takeOutgoing()
{
    std::vector<juce::MidiMessage> taken;
    taken.swap(outgoing);
    return taken;
}
