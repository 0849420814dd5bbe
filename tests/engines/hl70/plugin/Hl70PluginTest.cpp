/*
 * Drives the Hl70 engine and its hl70Lib wrapper through host-style calls and checks what arrives
 * at the synthesis core. The core is replaced by a recording link, so the tests read commands,
 * modulation links, resets and render requests from the fixture's log instead of judging sound.
 * Creating an engine already sends commands, which is why many tests clear the log before the step
 * they measure. Notes sent as MIDI wait in the engine's queue until a render delivers them, so
 * those tests send first, render next and read the log last.
 */
#include "engine_framework/ControllerMap.h"
#include "engines/hl70/plugin/Hl70Curves.h"
#include "tests/engines/hl70/plugin/Hl70PluginFixture.h"
#include "tests/support/VstEventList.h"

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace hl70_test
{
using hl70::Hl70;
using hl70::hl70Lib;

namespace
{
// The event list dies when this function returns, so a later render can only work from what the
// engine queued during the call.
void send(Hl70& engine, std::vector<VstMidiEvent> list)
{
    VstEventList events(std::move(list));
    engine.processEvents(events.get());
}

// The extra element keeps both output pointers valid when a test renders 0 frames. The samples are
// thrown away, since callers look at the log or the parameters afterwards.
void render(Hl70& engine, int frames)
{
    std::vector<float> left(static_cast<size_t>(frames) + 1), right(left.size());
    float* outputs[2] = {left.data(), right.data()};
    engine.processReplacing(nullptr, outputs, frames);
}

// A host that reports a tempo of 0 and answers nothing else.
VstTimeInfo zeroTempoTime{};
// The time info has static storage because the engine reads it through the returned address after
// this callback has ended.
VstIntPtr zeroTempoHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    if (opcode == audioMasterGetTime)
    {
        zeroTempoTime.tempo = 0.0;
        // The flag declares the tempo field valid, so the engine is given 0 as a real tempo and
        // not as a missing one.
        zeroTempoTime.flags = kVstTempoValid;
        return reinterpret_cast<VstIntPtr>(&zeroTempoTime);
    }
    return 0;
}
// Records like RecordingCore; a rate command waits inside the core until it is let go, so a
// test can render while a message-thread change is under way.
class HoldingCore final : public hl70::Hl70CoreLink
{
public:
    // Both flags are held by reference and belong to the test, so they must outlive the engine
    // that owns this core.
    HoldingCore(CoreLog& shared, std::atomic<bool>& holding, std::atomic<bool>& inside)
        : recorder(shared)
        , hold(holding)
        , entered(inside)
    {
    }
    int prepare(const hl70::Hl70CommandRecord& r) override { return recorder.prepare(r); }
    void release() noexcept override { recorder.release(); }
    int command(int code, hl70::Hl70CommandRecord& record) noexcept override
    {
        if (code == 2 && hold.load())
        {
            // Raised before the wait, so the test knows the other thread is inside the core. The
            // recorder gets the command only after the hold ends, so this thread leaves the log
            // alone while the test thread reads it.
            entered.store(true);
            while (hold.load())
                std::this_thread::yield();
        }
        return recorder.command(code, record);
    }
    int connectModulation(int s, int i, int v) noexcept override
    {
        return recorder.connectModulation(s, i, v);
    }
    // The first two arguments come in the opposite order to connectModulation. Each call passes
    // them on as received, so swapping them in one place would make connects and disconnects in
    // the log stop matching.
    void disconnectModulation(int i, int s, int v) noexcept override
    {
        recorder.disconnectModulation(i, s, v);
    }
    int processReplacing(int& f, float* const* o, int offset, int& more) noexcept override
    {
        return recorder.processReplacing(f, o, offset, more);
    }
    int processAccumulating(int& f, float* const* o, int offset, int& more) noexcept override
    {
        return recorder.processAccumulating(f, o, offset, more);
    }
    void resetVoices() noexcept override { recorder.resetVoices(); }

private:
    RecordingCore recorder;
    std::atomic<bool>& hold;
    std::atomic<bool>& entered;
};
} // namespace

