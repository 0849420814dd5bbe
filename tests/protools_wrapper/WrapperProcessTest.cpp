// The wrapper process: its controls, its initialisation, MIDI into VST events, render and
// bypass, the settings chunk and the per-control values the editor is given.

#include "tests/protools_wrapper/WrapperTestSupport.h"

#include <cstring>

using namespace WrapperTest;

namespace
{
// A repeatable pattern: 3, 10, 17 and so on. As 7 is odd, the values run through all 256 bytes
// before they repeat, so data shifted by a few bytes does not compare equal.
std::vector<unsigned char> bytesOf(size_t n)
{
    std::vector<unsigned char> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<unsigned char>((i * 7 + 3) & 0xFF);
    return v;
}
} // namespace

TEST_F(WrapperFixture, ControlsAreTheBypassAndEachAutomatableParameter)
{
    // One bit per parameter: bit 2 makes parameter 2 a switch. The script has to be filled in
    // before makeInstance(), because the controls are built from the effect's answers at that
    // moment.
    script().switchParameters = 1u << 2;
    script().parameterValues[1] = 0.3f;
    script().parameterValues[2] = 1.0f;
    CVWrapperProcess& p = makeInstance();
    // The bypass plus the fake effect's four parameters. Control 1 is the bypass, so parameter p
    // sits at control p + 2.
    ASSERT_EQ(p.GetNumControls(), 5);

    auto* bypass = dynamic_cast<CPluginControl_OnOff*>(p.GetControl(1));
    ASSERT_NE(bypass, nullptr);
    EXPECT_EQ(bypass->GetID(), ptFourCC('b', 'y', 'p', 'a'));
    EXPECT_EQ(bypass->GetNames(),
              (std::vector<std::string>{"Master Bypass", "Mstr Byp", "MBYP", "Byp"}));
    EXPECT_EQ(bypass->GetDiscrete(), 0);
    EXPECT_EQ(p.GetMasterBypassControlIndex(), 1);

    auto* level = dynamic_cast<CPluginControl_LinearLevel*>(p.GetControl(3));
    ASSERT_NE(level, nullptr);
    // The control's id is the parameter's index, not its place in the list: control 3 has id 1.
    EXPECT_EQ(level->GetID(), 1);
    EXPECT_EQ(level->GetNames().front(), "P1");
    EXPECT_EQ(level->GetMinimum(), 0.0);
    EXPECT_EQ(level->GetMaximum(), 1.0);
    EXPECT_EQ(level->GetStep(), 0.0001);
    // A tolerance is needed because 0.3f widened to double is about 0.3000000119, not 0.3.
    EXPECT_NEAR(level->GetDefaultValue(), 0.3, 1e-6);

    auto* onOff = dynamic_cast<CPluginControl_OnOff*>(p.GetControl(4));
    ASSERT_NE(onOff, nullptr) << "a switch parameter is an on/off control";
    // Sets a switch parameter apart from the bypass, which has the same class but answers 0 here.
    EXPECT_EQ(onOff->GetDiscrete(), 1);

    // The guarded per-control queries answer 0 beyond the controls.
    double d = -1.0;
    int32_t steps = -1;
    char name[32] = "untouched";
    // Index 9 is past the five controls. The queries report success and leave the caller's
    // variables as they were, which the marks -1.0 and "untouched" make visible.
    EXPECT_EQ(p.GetControlDefaultValue(9, &d), 0);
    EXPECT_EQ(p.GetControlNumSteps(9, &steps), 0);
    EXPECT_EQ(p.GetControlNameOfLength(9, name, 32), 0);
    EXPECT_EQ(d, -1.0);
    EXPECT_STREQ(name, "untouched");

    // The settings chunk: the effect's unique id, its name followed by "Controls Data".
    bool found = false;
    // Searches by id because the process also has other chunks, such as the MIDI connection, and
    // their order is not part of what is tested.
    for (size_t i = 0; i < p.GetNumChunks(); ++i)
        if (p.GetChunkID(i) == vstFourCC('F', 'a', 'k', 'e'))
        {
            found = true;
            EXPECT_EQ(p.GetChunkName(i), "FakeControls Data");
            EXPECT_EQ(p.GetChunkArgument(i), -152);
        }
    EXPECT_TRUE(found);
}

