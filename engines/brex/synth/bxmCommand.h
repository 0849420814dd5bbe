#pragma once

// The command record of engine B's core. The plug-in keeps exactly one, writes the words a
// command code reads immediately before calling bxmCore::command, and passes the same record
// every time; the core keeps no pointer to it and writes back only the clamped width (code 16).
// Field order is part of the contract with the plug-in layer. Integers are signed 32-bit,
// reals 32-bit floats. The delay, modulation and step value groups mix integer and real words;
// they are held as reals until the units that read them fix each word's type.

#include <cstdint>

namespace brex
{

struct bxmCommand
{
    float rate = 44100.0f;
    int32_t channels = 2;
    int32_t releaseReserve = 1;
    int32_t voiceCount = 16;
    int32_t value = 0; // note-event kind for code 1: 3 on, 4 off
    int32_t note = -1; // -1 = all notes
    int32_t velocity = 0;
    float envelopeValues[9] = {};
    float amplifierValue = 0.0f;
    int32_t envelopeSettings[3] = {};
    int32_t index = 0;
    int32_t footage = 3;
    int32_t followerSelector = 0;
    int32_t sequencerSelector = 0;
    int32_t keyboardTracking = 1;
    float width = 0.2f;
    float amount = 1.0f;
    int32_t octaveSteps = 0;
    float coarse1 = 0.5f;
    float coarse2 = 0.5f;
    int32_t syncMode = 0;
    int32_t playMode = 0;
    int32_t glideAlways = 0;
    int32_t legato = 1;
    int32_t filterMode = 6;
    float filterValueA = 1.0f;
    float baseCutoff = 1000.0f;
    float filterValueB = 1.0f;
    float filterValueC = 0.0f;
    int32_t breakpoint = 0;
    int32_t centre = 0;
    float slope = 0.0f;
    int32_t triggerLow = 0;
    int32_t triggerHigh = 127;
    int32_t followMode = 0;
    int32_t scaling = 0;
    float followerBasePosition = 0.0f;
    float filterScalingBase = 2.0f;
    float followerDepth = 0.0f;
    float wheel = 0.0f;
    float aftertouch = 0.0f;
    float time = 0.0f;
    float resonatorValues[2] = {};
    int32_t switchOn = 0;
    int32_t mixerValue1 = 0;
    float level = 0.0f;
    int32_t mixerValue3 = 0;
    float gain1 = 1.0f;
    float gain2 = 0.0f;
    float values[5] = {};
    float triggerDelayValue1 = 0.0f;
    float triggerDelayValue2 = 0.0f;
    int32_t triggerDelayValue3 = 0;
    float lowPassSetting = 0.0f;
    float highPassSetting = 0.0f;
    float delayValues[12] = {};
    float modulationValues[6] = {};
    float lfoValues[4] = {};
    int32_t stepValue = 0;
    float stepValues[14] = {};
    int32_t oscillatorValue = 0;
};

} // namespace brex
