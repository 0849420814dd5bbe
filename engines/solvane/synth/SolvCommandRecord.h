#pragma once

// The single command record of engine A: 49 words of 32 bits, filled by the plug-in class
// immediately before each solvCore::command call. A command reads only the words it uses;
// the sender leaves the others as they are. The core keeps no pointer to the record.

#include <cstdint>

namespace solvane
{

struct SolvCommandRecord
{
    float rate = 44100.0f;            // 0: Hz (sampleRate)
    int32_t voiceCount = 2;           // 1: voices (voiceCount); at preparation the channel count
    int32_t kind = 0;                 // 2: 104 note on, 105 off (noteEvent); many switches
    int32_t note = 0;                 // 3: note (-1 = all); aftertouch key (-1 = channel)
    int32_t velocity = 0;             // 4
    int32_t voiceMode = 3;            // 5
    int32_t legato = 0;               // 6
    float contourAttack = 0.0f;       // 7: ms
    float contourDecay = 0.0f;        // 8: ms
    float contourRelease = 0.0f;      // 9: negative: hold at the sustain
    float contourFourth = 0.0f;       // 10: not used by the contours
    float contourFifth = 0.0f;        // 11: not used by the contours
    float contourSustain = 0.0f;      // 12
    int32_t voice = 0;                // 13: 0..31
    int32_t osc3KeyboardControl = 1;  // 14
    float waveShape = 0.0f;           // 15: pulse width
    float value = 0.0f;               // 16: tuning factors, detune
    int32_t semitones = 0;            // 17
    int32_t waveSaw = 0;              // 18
    int32_t wavePulse = 0;            // 19
    int32_t waveTriangle = 0;         // 20
    int32_t waveSawTriangle = 0;      // 21
    int32_t range = 3;                // 22
    int32_t sync = 0;                 // 23
    float emphasis = 0.0f;            // 24
    float cutoff = 1000.0f;           // 25: Hz
    int32_t enable = 0;               // 26: second switch
    float bend = 0.0f;                // 27
    float wheel = 0.0f;               // 28
    float aftertouch = 0.0f;          // 29
    float modulationMix = 0.0f;       // 30
    float glideTime = 0.0f;           // 31: ms
    int32_t selector = 0;             // 32
    float amount = 0.0f;              // 33
    int32_t oscillatorModulation = 0; // 34
    float amount2 = 0.0f;             // 35
    float amount3 = 0.0f;             // 36
    float mix = 0.0f;                 // 37
    float rateHz = 0.0f;              // 38
    int32_t waveform = 0;             // 39
    int32_t tempoSync = 0;            // 40
    float tempoBpm = 120.0f;          // 41
    float division = 0.0f;            // 42
    int32_t arpOn = 0;                // 43
    int32_t arpHold = 0;              // 44
    float timeMs = 0.0f;              // 45
    int32_t arpOctaves = 0;           // 46
    int32_t arpRepeats = 0;           // 47
    int32_t arpMode = 0;              // 48
};
static_assert(sizeof(SolvCommandRecord) == 49 * 4, "49 words of 32 bits");

} // namespace solvane