TEST_F(Hl70PluginTest, ARenderDuringAMessageThreadChangeIsSilentAndTheNextStartsClean)
{
    std::atomic<bool> hold{false}, entered{false};
    Hl70 engine(nullptr, std::make_unique<HoldingCore>(log, hold, entered));
    log.clear();
    // Raised only after construction: creating an engine sends a code 2 command as well, and with
    // the hold already up this thread would spin in it with nobody left to release it.
    hold.store(true);
    std::thread messageThread([&] { engine.setSampleRate(48000.0f); });
    while (!entered.load())
        std::this_thread::yield();
    // The change is inside the core: this render neither waits nor touches the core.
    std::vector<float> left(64, 0.5f), right(64, 0.5f);
    float* outputs[2] = {left.data(), right.data()};
    engine.processReplacing(nullptr, outputs, 64);
    EXPECT_TRUE(log.renderRequests.empty());
    // The buffers were filled with 0.5, so zeros in the first and last frame show that the engine
    // wrote silence and did not just return early.
    EXPECT_EQ(left[0], 0.0f);
    EXPECT_EQ(right[63], 0.0f);
    hold.store(false);
    // The join must come before the log is read again, because the message thread records its held
    // command only after the release.
    messageThread.join();
    EXPECT_FLOAT_EQ(log.last(2)->record.rate, 48000.0f);
    // The next render silences and resets the core first, then renders.
    const size_t before = log.commands.size();
    engine.processReplacing(nullptr, outputs, 64);
    ASSERT_GT(log.commands.size(), before);
    EXPECT_EQ(log.commands[before].code, 1);
    EXPECT_EQ(log.commands[before].record.note, -1);
    EXPECT_EQ(log.resets, 1);
    EXPECT_FALSE(log.renderRequests.empty());
}

TEST_F(Hl70PluginTest, IdentityAndStart)
{
    auto engine = makeInstance();
    EXPECT_EQ(Hl70::kIdentity.uniqueId, 0x00484C57);
    char text[80] = {};
    engine->getEffectName(text);
    EXPECT_STREQ(text, "HL-70");
    engine->getVendorString(text);
    EXPECT_STREQ(text, "Velmora");
    engine->getProductString(text);
    EXPECT_STREQ(text, "HL70 K.V.");
    EXPECT_EQ(engine->getVendorVersion(), 1600);
    EXPECT_EQ(engine->getVu(), 0.5f);
    char yes[] = "midiProgramNames", no[] = "1in2out";
    EXPECT_EQ(engine->canDo(yes), 1);
    EXPECT_EQ(engine->canDo(no), -1);
    VstPinProperties pin{};
    EXPECT_TRUE(engine->getOutputProperties(1, &pin));
    EXPECT_STREQ(pin.label, "HL-70");
    EXPECT_FALSE(engine->getOutputProperties(2, &pin));
    void* data = nullptr;
    EXPECT_EQ(engine->getChunk(&data, false), 5392);
    EXPECT_EQ(log.prepares, 1);
    EXPECT_EQ(log.commands.front().code, 2);
    EXPECT_NEAR(engine->getRampFastFactor(), 0.0224206f, 1e-6f);
    // Without a controller map the default program is in place and was sent: voice v
    // plays block v.
    EXPECT_STREQ(engine->getProgramRecord().name(), "default");
    for (int b = 0; b < 8; ++b)
    {
        EXPECT_EQ(engine->voicesOfBlock(b), 1);
        EXPECT_EQ(engine->voiceOfBlock(b, 0), b);
    }
}