TEST_F(WrapperFixture, OnlyAutomatableParametersBecomeControls)
{
    // Bits 0 and 2 are set, so two of the four parameters become controls; with the bypass that
    // makes three.
    script().automatable = 0b0101;
    CVWrapperProcess& p = makeInstance();
    EXPECT_EQ(p.GetNumControls(), 3);
}

TEST_F(WrapperFixture, InitialisationOpensAndResumesTheEffect)
{
    ASSERT_EQ(host->registerTypes(), 0);
    // Registering probes the build and leaves that probe's calls in the script. Clearing them here
    // makes the list below that of the new instance alone.
    script().reset();
    PTStandInHost::Instance* i = nullptr;
    ASSERT_EQ(host->createInstance(&i, 2, 2), 0);
    const auto ops = script().opcodes();
    const auto open = std::find(ops.begin(), ops.end(), effOpen);
    ASSERT_NE(open, ops.end());
    // Checked before the next element is read: effMainsChanged must follow effOpen directly, with
    // no other call between them.
    ASSERT_NE(open + 1, ops.end());
    EXPECT_EQ(*(open + 1), effMainsChanged);
    EXPECT_EQ(script().callsOf(effMainsChanged).front().value, 1);
    EXPECT_EQ(i->process->GetLayoutValue(), 2);
    auto* p = dynamic_cast<CVWrapperProcess*>(i->process);
    ASSERT_NE(p->getMIDINode(), nullptr);
    EXPECT_TRUE(p->getMIDINode()->IsEnabled());
    EXPECT_EQ(p->getMIDINode()->GetName(), "Wavorium");
    EXPECT_EQ(p->getEventBlock()->numEvents, 0);

    PTStandInHost::Instance* mono = nullptr;
    ASSERT_EQ(host->createInstance(&mono, 1, 1), 0);
    EXPECT_EQ(mono->process->GetLayoutValue(), 128);
}

// Queues a number of notes, renders one block and compares what the effect received, at, below and
// above the limit of 512.
TEST_F(WrapperFixture, MidiBecomesAtMost512EventsAndNoneSendsNoEvents)
{
    CVWrapperProcess& p = makeInstance();
    struct Case
    {
        int32_t buffered;
        size_t expected;
    };
    // The cases are nothing, a few, exactly full and overfull. Of 600 events the first 512 arrive
    // and the other 88 are dropped.
    for (const Case c : {Case{0, 0}, Case{3, 3}, Case{512, 512}, Case{600, 512}})
    {
        SCOPED_TRACE(c.buffered);
        script().reset();
        // The wraps keep values legal: offsets stay inside the 256-frame block and notes below
        // 128. Event 300 is thus note 44 at frame 44.
        for (int32_t n = 0; n < c.buffered; ++n)
            ASSERT_TRUE(
                host->addMidi(*instance, n % 256, 0x90, static_cast<uint8_t>(n % 128), 100));
        host->render(*instance, 256);
        EXPECT_EQ(script().processCalls, 1);
        if (c.expected == 0)
        {
            // With nothing buffered the effect gets no event call at all, not a call with an empty
            // list, yet it still processes the block.
            EXPECT_TRUE(script().callsOf(effProcessEvents).empty());
            continue;
        }
        ASSERT_EQ(script().eventBlocks.size(), 1u);
        const auto& block = script().eventBlocks[0];
        ASSERT_EQ(block.size(), c.expected);
        for (size_t n = 0; n < block.size(); ++n)
        {
            EXPECT_EQ(block[n].type, kVstMidiType);
            EXPECT_EQ(block[n].byteSize, 24);
            // Events keep the order in which they were queued and are not sorted by time: event
            // 256, at frame 0, comes after event 255, at frame 255.
            EXPECT_EQ(block[n].deltaFrames, static_cast<VstInt32>(n % 256));
            // The cast matters where char is signed: 0x90 would read as -112 and not compare
            // equal.
            EXPECT_EQ(static_cast<unsigned char>(block[n].midiData[0]), 0x90);
            EXPECT_EQ(block[n].midiData[1], static_cast<char>(n % 128));
            EXPECT_EQ(block[n].midiData[2], 100);
        }
        // The node is empty again for the next block.
        EXPECT_EQ(p.getMIDINode()->GetNumBufferedEvents(), 0);
    }
    // 0.25 is the constant the fake effect writes, so this value proves the effect and not the
    // input filled the output.
    EXPECT_EQ(instance->outputs[0][0], 0.25f);
}

