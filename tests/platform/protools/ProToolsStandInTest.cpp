// The stand-in of the Pro Tools plug-in library: controls, the chunk record and key/value
// parser, the buffered MIDI node, the recording window layer and the host's error reports.

#include "platform/protools/EffectGroup.h"
#include "platform/protools/RecordingWindowLayer.h"
#include "platform/protools/host/PTStandInHost.h"

#include <gtest/gtest.h>

TEST(ProToolsControls, NormalisedPositionsAndNames)
{
    // The name holds alternatives divided by line breaks, from long to short. The control gives
    // the longest that fits: for 8 characters "Filter Cutoff" with its 13 is too long, so "Cutoff"
    // is used.
    CPluginControl_LinearLevel level(3, "Filter Cutoff\nCutoff\nCut", 0.0, 1.0, 0.0001, 0.5);
    EXPECT_EQ(level.GetNameOfLength(8), "Cutoff");
    EXPECT_EQ(level.GetNameOfLength(3), "Cut");
    EXPECT_EQ(level.GetNameOfLength(40), "Filter Cutoff");
    // The range from 0 to 1 in steps of 0.0001 has 10000 intervals and therefore 10001 positions,
    // both ends counted.
    EXPECT_EQ(level.GetNumSteps(), 10001);
    struct Case
    {
        double position, value;
    };
    // Positions outside 0 to 1 end at the nearest limit: 2.0 gives 1.0 and -1.0 gives 0.0.
    for (const Case c :
         {Case{0.0, 0.0}, Case{0.25, 0.25}, Case{1.0, 1.0}, Case{2.0, 1.0}, Case{-1.0, 0.0}})
    {
        level.SetValue(level.FromNormalized(c.position));
        EXPECT_DOUBLE_EQ(level.GetValue(), c.value) << c.position;
    }
    CPluginControl_OnOff onOff(ptFourCC('b', 'y', 'p', 'a'), "Bypass", false);
    EXPECT_EQ(onOff.GetDiscrete(), 0);
    // A switch has two positions, so 0.7 has to land on the nearer one, on.
    onOff.SetValue(onOff.FromNormalized(0.7));
    EXPECT_EQ(onOff.GetDiscrete(), 1);
    EXPECT_EQ(onOff.GetNumSteps(), 2);
}

TEST(ProToolsChunks, HeaderIs56BytesAndTheParserChecksEveryLength)
{
    PlugInChunkBuffer buffer(100);
    EXPECT_EQ(buffer.record()->fSize, 100);
    EXPECT_EQ(buffer.record()->fRecordBytes, 100);
    // The distance from the start of the raw bytes to the content is the size of the header;
    // stored chunks depend on it, so it must not change with the compiler's padding.
    EXPECT_EQ(buffer.record()->data() - buffer.raw().data(), 56);

    ChunkDataParser p;
    p.AddLong("Node ID", 42);
    p.AddLong("Other", -3);
    const auto data = p.GetChunkData();
    ChunkDataParser q;
    ASSERT_TRUE(q.ParseChunkData(data.data(), data.size()));
    int32_t v = 0;
    EXPECT_TRUE(q.FindLong("Node ID", v));
    EXPECT_EQ(v, 42);
    EXPECT_TRUE(q.FindLong("Other", v));
    EXPECT_EQ(v, -3);
    // Tries every shorter length, from 0 to one byte less than the whole. Even a cut that falls
    // exactly between the two entries is refused, so a chunk cannot lose an entry unnoticed.
    for (size_t cut = 0; cut < data.size(); ++cut)
        EXPECT_FALSE(q.ParseChunkData(data.data(), cut)) << cut;
}

TEST(ProToolsMIDINode, HoldsItsRoomAndNothingMoreOrWhileDisabled)
{
    CEffectMIDIBufferedNode node(nullptr, "node");
    PTMIDIEvent e;
    // A new node is disabled and takes no events until Enable is called.
    EXPECT_FALSE(node.AddEvent(e));
    node.Enable(true);
    for (int32_t i = 0; i < CEffectMIDIBufferedNode::kCapacity; ++i)
        ASSERT_TRUE(node.AddEvent(e));
    // The event past the capacity is refused rather than replacing an older one, and the count
    // stays where it was.
    EXPECT_FALSE(node.AddEvent(e));
    EXPECT_EQ(node.GetNumBufferedEvents(), CEffectMIDIBufferedNode::kCapacity);
    node.Clear();
    EXPECT_EQ(node.GetNumBufferedEvents(), 0);
}

