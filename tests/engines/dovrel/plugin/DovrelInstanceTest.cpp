/*
 * Drives a whole plugin instance the way a VST 2 host does, through the dispatcher, chunks,
 * parameters, events and audio blocks, and reads the outcome back through its getters. Nearly
 * every test builds its own PlainEngine, so assignments, learned controllers and pedal state do
 * not carry over. Controller, bend and pressure messages go in through processEvents and come out
 * as parameter values, while notes are followed into the voice pool's ring. The tempo test instead
 * builds the plugin with a host callback of its own, which answers from a shared time record.
 */
#include "engines/dovrel/plugin/Dovrel.h"
#include "tests/engines/dovrel/plugin/DovrelPlainEngine.h"
#include "tests/engines/dovrel/plugin/DovrelTestStore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace dovrel
{

namespace
{
// Builds a short MIDI message. The status byte holds the message kind in its high nibble and the
// channel, counted from 0, in its low nibble, so 0xE4 is a pitch bend on channel 5.
VstMidiEvent midi(int status, int data1, int data2, int offset = 0)
{
    VstMidiEvent e{};
    e.type = kVstMidiType;
    e.byteSize = sizeof(VstMidiEvent);
    e.deltaFrames = offset;
    e.midiData[0] = static_cast<char>(status);
    e.midiData[1] = static_cast<char>(data1);
    e.midiData[2] = static_cast<char>(data2);
    return e;
}

// The event is taken by value and the list points at that local copy, which lives until
// processEvents has returned. Delivery is synchronous, so callers can check the result on the next
// line.
void send(Dovrel& d, VstMidiEvent e)
{
    VstEvents list{};
    list.numEvents = 1;
    list.events[0] = reinterpret_cast<VstEvent*>(&e);
    EXPECT_EQ(d.processEvents(&list), 1);
}
} // namespace

TEST(DovrelInstance, IdentityAnswers)
{
    PlainEngine e;
    auto& d = *e.dovrel;
    // ASSERT rather than EXPECT, because the answers below mean nothing if the instance failed to
    // set itself up.
    ASSERT_TRUE(d.isUsable());
    AEffect* effect = d.getAeffect();
    // This is the count the host sees; other tests reach indices above it, up to 221, by calling
    // setParameter directly.
    EXPECT_EQ(effect->numParams, 108);
    EXPECT_EQ(effect->numPrograms, 1);
    EXPECT_EQ(effect->numInputs, 2);
    EXPECT_EQ(effect->numOutputs, 2);
    EXPECT_EQ(effect->uniqueID, 0x443345); // 'D3E' in the low three bytes
    EXPECT_NE(effect->flags & effFlagsIsSynth, 0);
    EXPECT_NE(effect->flags & effFlagsProgramChunks, 0);
    EXPECT_NE(effect->flags & effFlagsCanReplacing, 0);
    EXPECT_EQ(effect->flags & (effFlagsHasClip | effFlagsHasVu), 0);

    char text[256] = {};
    EXPECT_EQ(d.dispatcher(effGetVendorString, 0, 0, text, 0.0f), 1);
    EXPECT_STREQ(text, "Velmora");
    EXPECT_EQ(d.dispatcher(effGetProductString, 0, 0, text, 0.0f), 1);
    EXPECT_STREQ(text, "Dovrel");
    EXPECT_EQ(d.dispatcher(effGetEffectName, 0, 0, text, 0.0f), 1);
    EXPECT_STREQ(text, "Dovrel");
    EXPECT_EQ(d.dispatcher(effGetVendorVersion, 0, 0, nullptr, 0.0f), 1210);
    EXPECT_EQ(d.getVu(), 0.5f);
    d.getParameterLabel(3, text);
    EXPECT_STREQ(text, " ");
}

TEST(DovrelInstance, CanDoIsExact)
{
    PlainEngine e;
    struct Case
    {
        const char* text;
        VstInt32 answer;
    };
    for (const Case c : {Case{"receiveVstEvents", 1}, Case{"receiveVstMidiEvent", 1},
                         Case{"midiProgramNames", 1}, Case{"receiveVstEvent", -1},
                         Case{"ReceiveVstEvents", -1}, Case{"sendVstEvents", -1}, Case{"", -1}})
    {
        // The dispatcher takes a non-const pointer, so the literal is copied into writable memory;
        // the + 1 brings the terminator along.
        std::vector<char> text(c.text, c.text + std::strlen(c.text) + 1);
        EXPECT_EQ(e.dovrel->dispatcher(effCanDo, 0, 0, text.data(), 0.0f), c.answer) << c.text;
    }
}

TEST(DovrelInstance, OutputPropertiesOfTwoOutputs)
{
    PlainEngine e;
    VstPinProperties pin{};
    // The index counts from 0 but the label from 1, so output 1 is "Dovrel 2". Index 2 is past the
    // last output and is answered with 0.
    EXPECT_EQ(e.dovrel->dispatcher(effGetOutputProperties, 1, 0, &pin, 0.0f), 1);
    EXPECT_STREQ(pin.label, "Dovrel 2");
    EXPECT_NE(pin.flags & kVstPinIsStereo, 0);
    EXPECT_NE(pin.flags & kVstPinIsActive, 0);
    EXPECT_EQ(e.dovrel->dispatcher(effGetOutputProperties, 0, 0, &pin, 0.0f), 1);
    EXPECT_STREQ(pin.label, "Dovrel 1");
    EXPECT_EQ(e.dovrel->dispatcher(effGetOutputProperties, 2, 0, &pin, 0.0f), 0);
}

TEST(DovrelInstance, ChunkIsTheLiveRecord)
{
    PlainEngine e;
    void* data = nullptr;
    EXPECT_EQ(e.dovrel->getChunk(&data, false), 1056);
    // The host receives the address of the record itself, not of a copy, so its contents follow
    // later changes to the instance.
    EXPECT_EQ(data, e.dovrel->getProgramRecord().data());
    std::vector<uint8_t> junk(1056, 0xAB);
    // auto without a reference makes a copy; a reference would compare the record with itself
    // after setChunk. The junk has the right size, so the refusal must come from its contents.
    const auto before = e.dovrel->getProgramRecord();
    EXPECT_EQ(e.dovrel->setChunk(junk.data(), 1056, false), 0);
    EXPECT_EQ(e.dovrel->getProgramRecord(), before);
}

TEST(DovrelInstance, ProgramsOtherThanZeroAreRefused)
{
    PlainEngine e;
    auto& d = *e.dovrel;
    d.setProgram(3);
    EXPECT_EQ(d.getProgram(), 0);
    d.setProgram(-1);
    EXPECT_EQ(d.getProgram(), 0);
    char name[64] = {};
    EXPECT_FALSE(d.getProgramNameIndexed(0, 1, name));
    EXPECT_TRUE(d.getProgramNameIndexed(0, 0, name));
    EXPECT_STREQ(name, "defaut");
    EXPECT_TRUE(d.copyProgram(0));
    EXPECT_FALSE(d.copyProgram(1));
}

TEST(DovrelInstance, ProgramNameIsCutToItsField)
{
    PlainEngine e;
    std::string longName(100, 'x');
    e.dovrel->setProgramName(longName.data());
    char name[256] = {};
    e.dovrel->getProgramName(name);
    // 47 characters and a terminator fill the 48 bytes that end just before offset 1048; one more
    // byte would spill into the channel float checked below.
    EXPECT_EQ(std::string(name), std::string(47, 'x'));
    // The MIDI channel field right after the name is untouched.
    EXPECT_EQ(e.dovrel->getProgramRecord().getFloat(1048), 0.0f);
}

// The last argument selects the command once the first one matches: 0 is answered with 1, -1 with
// the identification value, 2 restores a record from the pointer and 1 hands a record out. A
// command such as 5, or a different code, yields 0.
TEST(DovrelInstance, VendorSpecificCommands)
{
    PlainEngine e;
    auto& d = *e.dovrel;
    const VstInt32 velx = vstFourCC('V', 'e', 'l', 'X');
    EXPECT_EQ(d.vendorSpecific(velx, 0, nullptr, 0.0f), 1);
    EXPECT_EQ(d.vendorSpecific(velx, 0, nullptr, -1.0f), Dovrel::identificationValue);
    EXPECT_EQ(d.vendorSpecific(velx, 0, nullptr, 5.0f), 0);
    EXPECT_EQ(d.vendorSpecific(vstFourCC('V', 'e', 'l', 'Y'), 0, nullptr, 0.0f), 0);

    DovrelProgramRecord written;
    written.resetToDefaults();
    written.setFloat(136, 0.25f);
    written.setFloat(DovrelProgramRecord::midiChannelOffset, 40.0f); // out of range
    written.setPresetPath("Classics/Leads/Solo");
    EXPECT_EQ(d.vendorSpecific(velx, 0, written.data(), 2.0f), 0);
    EXPECT_EQ(d.getCurrentBankName(), "Classics");
    EXPECT_EQ(d.getCurrentSubBankName(), "Leads");
    EXPECT_EQ(d.getCurrentPresetName(), "Solo");
    // The channel of 40 was replaced by 0 during the restore instead of being limited to the
    // nearest valid value.
    EXPECT_EQ(d.getMidiChannel(), 0);
    EXPECT_EQ(d.getParameter(17), 0.25f);

    void* back = nullptr;
    EXPECT_EQ(d.vendorSpecific(velx, 0, &back, 1.0f), 1056);
    ASSERT_NE(back, nullptr);
    // The restore changed the channel in the plugin's record, so the expected record gets the same
    // 0 before all 1056 bytes are compared.
    written.setFloat(DovrelProgramRecord::midiChannelOffset, 0.0f);
    EXPECT_EQ(std::memcmp(back, written.data(), 1056), 0);
}

// The first slash ends the bank and the second ends the sub-bank; whatever follows is the preset,
// further slashes included. A/B/C/D therefore gives A, B and C/D, and missing parts come out
// empty.
TEST(DovrelInstance, RestoreSplitsAPathWithinItsField)
{
    PlainEngine e;
    auto& d = *e.dovrel;
    const VstInt32 velx = vstFourCC('V', 'e', 'l', 'X');
    struct Case
    {
        std::string path;
        const char* bank;
        const char* subBank;
        const char* preset;
    };
    const Case cases[] = {
        {"", "", "", ""},      {"OnlyBank", "OnlyBank", "", ""},
        {"A/B", "A", "B", ""}, {"A/B/C/D", "A", "B", "C/D"},
        {"//", "", "", ""},
    };
    for (const auto& c : cases)
    {
        DovrelProgramRecord record;
        record.resetToDefaults();
        record.setPresetPath(c.path);
        d.vendorSpecific(velx, 0, record.data(), 2.0f);
        EXPECT_EQ(d.getCurrentBankName(), c.bank) << c.path;
        EXPECT_EQ(d.getCurrentSubBankName(), c.subBank) << c.path;
        EXPECT_EQ(d.getCurrentPresetName(), c.preset) << c.path;
    }
    // A path field without its terminator is read up to the field's end.
    DovrelProgramRecord record;
    record.resetToDefaults();
    // Fills bytes 872 to 999, the whole path field, leaving no terminator. The result is 127
    // characters, one less than the field, because its last byte is not taken as text.
    std::memset(record.data() + 872, 'z', 128);
    d.vendorSpecific(velx, 0, record.data(), 2.0f);
    EXPECT_EQ(d.getCurrentBankName(), std::string(127, 'z'));
}

TEST(DovrelInstance, ControllerAssignment)
{
    PlainEngine e;
    auto& d = *e.dovrel;
    // A reference to the live map, so lists sees each later assignment without fetching the map
    // again.
    const auto& map = d.getControllerMap();
    auto lists = [&](int controller, int parameter)
    {
        for (int p : map.parametersOfController[static_cast<size_t>(controller)])
            if (p == parameter)
                return true;
        return false;
    };
    d.assignController(5, 74);
    d.assignController(5, 75);
    // A parameter has one controller at a time: moving it to 75 must also take it out of the list
    // of 74, or the old controller would still reach it.
    EXPECT_FALSE(lists(74, 5));
    EXPECT_TRUE(lists(75, 5));
    EXPECT_EQ(d.getAssignedController(5), 75);
    EXPECT_TRUE(map.changed);

    for (int p = 10; p < 27; ++p)
        d.assignController(p, 20);
    // Parameters 10 to 26 are 17 entries for 16 slots. The parameter's own assignment is still
    // recorded, so the two directions of the map differ for 26.
    EXPECT_FALSE(lists(20, 26)); // the 17th is in no slot
    EXPECT_EQ(d.getAssignedController(26), 20);

    d.clearController(20);
    EXPECT_EQ(d.getAssignedController(10), -1);
    EXPECT_FALSE(lists(20, 10));
    d.assignController(5, -1);
    EXPECT_EQ(d.getAssignedController(5), -1);
    EXPECT_FALSE(lists(75, 5));
    d.assignController(6, 7);
    d.clearAllControllers();
    EXPECT_EQ(d.getAssignedController(6), -1);
}

// Parameters 100 to 114 fill entries 0 to 14 and the count stops at 15. Each further one
// overwrites entry 15 without being counted, which leaves 119 there.
TEST(DovrelInstance, LearnListHoldsFifteenAndTheLastInTheSixteenth)
{
    PlainEngine e;
    auto& d = *e.dovrel;
    for (int i = 0; i < 20; ++i)
        d.addLearnParameter(100 + i);
    EXPECT_EQ(d.getLearnCount(), 15);
    EXPECT_EQ(d.getLearnEntry(15), 119);
    EXPECT_TRUE(d.isLearning());
    d.clearLearnParameters();
    EXPECT_EQ(d.getLearnCount(), 0);
    EXPECT_FALSE(d.isLearning());
    EXPECT_EQ(d.getLearnEntry(15), 0);
}

// One controller message serves every waiting parameter and then ends learning, so a second
// controller would not take them over.
TEST(DovrelInstance, LearnAssignsTheNextController)
{
    PlainEngine e;
    auto& d = *e.dovrel;
    d.addLearnParameter(17);
    d.addLearnParameter(19);
    send(d, midi(0xB0, 74, 64));
    EXPECT_EQ(d.getAssignedController(17), 74);
    EXPECT_EQ(d.getAssignedController(19), 74);
    EXPECT_FALSE(d.isLearning());
    EXPECT_EQ(d.getLearnCount(), 0);
}

// The probes sit on both sides of the gap from 156 to 169 and just past 184. An invalid index can
// still be in use: 216 is refused here, yet the pedal tests read it.
TEST(DovrelInstance, ParameterValidity)
{
    PlainEngine e;
    for (int p : {0, 100, 155, 170, 184})
        EXPECT_TRUE(e.dovrel->isParameterValid(p)) << p;
    for (int p : {-1, 156, 169, 185, 204, 216})
        EXPECT_FALSE(e.dovrel->isParameterValid(p)) << p;
}

TEST(DovrelInstance, ParameterStore)
{
    PlainEngine e;
    auto& d = *e.dovrel;
    d.setParameter(221, 0.3f);
    EXPECT_EQ(d.getParameter(221), 0.0f);
    d.setParameter(5, 0.5f);
    // 0.5 is 47.5 on a scale of 95; the comparison allows for the last bits of float rounding.
    EXPECT_FLOAT_EQ(d.getParameter(5), 47.5f / 95.0f);
    d.setParameter(33, 1.7f);
    EXPECT_EQ(d.getParameter(33), 1.0f);
    d.setParameter(196, 64.9f);
    // Index 196 holds a whole number, so 64.9 is cut to 64 and both getters agree.
    EXPECT_EQ(d.getParameterInt(196), 64);
    EXPECT_EQ(d.getParameter(196), 64.0f);
    d.setParameter(205, 0.7f);
    EXPECT_EQ(d.getParameter(205), 0.0f);
    EXPECT_EQ(d.getParameter(218), 1.0f); // an option never set reads 1
    // Options are on or off, and exactly 0.5 still counts as off.
    d.setParameter(217, 0.5f);
    EXPECT_EQ(d.getParameter(217), 0.0f);
    d.setParameter(217, 0.51f);
    EXPECT_EQ(d.getParameter(217), 1.0f);
    d.setParameter(193, 5.0f);
    EXPECT_EQ(d.getMidiChannel(), 5);
    EXPECT_EQ(d.getParameter(193), 5.0f);
    d.setParameter(193, 99.0f);
    EXPECT_EQ(d.getMidiChannel(), 16);
}

// Pitch bend sends its low seven bits first: 0x40 in the second byte is 64 x 128 = 8192, and 8192
// / 16384 = 0.5. The largest bend is 16383, so parameter 103 stays just under 1. Channel pressure
// carries its value in the first data byte and key pressure in the second, after the key number;
// both end in parameter 105.
TEST(DovrelInstance, MidiMapping)
{
    PlainEngine e;
    auto& d = *e.dovrel;
    send(d, midi(0xE0, 0x00, 0x40));
    EXPECT_EQ(d.getParameter(103), 0.5f);
    send(d, midi(0xE0, 0x7F, 0x7F));
    EXPECT_EQ(d.getParameter(103), 16383.0f / 16384.0f);
    send(d, midi(0xD0, 127, 0));
    EXPECT_FLOAT_EQ(d.getParameter(105), 1.0f);
    send(d, midi(0xA0, 60, 0));
    EXPECT_EQ(d.getParameter(105), 0.0f);
    send(d, midi(0xB0, 1, 127));
    EXPECT_FLOAT_EQ(d.getParameter(104), 1.0f);

    // The first pedal position is the rest position.
    send(d, midi(0xB0, 64, 0));
    EXPECT_EQ(d.getParameter(216), 1.0f);
    send(d, midi(0xB0, 64, 127));
    EXPECT_EQ(d.getParameter(216), 0.0f);
    send(d, midi(0xB0, 64, 0));
    EXPECT_EQ(d.getParameter(216), 1.0f);
}

// A keyboard's first pedal message is its first press: "up" stays the rest position.
TEST(DovrelInstance, APedalFirstHeardDownIsPressed)
{
    // 64 is the lowest value that counts as pressed. Each value needs a new instance, because only
    // the first pedal message is in question.
    for (const int first : {127, 64})
    {
        PlainEngine e;
        auto& d = *e.dovrel;
        send(d, midi(0xB0, 64, first));
        EXPECT_EQ(d.getParameter(216), 0.0f) << first;
        send(d, midi(0xB0, 64, 0));
        EXPECT_EQ(d.getParameter(216), 1.0f) << first;
        send(d, midi(0xB0, 64, 127));
        EXPECT_EQ(d.getParameter(216), 0.0f) << first;
    }
}

TEST(DovrelInstance, ChannelFilter)
{
    PlainEngine e;
    auto& d = *e.dovrel;
    struct Case
    {
        int setting;
        bool taken;
    };
    for (const Case c : {Case{5, true}, Case{6, false}, Case{0, true}})
    {
        d.setParameter(193, static_cast<float>(c.setting));
        // Reset before each message, so that a refused bend is seen as 0.25 and not as the 0.5
        // left by an earlier case. Setting 0 accepts the message whatever its channel.
        d.setParameter(103, 0.25f);
        send(d, midi(0xE4, 0x00, 0x40)); // channel 5 is status nibble 4
        EXPECT_EQ(d.getParameter(103), c.taken ? 0.5f : 0.25f) << c.setting;
    }
}

TEST(DovrelInstance, NotesReachTheRingClamped)
{
    PlainEngine e;
    auto& ring = e.dovrel->getSynth().voicePool().ring();
    int32_t code = 0, value = 0;
    // Empties the ring first, so that the pops below return only the notes sent here, in the order
    // they were sent.
    while (ring.pop(code, value))
    {
    }
    e.dovrel->noteEvent(12, 100, 0);
    e.dovrel->noteEvent(12, 0, 0);
    e.dovrel->noteEvent(-1, 0, 0);
    e.dovrel->noteEvent(200, 0, 0);
    ASSERT_TRUE(ring.pop(code, value));
    EXPECT_EQ(code, 21);
    EXPECT_EQ(value, 100);
    ASSERT_TRUE(ring.pop(code, value));
    // A release is the negated note code, and it must be adjusted exactly like the press, 12 to
    // 21, or the note would not find its partner. The code must not reach 0, since 0 has no sign
    // to mark a release.
    EXPECT_EQ(code, -21);
    ASSERT_TRUE(ring.pop(code, value));
    EXPECT_EQ(code, -1);
    ASSERT_TRUE(ring.pop(code, value));
    EXPECT_EQ(code, -127);
}

TEST(DovrelInstance, RenderWritesFiniteSilenceWithoutNotes)
{
    PlainEngine e;
    // Starting from 1 shows that the plugin really writes the samples; a buffer of zeros would
    // pass untouched.
    std::vector<float> left(44, 1.0f), right(44, 1.0f);
    float* outputs[] = {left.data(), right.data()};
    for (int block = 0; block < 20; ++block)
    {
        e.dovrel->processReplacing(nullptr, outputs, 44);
        for (int i = 0; i < 44; ++i)
        {
            // Exactly 0: no voice sounds and the effects are off.
            ASSERT_EQ(left[static_cast<size_t>(i)], 0.0f);
            ASSERT_EQ(right[static_cast<size_t>(i)], 0.0f);
        }
    }
}

namespace
{
// Kept at namespace scope because the host callback is a plain function and cannot capture a
// local; the test changes it between blocks.
VstTimeInfo hostTime{};
VstIntPtr timeHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    if (opcode == audioMasterGetTime)
        return reinterpret_cast<VstIntPtr>(&hostTime);
    return opcode == audioMasterVersion ? 2400 : 0;
}
} // namespace