TEST_F(WrapperFixture, BypassSendsAllNotesOffEachBlockAndPassesTheInputThrough)
{
    CVWrapperProcess& p = makeInstance();
    script().reset();
    p.SetControlValue(1, 1.0);
    EXPECT_TRUE(p.isBypassed());
    const auto bypassCalls = script().callsOf(effSetBypass);
    ASSERT_EQ(bypassCalls.size(), 1u);
    EXPECT_EQ(bypassCalls[0].value, 1);

    for (int block = 0; block < 3; ++block)
    {
        host->addMidi(*instance, 0, 0x90, 60, 100); // not passed on while bypassed
        host->render(*instance, 128);
    }
    // In bypass the effect is not asked for audio, but it still gets one event list per block.
    EXPECT_EQ(script().processCalls, 0);
    ASSERT_EQ(script().eventBlocks.size(), 3u);
    for (const auto& b : script().eventBlocks)
    {
        // Exactly one event means the host's note 60 was swallowed and not added behind the
        // controller message.
        ASSERT_EQ(b.size(), 1u);
        EXPECT_EQ(b[0].deltaFrames, 0);
        // 0xB0 is a control change on the first MIDI channel, and 0x7B is controller 123, all
        // notes off.
        EXPECT_EQ(static_cast<unsigned char>(b[0].midiData[0]), 0xB0);
        EXPECT_EQ(b[0].midiData[1], 0x7B);
        EXPECT_EQ(b[0].midiData[2], 0x00);
    }
    // Silent inputs pass through: the outputs are silent, not the effect's 0.25.
    EXPECT_EQ(instance->outputs[0][5], 0.0f);
    // The last frame of the 128 is looked at so that a copy that stops short is noticed.
    EXPECT_EQ(instance->outputs[1][127], 0.0f);

    p.SetControlValue(1, 0.0);
    EXPECT_EQ(script().callsOf(effSetBypass).back().value, 0);
    host->render(*instance, 128);
    EXPECT_EQ(script().processCalls, 1);
    EXPECT_EQ(instance->outputs[0][5], 0.25f);
}

// Does its own setup instead of using the fixture, because it needs instances with differing
// channel counts from one host. The bypass is switched on and RenderCycle() is called directly
// with prepared buffers.
TEST(WrapperBypassCopy, CopiesMinimumOfInputsAndOutputsAndSilencesTheRest)
{
    ScopedTestEnvironment env;
    script().restoreDefaults();
    pointInstallDirAt(fakeFolder());
    PTStandInHost host;
    std::string error;
    ASSERT_TRUE(host.openLinked(&NewWrapperGroup, error));
    ASSERT_EQ(host.registerTypes(), 0);
    struct Case
    {
        int32_t ins, outs;
    };
    for (const Case c : {Case{2, 2}, Case{1, 2}, Case{2, 1}, Case{0, 2}})
    {
        SCOPED_TRACE(c.ins * 10 + c.outs);
        PTStandInHost::Instance* i = nullptr;
        ASSERT_EQ(host.createInstance(&i, c.ins, c.outs), 0);
        i->process->SetControlValue(1, 1.0);
        std::vector<std::vector<float>> in(static_cast<size_t>(c.ins), std::vector<float>(64));
        // Outputs start at 9.0, a value no input has, so a channel that was neither copied nor
        // silenced stands out.
        std::vector<std::vector<float>> out(static_cast<size_t>(c.outs),
                                            std::vector<float>(64, 9.0f));
        std::vector<float*> inP, outP;
        for (size_t ch = 0; ch < in.size(); ++ch)
        {
            // Each input has its own level, 0.5 and 1.5, which would reveal swapped channels.
            std::fill(in[ch].begin(), in[ch].end(), 0.5f + static_cast<float>(ch));
            inP.push_back(in[ch].data());
        }
        for (auto& ch : out)
            outP.push_back(ch.data());
        i->process->RenderCycle(inP.empty() ? nullptr : inP.data(), outP.data(), 64);
        // With one input and two outputs, output 0 gives 0.5 and output 1 gives 0. With two inputs
        // and one output, the second input is simply not used.
        for (int32_t ch = 0; ch < c.outs; ++ch)
            EXPECT_EQ(out[static_cast<size_t>(ch)][63],
                      ch < c.ins ? 0.5f + static_cast<float>(ch) : 0.0f)
                << "output " << ch;
        // Removes the instance just made, the last in the host's list, so that each case starts
        // with none.
        host.deleteInstance(host.numInstances() - 1);
    }
}

