#pragma once

// The codes of engine B's core commands (bxmCore::command), one name per target. The numbers
// are the engine's command numbers: the plug-in layer, the stand-ins of the tests and any
// host of the core speak them, so they never change. Codes between them name no target.
// Units of one kind have consecutive codes (the two stereo delays excepted): unitOf counts
// from the first unit's code.

#include <cstdint>

namespace brex
{

enum class BrexCommand : int32_t
{
    noteEvent = 1,
    vca1Envelope = 2,
    vca2Envelope = 3,
    aux1Envelope = 4,
    aux2Envelope = 5,
    aux3Envelope = 6,
    aux4Envelope = 7,
    aux5Envelope = 8,
    aux6Envelope = 9,
    oscillator = 16, // the oscillator of the record's index
    filter1 = 17,    // the settings the voice loop reads
    filter2 = 18,
    filter3 = 19,
    filter4 = 20,
    mixerChannel = 21,
    mixerModulation = 22,
    mixerLink = 23,
    playMode = 24,
    sampleRate = 26,
    keyFollower1 = 27,
    keyFollower2 = 28,
    keyFollower3 = 29,
    keyFollower4 = 30,
    glide = 31,
    followerBases = 34,
    followerScales = 36,
    wheel = 37,
    pads = 38,
    releaseReserve = 39,
    aftertouch = 41,
    filter1Modulation = 42,
    filter2Modulation = 43,
    filter3Modulation = 44,
    filter4Modulation = 45,
    oscillatorFm = 46,
    oscillatorPwm = 47,
    vca1Modulation = 48,
    vca2Modulation = 49,
    busGainsLeft = 60,
    busGainsRight = 61,
    resonatorBank1 = 64,
    resonatorBank2 = 65,
    vca1Level = 66,
    vca2Level = 67,
    triggerDelay = 68,
    noise = 70,
    stereoDelay1 = 73,
    stereoDelay2 = 80,
    chorus1 = 81,
    chorus2 = 82,
    lfo1 = 83,
    lfo2 = 84,
    sequencerStep = 85,
    sequencerSettings = 86,
    sequencerStart = 87,
    sequencerStop = 88,
    sequencerStepAndRow = 89,
    sequencerRow = 90,
    filter1SequencerSelector = 96,
    filter2SequencerSelector = 97,
    filter3SequencerSelector = 98,
    filter4SequencerSelector = 99,
    oscillatorSequencerSelector = 100,
    voiceCount = 101,
    oscillatorsValue = 102,
    transportGate1 = 103,
    transportGate2 = 104,
    testTone = 105,
    sustain = 112,
    follower1 = 114,
    follower2 = 115,
    follower3 = 116,
    follower4 = 117,
    sampleHold1 = 118,
    sampleHold2 = 119,
    ringModulator = 120,
    voiceSpread = 121,
    drift = 128,
    vowelFormant = 129,
    frequencyShifter = 130,
    phaser1 = 131,
    phaser2 = 132,
    effectSelector = 133,
    chorusPhaser1 = 134,
    chorusPhaser2 = 135,
    master = 136,
    vowel = 137,
};

// The highest code; every code above it names no target.
constexpr int32_t kLastBrexCommand = static_cast<int32_t>(BrexCommand::vowel);

// The command of unit `unit` (from 0) of the kind whose first unit is `first`.
constexpr BrexCommand unitOf(BrexCommand first, int32_t unit) noexcept
{
    return static_cast<BrexCommand>(static_cast<int32_t>(first) + unit);
}

} // namespace brex
