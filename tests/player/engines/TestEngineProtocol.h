#pragma once

// What the small engine files built for the tests record, and how a test reads it: the
// engine answers dispatcher opcode kTestEngineGetLog with the address of its log (the
// engine files and the tests run in one process).

#include "platform/vst2/VstAbi.h"

#include <cstdint>

// Vendor-specific opcodes of the test engines.
static constexpr VstInt32 kTestEngineGetLog = 0x7E57;
// opt = the constant every output sample takes from now on (0 returns to the sine voice).
static constexpr VstInt32 kTestEngineSetConstant = 0x7E58;

struct TestEngineLog
{
    static constexpr int kMaxEvents = 512;
    static constexpr int kMaxCalls = 512;
    static constexpr int kNumParameters = 4096;

    struct Event
    {
        int32_t callIndex; // the processReplacing call that followed the event
        int32_t type;
        int32_t byteSize;
        int32_t deltaFrames;
        int32_t eventsInList;
        uint8_t bytes[3];
    };

    int32_t numEvents = 0;
    Event events[kMaxEvents] = {};
    int32_t numCalls = 0;
    int32_t callFrames[kMaxCalls] = {};
    int32_t closeCount = 0;
    float sampleRate = 0.0f;

    // What the host callback answered when the engine was created.
    VstIntPtr hostVersion = 0;
    VstIntPtr hostId = 0;
    VstIntPtr vendorResult = -1;
    char vendor[64] = {};
    VstIntPtr timeRecord = 0;

    int32_t numParameterSets = 0;
    float parameters[kNumParameters] = {};

    int32_t selectedBank = -1, selectedSubBank = -1, selectedPreset = -1;
    char selectedName[256] = {};
    int32_t checkStateCalls = 0;
    bool lastCheckReset = false, lastCheckMelodic = false;
    int32_t perfValues[8] = {};
};
