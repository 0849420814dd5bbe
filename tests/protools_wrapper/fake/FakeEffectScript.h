#pragma once

// A scripted VST 2 effect for the wrapper's tests: a plug-in file ("Wavorium.dll" in a test
// installation) whose entry `main` makes effects that answer as the script says and record
// every call they get. The test reaches the script through the file's export
// "fakeEffectScript" (the test keeps the file loaded, so the script outlives the wrapper's
// own loads and unloads).

#include "platform/vst2/VstAbi.h"

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <vector>

struct FakeEffectScript
{
    struct Call
    {
        VstInt32 opcode;
        VstInt32 index;
        VstIntPtr value;
        float opt;
    };
    struct ParameterSet
    {
        VstInt32 index;
        float value;
    };

    // What the effects answer.
    VstInt32 uniqueId = vstFourCC('F', 'a', 'k', 'e');
    VstInt32 numParams = 4;
    VstInt32 numInputs = 0;
    VstInt32 numOutputs = 2;
    bool answerName = true;
    char name[32] = "Fake";
    bool makeNoEffect = false;
    uint32_t switchParameters = 0; // bit i: parameter i is a switch (opcode 56)
    uint32_t automatable = ~0u;    // bit i: opcode 26 answers 1
    float parameterValues[32] = {};
    std::vector<unsigned char> chunk; // what opcode 23 answers
    bool hasEditor = true;
    ERect editorRect{0, 0, 400, 600};
    VstIntPtr keyAnswer = 1;
    // With a display: the editor paints its window this colour (0x00RRGGBB).
    bool paintWithX11 = false;
    uint32_t editorColour = 0x00C02020;
    // processReplacing writes this value to every output sample.
    float outputValue = 0.25f;
    // False: calls are answered but not recorded (for benchmarks).
    bool recordCalls = true;

    // What happened.
    std::mutex lock;
    std::vector<Call> calls;
    std::vector<ParameterSet> parameterSets;
    std::vector<std::vector<VstMidiEvent>> eventBlocks; // each opcode 25's events
    std::vector<std::vector<unsigned char>> chunksSet;
    int32_t mainCalls = 0;
    int32_t liveEffects = 0;
    int32_t processCalls = 0;
    audioMasterCallback host = nullptr;
    AEffect* lastEffect = nullptr;
    uintptr_t editorParent = 0;

    // The answers above as they start, and nothing recorded.
    void restoreDefaults()
    {
        uniqueId = vstFourCC('F', 'a', 'k', 'e');
        numParams = 4;
        numInputs = 0;
        numOutputs = 2;
        answerName = true;
        std::snprintf(name, sizeof(name), "%s", "Fake");
        makeNoEffect = false;
        switchParameters = 0;
        automatable = ~0u;
        for (auto& v : parameterValues)
            v = 0.0f;
        chunk.clear();
        hasEditor = true;
        editorRect = ERect{0, 0, 400, 600};
        keyAnswer = 1;
        paintWithX11 = false;
        editorColour = 0x00C02020;
        outputValue = 0.25f;
        recordCalls = true;
        editorParent = 0;
        reset();
    }

    void reset()
    {
        std::lock_guard<std::mutex> l(lock);
        calls.clear();
        parameterSets.clear();
        eventBlocks.clear();
        chunksSet.clear();
        mainCalls = 0;
        processCalls = 0;
    }
    std::vector<Call> callsOf(VstInt32 opcode)
    {
        std::lock_guard<std::mutex> l(lock);
        std::vector<Call> out;
        for (const auto& c : calls)
            if (c.opcode == opcode)
                out.push_back(c);
        return out;
    }
    std::vector<VstInt32> opcodes()
    {
        std::lock_guard<std::mutex> l(lock);
        std::vector<VstInt32> out;
        for (const auto& c : calls)
            out.push_back(c.opcode);
        return out;
    }
};

using FakeEffectScriptProc = FakeEffectScript* (*)();