TEST(ProToolsWindowLayer, RecordsClassesAndChildWindows)
{
    RecordingWindowLayer layer;
    const PTNativeWindow parent = layer.makeHostWindow(300, 200);
    PTWindowClass c;
    c.name = "K";
    c.module = 7;
    EXPECT_EQ(layer.registerClass(c), 0);
    // A second registration under the same name is told apart from other failures by its own code.
    EXPECT_EQ(layer.registerClass(c), kPTClassAlreadyExists);
    const PTNativeWindow child = layer.createChildWindow("K", "t", 0, 1, 2, 30, 40, parent, 7);
    ASSERT_NE(child, 0u);
    // A window of a class nobody registered gets the handle 0, and the cause is left in lastError.
    EXPECT_EQ(layer.createChildWindow("unknown", "t", 0, 0, 0, 1, 1, parent, 7), 0u);
    EXPECT_NE(layer.lastError(), 0);
    PTClientRect r;
    ASSERT_TRUE(layer.getClientRect(parent, r));
    EXPECT_EQ(r.right, 300);
    EXPECT_EQ(r.bottom, 200);
    // The refusal must leave the class registered, or the last call of this test could not
    // succeed.
    EXPECT_FALSE(layer.unregisterClass("K", 8)); // another module's class
    // Destroying a window takes its children with it: the child's record is gone although only the
    // parent was named.
    EXPECT_TRUE(layer.destroyWindow(parent));
    EXPECT_EQ(layer.windowRecord(child), nullptr);
    EXPECT_TRUE(layer.unregisterClass("K", 7));
}

namespace
{
// Fails inside the hook that RegisterEffectTypes calls, to show that the exception stops there and
// its number is returned.
class ThrowingGroup : public CEffectGroupMIDI
{
protected:
    void CreateEffectTypes() override { throw CDAEError(-1234); }
};

class ThrowingType : public CEffectTypeRTAS
{
public:
    ThrowingType()
        : CEffectTypeRTAS(1, 1, 0, 1)
    {
    }

protected:
    CEffectProcess* CreateProcess() override { throw CDAEError(-7055); }
};
} // namespace

TEST(ProToolsLibrary, ErrorsThrownByThePlugInBecomeHostErrorCodes)
{
    ThrowingGroup group;
    EXPECT_EQ(group.RegisterEffectTypes(), -1234);
    ThrowingType type;
    // Starts as some address that is not null and is never followed. Only then does the null
    // afterwards prove that NewInstance cleared the result on failure.
    CEffectProcess* p = reinterpret_cast<CEffectProcess*>(&type);
    EXPECT_EQ(type.NewInstance(&p, 2, 2), -7055);
    EXPECT_EQ(p, nullptr);
}

TEST(ProToolsStandInHost, DigiExtEntriesAndRecordedCalls)
{
    PTStandInHost host;
    // The pt functions below are free functions and reach this host only through the services set
    // here, so this has to come first.
    ptSetHostServices(&host.getServices());
    PTHostWindow& w = host.makeWindow(0x1234);
    EXPECT_EQ(ptDigiExtNativeWindow(&w), 0x1234u);
    // The tick is compared with its earlier value, as its starting point is not fixed.
    const uint32_t before = ptDigiExtTickValue();
    host.advanceTick();
    EXPECT_EQ(ptDigiExtTickValue(), before + 1);
    // Formats its arguments as printf does and adds the text to the host's list of calls.
    ptRecord("call %d", 5);
    ASSERT_FALSE(host.calls().empty());
    EXPECT_EQ(host.calls().back(), "call 5");
    // Taken back while the host still exists, so that no services of a destroyed host stay in use.
    ptSetHostServices(nullptr);
    std::string error;
    EXPECT_FALSE(host.open(juce::File("/nonexistent/VelmoraWrapper.so"), error));
    EXPECT_FALSE(error.empty());
}