TEST_F(Hl70PluginTest, EngineObjectFansOutAndInverts)
{
    auto lib = makeLib();
    Hl70& engine = *lib->getInstance();
    EXPECT_EQ(lib->getNumParameters(), 2109);
    lib->setParameter(5, 0.3f);
    for (int b = 0; b < 8; ++b)
        EXPECT_FLOAT_EQ(engine.getParameter(5 + 62 * b), 0.3f);
    // 67 is 5 + 62, the same parameter in block 1. Only the block 0 index fans out, so blocks 0
    // and 2 (129 = 5 + 2 * 62) keep 0.3.
    lib->setParameter(67, 0.7f);
    EXPECT_FLOAT_EQ(engine.getParameter(67), 0.7f);
    EXPECT_FLOAT_EQ(engine.getParameter(5), 0.3f);
    EXPECT_FLOAT_EQ(engine.getParameter(129), 0.3f);
    // The same fan-out holds for the parameters from 1000 on, where the blocks lie 44 apart
    // instead of 62.
    lib->setParameter(1003, 1.0f);
    for (int b = 0; b < 8; ++b)
        EXPECT_FLOAT_EQ(engine.getParameter(1003 + 44 * b), 1.0f);
    // The wrapper hands this one to the engine as 1 - v, so 0.2 is stored as 0.8, and turns it
    // back when read. Parameter 495 below passes through unchanged.
    lib->setParameter(500, 0.2f);
    EXPECT_FLOAT_EQ(engine.getParameter(500), 0.8f);
    EXPECT_FLOAT_EQ(lib->getParameter(500), 0.2f);
    lib->setParameter(495, 0.2f);
    lib->setParameter(515, 0.2f);
    EXPECT_FLOAT_EQ(engine.getParameter(495), 0.2f);
    EXPECT_FLOAT_EQ(lib->getParameter(515), 0.2f);

    // Several entries sit on the edges of the blocks: 61 is the last index of block 0 and 62 the
    // first of block 1, 1044 is 1000 + 44, and 1352 is 1000 + 8 * 44, just past the last block.
    const struct
    {
        int index;
        int offered;
    } offered[] = {{61, 1},   {548, 1},  {62, 0},   {549, 0},  {1044, 0}, {1000, 1},
                   {1002, 0}, {2040, 1}, {2000, 0}, {1352, 0}, {-1, 0}};
    for (const auto& c : offered)
        EXPECT_EQ(lib->isParameterOffered(c.index), c.offered) << c.index;
    char name[256] = {};
    lib->getParameterLongName(52, name);
    EXPECT_STREQ(name, "Amount Mod0");
    lib->getParameterName(496, name);
    EXPECT_STREQ(name, "subfrq");
}

TEST_F(Hl70PluginTest, PerformanceSettingsVoiceModeAndFixUps)
{
    auto lib = makeLib();
    Hl70& engine = *lib->getInstance();
    EXPECT_EQ(lib->getPerfParamInfo(1), 71681);
    EXPECT_EQ(lib->getPerfParamInfo(4), 0x1FAAFE00);
    EXPECT_EQ(lib->getPerfParamInfo(5), -1);
    EXPECT_EQ(lib->getPerfParamInfo(2), 0);
    lib->setPerfParam(1, 24);
    EXPECT_FLOAT_EQ(engine.getParameter(2090), 1.0f);
    EXPECT_EQ(lib->getPerfParam(1), 24);
    lib->setPerfParam(1, 0);
    // Zero is stored slightly above 0 (0.25 / 24) and still reads back as 0. The 3 below behaves
    // alike: 0.203125 is 3.25 / 16.
    EXPECT_NEAR(engine.getParameter(2090), 0.0104166f, 1e-6f);
    EXPECT_EQ(lib->getPerfParam(1), 0);
    lib->setPerfParam(4, 3);
    EXPECT_FLOAT_EQ(engine.getParameter(2082), 0.203125f);
    EXPECT_EQ(lib->getPerfParam(4), 3);
    log.clear();
    lib->setPerfParam(5, 1);
    // Stops the test here if fewer than two commands came, since the next lines index the log
    // directly.
    ASSERT_GE(log.commands.size(), 2u);
    EXPECT_EQ(log.commands[0].code, 97); // the delay sync (2044) before the arpeggiator's
    EXPECT_EQ(log.commands[1].code, 96);
    EXPECT_EQ(lib->getPerfParam(5), -1);

    int voices = 0;
    bool unison = true;
    lib->setParameter(2089, 1.0f);
    ASSERT_TRUE(lib->getVoiceMode(&voices, &unison));
    EXPECT_EQ(voices, 8);
    EXPECT_FALSE(unison);
    lib->setParameter(2089, 0.0f);
    lib->setParameter(2096, 1.0f);
    for (int v = 0; v < 8; ++v)
        lib->setParameter(2008 + v, v < 3 ? 0.0f : 4.0f);
    lib->getVoiceMode(&voices, &unison);
    EXPECT_EQ(voices, 6);
    EXPECT_FALSE(unison);
    lib->setParameter(2069, 4.0f);
    lib->getVoiceMode(&voices, &unison);
    EXPECT_TRUE(unison);

    EXPECT_EQ(lib->checkState(false, false), 0);
    EXPECT_EQ(lib->checkState(true, true), 1);
    EXPECT_FLOAT_EQ(engine.getParameter(2092), 1.0f);
    EXPECT_FLOAT_EQ(engine.getParameter(509), 0.57f);
    EXPECT_FLOAT_EQ(engine.getParameter(2040), 1.0f);
    for (int b = 0; b < 8; ++b)
        EXPECT_FLOAT_EQ(engine.getParameter(22 + 62 * b), 0.75f);
    // The same call now returns 3 where it returned 1 before, so the result depends on the state
    // the first call left behind.
    EXPECT_EQ(lib->checkState(true, true), 3);
}

