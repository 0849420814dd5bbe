#pragma once

// The command codes of engine A's core, the one list both sides use: the plug-in class sends
// these names and solvCore::command routes each to its handler (solvCoreCommands.cpp). The
// numbers are the codes of the engine's command interface and never change; a code not listed
// here reaches no handler and does nothing. Each handler shows the words of the command
// record (SolvCommandRecord) its command reads.

#include <cstdint>

namespace solvane
{

enum class SolvCommand : int32_t
{
    noteEvent = 1,
    sampleRate = 2,
    filterCutoff = 3, // and emphasis, per voice
    osc1Range = 4,
    osc2Range = 5,
    osc3Range = 6,
    osc1Fine = 7,
    osc2Fine = 8,
    osc3Fine = 9,
    osc1Waveform = 16, // and width
    osc2Waveform = 17,
    osc3Waveform = 18,
    modulationSwitches = 20,
    voiceCount = 21,
    filterContourAmount = 33,
    outputLevel = 39,
    amplifierValue = 41,
    amplifierValues = 49,
    modulationLineAmount = 51,
    glide = 52,
    contourValues = 55,
    filterKeyboardTracking = 56,
    chorus = 80,
    aftertouch = 81,
    voiceMode = 82,
    modulationWheel = 85,
    pitchBend = 86,
    mixerChannelGain = 87,
    arpeggiator = 96,
    sustainPedal = 98,
    pitchBendSwitch = 103, // and range
    voiceDrift = 256,
    noiseColour = 257,
    globalTune = 258,
    glidePedalRouting = 259,
    softDistortion = 260,
    osc2Sync = 261,
    lfo = 262,
    delayMix = 263, // and switch
    delayRight = 264,
    delayLeft = 265,
    decayPedalRouting = 272,
    referenceTone = 273,
    instability = 274,
    footController = 275,
    last = footController,
};

} // namespace solvane