TEST_F(WrapperFixture, SettingsChunkWrapsTheVstChunkBehind56Bytes)
{
    CVWrapperProcess& p = makeInstance();
    const PTFourCC id = vstFourCC('F', 'a', 'k', 'e');
    script().chunk = bytesOf(1000);
    int32_t size = 0;
    ASSERT_EQ(p.GetChunkSize(id, &size), 0);
    // 1000 bytes of effect data plus the 56-byte header.
    EXPECT_EQ(size, 1056);

    int32_t result = -1;
    const auto record = host->saveChunk(*instance, id, result);
    ASSERT_EQ(result, 0);
    ASSERT_EQ(record.size(), 1056u);
    int32_t header = 0;
    std::memcpy(&header, record.data(), 4);
    EXPECT_EQ(header, 1056);
    EXPECT_TRUE(std::equal(script().chunk.begin(), script().chunk.end(), record.begin() + 56));

    ASSERT_EQ(host->restoreChunk(*instance, id, record), 0);
    ASSERT_EQ(script().chunksSet.size(), 1u);
    // The header is taken off again on the way back: the effect receives its own 1000 bytes and
    // nothing before or after them.
    EXPECT_EQ(script().chunksSet[0], script().chunk);
}

// Starts from a good record of 156 bytes and damages one thing at a time. Each damaged record must
// be refused with an error before the effect's set-chunk call.
TEST_F(WrapperFixture, DamagedSettingsRecordsDoNotReachTheEffect)
{
    makeInstance();
    const PTFourCC id = vstFourCC('F', 'a', 'k', 'e');
    script().chunk = bytesOf(100);
    int32_t result = -1;
    const auto good = host->saveChunk(*instance, id, result);
    ASSERT_EQ(result, 0);

    struct Case
    {
        const char* what;
        std::vector<unsigned char> record;
    };
    // Copies the good record and replaces the size word alone, so the mismatch between that word
    // and the real length is the sole damage.
    auto withSize = [&](int32_t sizeWord)
    {
        auto r = good;
        std::memcpy(r.data(), &sizeWord, 4);
        return r;
    };
    // Against the real 156 bytes the cases are a record cut to 40, then size words of 256, 146, 20
    // and -1.
    const Case cases[] = {
        {"shorter than the header", std::vector<unsigned char>(good.begin(), good.begin() + 40)},
        {"size word above the length", withSize(static_cast<int32_t>(good.size()) + 100)},
        {"size word below the length", withSize(static_cast<int32_t>(good.size()) - 10)},
        {"size word below the header", withSize(20)},
        {"negative size word", withSize(-1)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_NE(host->restoreChunk(*instance, id, c.record), 0);
    }
    EXPECT_TRUE(script().chunksSet.empty());
}

TEST_F(WrapperFixture, AChunkThatGrewAfterTheSizeRequestIsNotWrittenPastTheRecord)
{
    CVWrapperProcess& p = makeInstance();
    const PTFourCC id = vstFourCC('F', 'a', 'k', 'e');
    script().chunk = bytesOf(100);
    int32_t size = 0;
    ASSERT_EQ(p.GetChunkSize(id, &size), 0);
    // Room for the announced 156 bytes and 64 guard bytes behind them. The 0xEE fill lets the loop
    // below find any write past the end.
    std::vector<unsigned char> memory(static_cast<size_t>(size) + 64, 0xEE);
    auto* record = reinterpret_cast<SFicPlugInChunk*>(memory.data());
    record->fSize = size;
    record->fRecordBytes = size;
    // The full record would now need 206 bytes, 50 more than the caller provided, so GetChunk()
    // has to fail instead of writing it all.
    script().chunk = bytesOf(150); // grew
    EXPECT_NE(p.GetChunk(id, record), 0);
    for (size_t i = static_cast<size_t>(size); i < memory.size(); ++i)
        ASSERT_EQ(memory[i], 0xEE) << "byte " << i << " written past the record";

    // The host's save asks for the size again and gets the whole chunk.
    int32_t result = -1;
    EXPECT_EQ(host->saveChunk(*instance, id, result).size(), 206u);
}

TEST_F(WrapperFixture, MidiConnectionChunkStoresTheNodeId)
{
    CVWrapperProcess& p = makeInstance();
    int32_t result = -1;
    const auto record = host->saveChunk(*instance, CEffectProcessMIDI::kMIDIChunkID, result);
    ASSERT_EQ(result, 0);
    ChunkDataParser parser;
    // The connection chunk has the same 56-byte header as the settings; what follows it is a list
    // of named values.
    ASSERT_TRUE(parser.ParseChunkData(record.data() + 56, record.size() - 56));
    EXPECT_EQ(parser.GetNumValues(), 1u);
    int32_t node = 0;
    // The parser also knows how to look for "Instance ID", but the one value stored here is the
    // "Node ID".
    EXPECT_FALSE(parser.FindLong("Instance ID", node));
    ASSERT_TRUE(parser.FindLong("Node ID", node));
    EXPECT_EQ(node, p.getMIDINode()->GetNodeID());
    EXPECT_EQ(host->restoreChunk(*instance, CEffectProcessMIDI::kMIDIChunkID, record), 0);

    // A connection chunk without a known key is the library's error.
    ChunkDataParser other;
    other.AddLong("Something", 3);
    auto data = other.GetChunkData();
    PlugInChunkBuffer buffer(56 + data.size());
    std::copy(data.begin(), data.end(), buffer.raw().begin() + 56);
    // The data is well formed but its one key is unknown, and that has an error code of its own.
    EXPECT_EQ(host->restoreChunk(*instance, CEffectProcessMIDI::kMIDIChunkID, buffer.raw()),
              PTError::kNoConnectionKey);
}

// Control c belongs to slot c - 2, and slots 0 to 16 are remembered. The effect sees slot s as
// parameter index 100000 + s.
TEST_F(WrapperFixture, HighlightValuesAreKeptForControlsUpTo18AndResentWhenTheEditorOpens)
{
    script().numParams = 20;
    CVWrapperProcess& p = makeInstance();
    ASSERT_EQ(p.GetNumControls(), 21);
    for (int32_t s = 0; s < CVWrapperProcess::kNumExtraValues; ++s)
        EXPECT_EQ(p.getExtraValue(s), -1);

    script().reset();
    p.SetControlHighliteInfo(2, 1, 5);  // slot 0 = 5
    p.SetControlHighliteInfo(18, 1, 7); // slot 16 = 7
    // With the second argument 0 the colour 9 is ignored: slot 2 holds -1, the same value as a
    // slot that was never set.
    p.SetControlHighliteInfo(4, 0, 9);  // off: -1
    p.SetControlHighliteInfo(19, 1, 3); // sent, not kept
    EXPECT_EQ(p.getExtraValue(0), 5);
    EXPECT_EQ(p.getExtraValue(16), 7);
    EXPECT_EQ(p.getExtraValue(2), -1);
    ASSERT_EQ(script().parameterSets.size(), 4u);
    // Control 19 gives 19 - 2 = 17, one past the last kept slot, so the value goes out at once but
    // would not be sent again.
    EXPECT_EQ(script().parameterSets[3].index, 100017);
    EXPECT_EQ(script().parameterSets[3].value, 3.0f);

    script().reset();
    const PTNativeWindow w = host->recordingLayer().makeHostWindow(700, 450);
    ASSERT_EQ(p.SetViewPort(&host->makeWindow(w)), 0);
    // Opening the view port sends all 17 slots, the -1 ones too, so a newly opened editor learns
    // which controls are not highlighted.
    ASSERT_EQ(script().parameterSets.size(), 17u);
    for (int32_t s = 0; s < 17; ++s)
    {
        EXPECT_EQ(script().parameterSets[static_cast<size_t>(s)].index, 100000 + s);
        EXPECT_EQ(script().parameterSets[static_cast<size_t>(s)].value,
                  static_cast<float>(p.getExtraValue(s)));
    }
}

TEST_F(WrapperFixture, ASampleRateChangeReachesTheEffect)
{
    CVWrapperProcess& p = makeInstance();
    // Drops the calls made while the instance was created, so the one left below comes from this
    // rate change.
    script().reset();
    host->setSampleRate(*instance, 96000.0);
    const auto calls = script().callsOf(effSetSampleRate);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].opt, 96000.0f);
    EXPECT_EQ(p.GetSampleRate(), 96000.0);
}
