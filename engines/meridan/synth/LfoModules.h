#pragma once

// The part LFO (kind 8, slot 23) and the LFO delay (kind 59, slots 29 and 30): part modules,
// one state per part shared by the part's voices, one control value per 32-sample block.
//
// CLfo record words: 3 curve set (8: the 13-point curves, else the 11-point ones), 8 rate
// (fraction; also the tempo-sync ratio), 11 tempo sync (switch), 13 delay and 14 fade-in time
// (fractions through their curves, ms), 15 free running (0: a trigger restarts the wave),
// 16-18 shapes of outputs 0-2 (0 falling sawtooth, 1 square, 2 sine, 3 triangle, 4 the
// previous output's value, 5 sample-and-hold, -1 not written). Inputs: 0 trigger (gate
// states), 2 rate modulation (x 256 per unit), 5 sample-and-hold source. Every 51st block it
// posts its value to the host as a kind-37 report (16-bit, (v + 1) x 0.5 x 16384).
//
// CLfoDelay record words: 7 delay time d (a delay of d / 3, then a rise of 2d / 3), 8 fall
// time, 10 release switch (fall on note-off only when on). Inputs: 0 the value to scale,
// 1 the trigger. Output 0: the scaled value.
//
// Audio thread (and the kernel's set-up before audio runs); allocation-free.

#include "engines/meridan/synth/ConnectionRecord.h"
#include "engines/meridan/synth/ModuleState.h"

namespace meridan
{
void initLfo(ModuleState& s) noexcept;
void processLfo(ModuleState& s, const ConnectionEntry* connections,
                const ModulePort* const* sources, const int* counts) noexcept;

void initLfoDelay(ModuleState& s) noexcept;
void processLfoDelay(ModuleState& s, const ConnectionEntry* connections,
                     const ModulePort* const* sources, const int* counts) noexcept;

// The LFO's running rate in Hz for a base rate and a rate modulation m (base x 256^m, held
// to 0.001 below 0.0001 Hz and to 20 Hz above).
double lfoRate(double baseHz, float modulation) noexcept;
// The base rate of a record: its rate curve, or with sync on tempo / (60 n) for the ratio
// -n and tempo n / 60 for the ratio n.
double lfoBaseRate(int curveSet, bool sync, float rateFraction, float tempo) noexcept;
// The LFO delay's delay time d in ms (before the split into delay and rise).
float lfoDelayTimeMs(float x) noexcept;
} // namespace meridan
