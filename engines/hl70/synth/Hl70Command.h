#pragma once

// The commands of engine C's synthesis core, by the number hl70Core::command takes. The
// numbers are the core's interface and stay as they are (the gaps are numbers nobody sends).
// Per-voice commands act on the four slots of the record's voice block; the comments name
// the record words each one reads (hl70CoreRecord).

#include <cstdint>

namespace hl70
{

enum class Hl70Command : int32_t
{
    noteEvent = 1,                 // kind (105 on), note, velocity, channel
    sampleRate = 2,                // rate
    highPass1 = 3,                 // block, cutoff, resonance: high-pass filter of layer 1
    highPass2 = 4,                 // ... of layer 2
    lowPass1 = 5,                  // low-pass filter of layer 1
    lowPass2 = 6,                  // ... of layer 2
    oscillator1 = 7,               // block, width, interval (chord), value (noise level)
    oscillator2 = 8,               //
    oscillatorDetune = 16,         // block, tune: layer 2 against layer 1
    oscillator1Switches = 17,      // block, sync, key follow, three waves, interval (range)
    oscillator2Switches = 18,      // ... without sync
    voiceTuning1 = 19,             // block, interval (transpose), tune; sent as a pair
    voiceTuning2 = 20,             //
    lfo1PulseWidthDepth = 21,      // block, amount1
    lfo2PulseWidthDepth = 22,      //
    oscillator1Vibrato = 23,       // amount1 (vibrato), amount2 (aftertouch)
    oscillator2Vibrato = 24,       //
    highPass1Brilliance = 25,      // block, amount1 (initial), amount2 (after)
    highPass2Brilliance = 32,      //
    lowPass1Brilliance = 33,       //
    lowPass2Brilliance = 34,       //
    highPass1Vibrato = 35,         // amount1, amount2
    highPass2Vibrato = 36,         //
    lowPass1Vibrato = 37,          //
    lowPass2Vibrato = 38,          //
    layer1Level = 39,              // block, value
    layer2Level = 40,              //
    amplifier1Vibrato = 41,        // amount1
    amplifier2Vibrato = 48,        //
    layer1Depths = 49,             // block, amount1 (initial level), amount2 (after level)
    layer2Depths = 50,             //
    modulationAmount = 51,         // block, selector (line 0..9), value
    portamento = 52,               // glideTime, amount1 (initial pitch), onSwitch (glissando)
    lfo = 53,                      // block, selector (LFO 0..1), wave, rate2, sync, tempo
    envelope = 55,                 // block, selector (VCF1, VCA1, VCF2, VCA2), six times/levels
    keyboardScaling = 56,          // amount1..amount4
    vibratoLfo = 57,               // wave, rate2
    aftertouchVibratoSpeed = 64,   // amount1
    ringModulator = 65,            // onSwitch, rate2, amount1, attack/decay time, attackLevel
    brillianceResonanceSweep = 66, // amount1, amount2
    voicePan = 67,                 // block, pan
    voiceLevel = 68,               // block, value
    layerMix = 69,                 // block, value
    generalLevel = 70,             // value
    portamentoSwitch = 71,         // block, kind
    ringModulatorSwitch = 72,      // block, kind
    effectsSwitch = 73,            // block, kind
    chorus = 80,                   // onSwitch, wave (1 chorus, 0 tremolo), rate2, amount1
    aftertouch = 81,               // note (-1 channel pressure), pressure
    keyboardZone = 82,             // zone, its channel, keys, mode; kind (arpeggiator)
    voiceAssignment = 83,          // block, zone
    modulationWheel = 85,          // controlValue
    pitchBend = 86,                // bendValue
    sineAndMixerGain = 87,         // block, selector (row), value
    filterType1 = 88,              // block, onSwitch (four poles)
    filterType2 = 89,              //
    arpeggiator = 96,              // the arpeggiator words, periodMs, sync, tempo, division
    delay = 97,                    // onSwitch, periodMs, sync, tempo, division, value, amount1
    sustainPedal = 98,             // kind
    pedalSetup = 99,               // kind, onSwitch, arpMode (sustain mode), releaseTime
    expression = 100,              // controlValue
    expressionPedalSetup = 101,    // kind (expression), arpMode (wah)
    lfoMode = 102,                 // block, selector, kind (start value, -1 none)
    pitchBendSetup = 103,          // kind (bend on), bendValue (range), onSwitch
    polyphony = 104,               // count
    generalTune = 113,             // tune
    voiceTune = 114,               // block, tune (spread)
};

// One past the highest command number.
constexpr int32_t kHl70CommandLimit = 115;

constexpr int32_t commandNumber(Hl70Command command) noexcept
{
    return static_cast<int32_t>(command);
}

} // namespace hl70
