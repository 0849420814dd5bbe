#pragma once

// The argument record of every engine C core command: the plug-in fills the fields a code
// names and calls hl70Core::command(code, record). Every field is 32 bits, in this order;
// the comments give the codes that read a field. The plug-in layer knows the record as
// Hl70CommandRecord; its word names map to these fields:
//   sampleRate -> rate, voice -> block, pitchFactor -> tune, semitones -> interval,
//   waveA/square/waveB -> oscMode1/oscMode2/oscMode3, sync -> syncValue, unit -> selector,
//   valueA..valueD -> amount1..amount4, switchA -> onSwitch, rateHz -> rate2,
//   waveCode -> wave, tempoSync -> syncOn, syncFactor -> division, portamentoMs -> glideTime,
//   wheel -> controlValue, bend -> bendValue, aftertouch -> pressure, zoneInput ->
//   zoneChannel, timeMs -> periodMs, attackMs/decayMs/releaseMs -> attackTime/decayTime/
//   releaseTime, arpeggiatorPlay/Hold/Octaves/Repeats -> arpOn/arpHold/arpOctaves/arpRepeats,
//   mode -> arpMode.
// The plug-in's `keyFollow` (keyboard switch on) is sent as keyFollowOff = !keyFollow, so a
// layer with its keyboard switch on follows the keys.

#include <cstdint>

namespace hl70
{

struct hl70CoreRecord
{
    float rate = 44100.0f;     // 2: Hz
    int32_t count = 2;         // 104: notes per voice block; at preparation the channel count
    int32_t kind = 0;          // 1: 105 note-on, else note-off; 71-73, 98, 99, 101-103
    int32_t note = 0;          // 1, 81 (-1: all notes / channel pressure)
    int32_t velocity = 0;      // 1
    int32_t channel = 0;       // 1
    float attackTime = 0.0f;   // 55, 65 (ms)
    float decayTime = 0.0f;    // 55, 65 (ms)
    float releaseTime = 0.0f;  // 55 (ms); 99: the sustain time
    float initialLevel = 0.0f; // 55
    float attackLevel = 0.0f;  // 55; 65: sweep amount
    float sustainLevel = 0.0f; // 55
    int32_t block = 0;         // voice block 0..7 of every per-block code
    int32_t keyFollowOff = 0;  // 17, 18
    float width = 0.0f;        // 7, 8
    float tune = 1.0f;         // 16, 19, 20, 113, 114
    int32_t interval = 0;      // semitones -36..50: 7, 8, 17, 18, 19, 20
    int32_t oscMode1 = 0;      // 17, 18: sawtooth switch
    int32_t oscMode2 = 0;      // 17, 18: pulse switch
    int32_t oscMode3 = 0;      // 17, 18: triangle switch
    int32_t syncValue = 0;     // 17
    float resonance = 0.0f;    // 3-6
    float cutoff = 0.0f;       // 3-6 (Hz)
    int32_t onSwitch = 0;      // 52, 65, 80, 88, 89, 97, 99, 103
    float bendValue = 0.0f;    // 86, 103
    float controlValue = 0.0f; // 85, 100
    float pressure = 0.0f;     // 81
    float glideTime = 0.0f;    // 52
    int32_t selector = 0;      // 53, 55, 87, 102: layer, envelope, mixer row or amount row
    float value = 0.0f;        // 7, 8, 39, 40, 51, 68, 69, 70, 87, 97
    float pan = 0.5f;          // 67
    float amount1 = 0.0f;
    float amount2 = 0.0f;
    float amount3 = 0.0f;
    float amount4 = 0.0f;
    float rate2 = 0.0f;       // 53, 57, 65, 80: speed (Hz)
    int32_t wave = 0;         // 53, 57, 80
    int32_t syncOn = 0;       // 53, 57, 96, 97
    float tempo = 120.0f;     // 53, 57, 96, 97: beats per minute, 0 means 120
    int32_t division = 1;     // 53, 57, 96, 97
    int32_t zone = 0;         // 82, 83
    int32_t zoneChannel = 16; // 82: 0..15, 16 all
    int32_t zoneLow = 0;      // 82
    int32_t zoneHigh = 127;   // 82
    int32_t zoneMode = 1;     // 82
    int32_t arpOn = 0;        // 96
    int32_t arpHold = 0;      // 96
    float periodMs = 0.0f;    // 96, 97
    int32_t arpOctaves = 1;   // 96
    int32_t arpRepeats = 1;   // 96
    int32_t arpMode = 0;      // 96; 99: sustain mode; 101: wah switch
};

static_assert(sizeof(hl70CoreRecord) == 51 * 4, "the record is 51 words of 32 bits");

using Hl70CommandRecord = hl70CoreRecord;
} // namespace hl70