TEST_F(Hl70PluginTest, PatchParametersReachTheVoicesOfTheirBlock)
{
    auto lib = makeLib();
    Hl70& engine = *lib->getInstance();
    for (int v = 0; v < 8; ++v)
        lib->setParameter(2000 + v, 0.0f);
    EXPECT_EQ(engine.voicesOfBlock(0), 8);
    log.clear();
    engine.setParameter(62 * 3 + 2, 0.5f); // block 3: nobody plays it
    EXPECT_TRUE(log.commands.empty());
    EXPECT_FLOAT_EQ(engine.getParameter(62 * 3 + 2), 0.5f);
    // All eight voices were moved to block 0, so one write becomes eight commands, one for each
    // voice.
    engine.setParameter(2, 0.5f);
    EXPECT_EQ(log.count(7), 8);
    EXPECT_FLOAT_EQ(log.last(7)->record.width, 1.0f - hl70::Hl70Curves::oscWidthCurve(0.5f));

    // Block numbers are clamped to 0..7: 9 becomes 7 and -2 becomes 0. With voice 0 gone to block
    // 7, the first voice listed for block 0 is voice 1.
    lib->setParameter(2000, 9.0f);
    EXPECT_EQ(engine.voiceOfBlock(7, 0), 0);
    lib->setParameter(2001, -2.0f);
    EXPECT_EQ(engine.voiceOfBlock(0, 0), 1);

    // The keyboard switch on: the layer follows the keys.
    engine.setParameter(1000 + 44 * 7 + 2, 1.0f);
    // The record carries the inverse of the switch. A command goes out at all because voice 0 was
    // moved to block 7 above; a block without voices sends nothing.
    EXPECT_EQ(log.last(17)->record.keyFollowOff, 0);
    engine.setParameter(1000 + 44 * 7 + 2, 0.0f);
    EXPECT_EQ(log.last(17)->record.keyFollowOff, 1);
}

