// The wrapper's older reduced form that engine F's file builds around its own filter,
// created in process the way engine F's shell creates it.

#include "plugin_filter/CreatePluginFilter.h"
#include "plugin_filter/JuceVSTWrapper.h"
#include "tests/support/AudioAnalysis.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Answers only version, sample rate and block size. Everything else gets 0, which also means a
// null pointer where the plug-in asks for time information.
VstIntPtr minimalHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    switch (opcode)
    {
    case audioMasterVersion:
        return kVstVersion;
    case audioMasterGetSampleRate:
        return 44100;
    case audioMasterGetBlockSize:
        return 256;
    default:
        return 0;
    }
}

// Holds one engine F wrapper for a test. messageThread is built before the constructor body needs
// it and outlives the destructor body, because members are set up before the one and torn down
// after the other.
struct EngineFShell
{
    EngineFShell()
    {
        // The wrapper is made on the message thread but read here right after, so this relies on
        // runOnMessageThread returning only when the lambda has run.
        PluginMessageThread::runOnMessageThread(
            [this]
            {
                wrapper = new JuceVSTWrapper(&minimalHost, createPluginFilter(),
                                             JuceVSTWrapper::Flavour::engineF);
            });
        effect = wrapper->getAeffect();
    }
    // Nothing deletes wrapper here: under VST 2 a plug-in frees itself on effClose, so neither
    // pointer may be used afterwards.
    ~EngineFShell() { effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f); }

    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
                       void* ptr = nullptr)
    {
        return effect->dispatcher(effect, opcode, index, value, ptr, 0.0f);
    }
    juce::String text(VstInt32 opcode)
    {
        char buffer[256] = {};
        dispatch(opcode, 0, 0, buffer);
        return buffer;
    }
    VstInt32 canDo(const char* query)
    {
        // The dispatcher takes a non-const pointer, hence the copy. Copying at most 63 characters
        // into a zeroed array keeps it terminated.
        char buffer[64] = {};
        std::strncpy(buffer, query, sizeof(buffer) - 1);
        return static_cast<VstInt32>(dispatch(effCanDo, 0, 0, buffer));
    }

    juce::SharedResourcePointer<PluginMessageThread> messageThread;
    JuceVSTWrapper* wrapper = nullptr;
    AEffect* effect = nullptr;
};
} // namespace

TEST(EngineFWrapper, FixedIdentityWithoutEditor)
{
    EngineFShell shell;
    AEffect* e = shell.effect;
    EXPECT_EQ(e->uniqueID, vstFourCC('m', 'd', '6', 'x'));
    EXPECT_EQ(e->numInputs, 0);
    EXPECT_EQ(e->numOutputs, 2);
    EXPECT_EQ(e->initialDelay, 0);
    EXPECT_NE(e->flags & effFlagsCanReplacing, 0);
    EXPECT_NE(e->flags & effFlagsProgramChunks, 0);
    EXPECT_NE(e->flags & effFlagsIsSynth, 0);
    EXPECT_EQ(e->flags & effFlagsNoSoundInStop, 0);
    EXPECT_EQ(e->flags & effFlagsHasEditor, 0);
    EXPECT_EQ(shell.text(effGetEffectName), "Meridan-6");
    EXPECT_EQ(shell.text(effGetProductString), "Meridan-6");
    EXPECT_EQ(shell.text(effGetVendorString), "Velmora");
    EXPECT_EQ(shell.dispatch(effGetVendorVersion), 1000);
    EXPECT_EQ(shell.dispatch(effGetPlugCategory), kPlugCategSynth);
    EXPECT_EQ(shell.dispatch(effKeysRequired), 0); // keys required: the format answers 0
    // The format's answers: 1 is yes, -1 is no and 0 is don't know.
    EXPECT_EQ(shell.canDo("receiveVstMidiEvents"), 1);
    EXPECT_EQ(shell.canDo("sendVstEvents"), -1);
    EXPECT_EQ(shell.canDo("receiveVstTimeInfo"), 1);
    EXPECT_EQ(shell.canDo("somethingElse"), 0);
}

TEST(EngineFWrapper, ResumesAndRendersANote)
{
    EngineFShell shell;
    shell.dispatch(effOpen);
    shell.dispatch(effMainsChanged, 0, 1);

    VstMidiEvent on{};
    on.type = kVstMidiType;
    on.byteSize = sizeof(VstMidiEvent);
    on.midiData[0] = static_cast<char>(0x90);
    on.midiData[1] = 69;
    on.midiData[2] = 127;
    VstEvents list{};
    list.numEvents = 1;
    // A single event fits the entries VstEvents declares, so no longer list is built.
    list.events[0] = reinterpret_cast<VstEvent*>(&on);
    EXPECT_EQ(shell.dispatch(effProcessEvents, 0, 0, &list), 1);

    std::vector<float> left(2048), right(2048);
    float* outs[2] = {left.data(), right.data()};
    // The effect has no inputs, so the input pointer is null. The 2048 frames are eight times the
    // 256 the host announced.
    shell.effect->processReplacing(shell.effect, nullptr, outs, 2048);
    // The test filter's level 0.8 sine: rms 0.566, within 1 %.
    EXPECT_NEAR(audio_analysis::rms(left), 0.5657, 0.0057);
    shell.dispatch(effMainsChanged, 0, 0);
}
