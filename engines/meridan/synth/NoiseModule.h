#pragma once

// The part's noise source (kind 44, slot 26): five audio outputs, each playing at its own
// level one of three stored recordings (NoiseRecordings.h), a generated white noise, or the
// third recording with a trace of white noise.
//
// Record words: 3 recording selection (8 = choose the set by sample rate), 7-11 levels of
// outputs 0-4 (Q14 fractions), 12-16 their sources (-1 off, 0 recording A, 1 recording B,
// 2 white noise between 0.5 and 1.5 times the level, 3 recording C with a 1e-5 trace of
// white noise). No inputs. Recording A, white noise, plays at sqrt(rate / 44.1 kHz) times its
// level, so that its level per hertz, and what a filter passes of it, stays at every rate.
//
// Audio thread (and the kernel's set-up before audio runs); allocation-free. The recordings
// are constant program data; the state only points at them.

#include "engines/meridan/synth/ModuleState.h"

namespace meridan
{
// Makes the five ports signal ports, clears the read positions and generator states and
// chooses the recording set.
void initNoise(ModuleState& s) noexcept;
// One 32-sample block into every output that has a reader and a source other than -1.
void processNoise(ModuleState& s) noexcept;
// Frees the five output buffers.
void resetNoise(ModuleState& s) noexcept;

// The recording set a sample rate picks (exactly 44100 or 48000: 0; exactly 88200 or
// 96000: 1), or `previous` for any other rate.
int noiseSetForRate(double sampleRate, int previous) noexcept;
} // namespace meridan