TEST_F(Hl70PluginTest, LinksFollowTheSwitches)
{
    auto engine = makeInstance();
    log.clear();
    engine->setParameter(1, 0.3f); // LFO1_DEPTH_PWM of block 0, voice 0
    engine->setParameter(1, 0.3f);
    EXPECT_EQ(log.connects(29, 4, 0), 1);
    // Repeating a value must not link or unlink a second time, so each pair of equal writes counts
    // once.
    engine->setParameter(1, 0.0f);
    engine->setParameter(1, 0.0f);
    EXPECT_EQ(log.disconnects(29, 4, 0), 1);

    // ON_LOW1 is on by default; the high-pass goes in front of it.
    EXPECT_TRUE(log.holds(0, 38, 0));
    engine->setParameter(1004, 1.0f);
    EXPECT_TRUE(log.holds(0, 22, 0));
    EXPECT_TRUE(log.holds(6, 38, 0));
    EXPECT_TRUE(log.holds(8, 57, 0));
    EXPECT_FALSE(log.holds(0, 38, 0));
    // The link from 8 to 57 lies behind the changed part of the chain and must stay up throughout;
    // holding it at the end would not rule out a drop and reconnect.
    EXPECT_EQ(log.disconnects(8, 57, 0), 0);

    // Oscillator-2 mixing on and off again restores both chains.
    const auto before = log.live;
    engine->setParameter(1022, 1.0f);
    EXPECT_TRUE(log.holds(0, 51, 0));
    EXPECT_TRUE(log.holds(3, 52, 0));
    EXPECT_TRUE(log.holds(18, 22, 0));
    EXPECT_FALSE(log.holds(9, 64, 0));
    engine->setParameter(1022, 0.0f);
    // Comparing the whole set of live links also catches a stray link that the single checks above
    // do not name.
    EXPECT_EQ(log.live, before);

    // Modulation lines link only while TRAPPE_MODUL is on.
    engine->setParameter(1024, 0.0f);  // line 1 out to destination 2
    engine->setParameter(1025, 12.0f); // line 1 in from source 19
    EXPECT_FALSE(log.holds(32, 2, 0));
    engine->setParameter(2088, 1.0f);
    EXPECT_TRUE(log.holds(32, 2, 0));
    EXPECT_TRUE(log.holds(19, 102, 0));
    engine->setParameter(1024, 38.0f);
    EXPECT_FALSE(log.holds(32, 2, 0));
    engine->setParameter(2088, 0.0f);
    EXPECT_FALSE(log.holds(19, 102, 0));
}

TEST_F(Hl70PluginTest, RenderDeliversEventsAtTheirOffsets)
{
    auto engine = makeInstance();
    log.clear();
    send(*engine, {VstEventList::midi(0x90, 60, 100, 0)});
    // A render of 0 frames empties the queue without delivering, so the note is not carried over
    // to the next block.
    render(*engine, 0);
    EXPECT_EQ(log.count(1), 0);
    EXPECT_TRUE(log.renderRequests.empty());
    EXPECT_EQ(engine->getQueuedEventCount(), 0);

    // A controller 123 mid-block is an all-notes-off at its offset; an event at the block's
    // end is delivered before the last core call, one beyond it is dropped.
    send(*engine, {VstEventList::midi(0xB0, 123, 0, 10), VstEventList::midi(0x90, 60, 100, 64),
                   VstEventList::midi(0x90, 61, 100, 65)});
    render(*engine, 64);
    ASSERT_EQ(log.count(1), 2);
    EXPECT_EQ(log.commands[0].code, 1);
    EXPECT_EQ(log.commands[0].record.note, -1);
    EXPECT_EQ(log.commands[0].record.kind, 112);
    EXPECT_EQ(log.last(1)->record.note, 60);
    EXPECT_EQ(log.last(1)->record.kind, 105);
    EXPECT_EQ(log.renderRequests.front(), 64);

    log.clear();
    std::vector<VstMidiEvent> many;
    for (int i = 0; i < 130; ++i)
        many.push_back(VstEventList::midi(0x90, i % 100, 90, 0));
    // A full queue keeps what it holds and drops (and counts) the newest events.
    const auto droppedBefore = engine->getDroppedEventCount();
    send(*engine, many);
    EXPECT_EQ(engine->getQueuedEventCount(), 127);
    EXPECT_EQ(engine->getDroppedEventCount() - droppedBefore, 3);
    render(*engine, 32);
    EXPECT_EQ(log.count(1), 127);
    // Events 0 to 126 fit and 127 to 129 are dropped, so the last note is 126 % 100 = 26. Dropping
    // the oldest instead would end on 29.
    EXPECT_EQ(log.last(1)->record.note, 126 % 100);
}