TEST(DovrelInstance, HostTempoIsKeptWithinLimits)
{
    DovrelTestStore store;
    // store is declared before the plugin, so it is destroyed after it.
    store.addControllerMap();
    Dovrel d(&timeHost, store.paths());
    std::vector<float> left(44), right(44);
    float* outputs[] = {left.data(), right.data()};
    struct Case
    {
        double host;
        double stored;
    };
    for (const Case c : {Case{400.0, 350.0}, Case{0.5, 1.0}, Case{140.0, 140.0}})
    {
        hostTime = {};
        hostTime.tempo = c.host;
        hostTime.flags = kVstTempoValid;
        d.processReplacing(nullptr, outputs, 44);
        EXPECT_EQ(d.getTempo(), c.stored) << c.host;
    }
    // 90 lies within the limits, so only the missing flag can keep it out; 140 is what the last
    // case above stored.
    hostTime.tempo = 90.0;
    hostTime.flags = 0; // not valid: kept
    d.processReplacing(nullptr, outputs, 44);
    EXPECT_EQ(d.getTempo(), 140.0);
}

TEST(DovrelInstance, SampleRateChangeLeavesTheGuardOpen)
{
    PlainEngine e;
    e.dovrel->setSampleRate(48000.0f);
    EXPECT_FALSE(e.dovrel->isBusy());
    EXPECT_EQ(e.dovrel->getSampleRate(), 48000.0f);
    // A negative rate is ignored and the previous one stays in force.
    e.dovrel->setSampleRate(-1.0f);
    EXPECT_EQ(e.dovrel->getSampleRate(), 48000.0f);
    e.dovrel->setSampleRate(44100.0f);
}
} // namespace dovrel