TEST_F(Hl70PluginTest, MidiControllersBendAndLearn)
{
    auto engine = makeInstance();
    log.clear();
    send(*engine, {VstEventList::midi(0xE0, 0, 96), VstEventList::midi(0xB0, 1, 127),
                   VstEventList::midi(0xB0, 64, 100), VstEventList::midi(0xD0, 64, 0)});
    // The second data byte is the high part of the 14-bit bend: 96 * 128 = 12288, and 12288 /
    // 16384 = 0.75, which the core receives as 0.5 on a scale of -1 to 1.
    EXPECT_FLOAT_EQ(engine->getParameter(546), 96.0f * 128.0f / 16384.0f);
    EXPECT_FLOAT_EQ(log.last(86)->record.bendValue, 2.0f * 0.75f - 1.0f);
    EXPECT_FLOAT_EQ(log.last(85)->record.controlValue, 1.0f);
    EXPECT_EQ(log.last(98)->record.kind, 1);
    EXPECT_EQ(log.last(81)->record.note, -1);

    engine->addLearnParameter(5);
    send(*engine, {VstEventList::midi(0xB0, 20, 127)});
    // The assignment exists as soon as the event is sent, while the parameter's value is checked
    // only after a render.
    EXPECT_EQ(engine->getAssignedController(5), 20);
    EXPECT_TRUE(engine->getControllerMap().changed);
    render(*engine, 32);
    EXPECT_FLOAT_EQ(engine->getParameter(5), 1.0f);
}

TEST_F(Hl70PluginTest, ZeroTempoIsSentOnce)
{
    hl70::Hl70 engine(zeroTempoHost, std::make_unique<RecordingCore>(log));
    engine.setParameter(1009, 1.0f); // LFO1_SYNC of block 0
    log.clear();
    render(engine, 32);
    ASSERT_NE(log.last(53), nullptr);
    EXPECT_FLOAT_EQ(log.last(53)->record.tempo, 0.0001f);
    EXPECT_EQ(engine.getTempo(), static_cast<double>(0.0001f));
    // The host keeps reporting 0 while the engine keeps 0.0001. Comparing the raw 0 with the kept
    // value would find a change in each render and send the command again.
    const int sent = log.count(53);
    render(engine, 32);
    render(engine, 32);
    EXPECT_EQ(log.count(53), sent);
}

TEST_F(Hl70PluginTest, ProgramChunkAndNames)
{
    auto engine = makeInstance();
    log.clear();
    // There is only program 0. Other numbers are ignored, while selecting 0 sends the whole
    // program to the core again.
    engine->setProgram(1);
    engine->setProgram(-1);
    EXPECT_TRUE(log.commands.empty());
    engine->setProgram(0);
    EXPECT_GT(log.commands.size(), 1000u);

    void* data = nullptr;
    ASSERT_EQ(engine->getChunk(&data, false), 5392);
    std::vector<uint8_t> big(6000, 0);
    std::memcpy(big.data(), data, 5392);
    float v = 0.25f;
    std::memcpy(big.data() + 4 * 7, &v, 4);  // LOW1 cutoff of block 0
    std::memset(big.data() + 5192, 'x', 98); // a path without a slash or an end
    // The chunk is longer than the 5392 bytes the engine writes and is still accepted. Its
    // unterminated path is cut to 97 characters.
    EXPECT_EQ(engine->setChunk(big.data(), 6000, false), 0);
    EXPECT_FLOAT_EQ(engine->getParameter(6), 0.25f);
    EXPECT_EQ(std::strlen(engine->getProgramRecord().path()), 97u);

    const float kept = engine->getParameter(2096);
    std::vector<uint8_t> small(100, 0);
    // A short chunk is accepted too. Parameter 6 lies within the 100 bytes and becomes 0,
    // parameter 30 does not and reads 1, and 2096 keeps its value.
    EXPECT_EQ(engine->setChunk(small.data(), 100, false), 0);
    EXPECT_FLOAT_EQ(engine->getParameter(6), 0.0f);
    EXPECT_FLOAT_EQ(engine->getParameter(30), 1.0f); // float 46 lies beyond the 100 bytes
    EXPECT_FLOAT_EQ(engine->getParameter(2096), kept);

    std::string longName(80, 'n');
    engine->setProgramName(longName.data());
    EXPECT_EQ(std::strlen(engine->getProgramRecord().name()), 49u);
    EXPECT_FLOAT_EQ(engine->getParameter(2096), kept);
    char name[64] = {};
    EXPECT_TRUE(engine->getProgramNameIndexed(0, 0, name));
    EXPECT_FALSE(engine->getProgramNameIndexed(0, 1, name));
    EXPECT_FALSE(engine->copyProgram(1));
}

} // namespace hl70_test
