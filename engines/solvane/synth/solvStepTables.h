#pragma once

// The band-limited unit steps of engine A's oscillators, one per rate class:
//
//   rate              points per sample  length  samples spanned  quarter span Q
//   up to 44100 Hz    512                16384   32               8
//   up to 48000 Hz    1024               34950   34               8
//   above             2048               40400   19               4
//
// Each is the running integral of a Blackman-windowed sinc whose cutoff lies at 0.45 of the
// sample rate (ripple period about 2.2 samples), normalised to run from 0 to 1, with the step's
// instant at the middle index (half the length). Each class's table is built once per process
// when first selected (any thread but the audio thread; two at once are safe), so an instance
// at 44.1 kHz never pays for the higher rates' tables, and read-only afterwards. The plug-in
// selects a new rate's table before the rate reaches the core, where it is then only looked up.

namespace solvane
{

struct solvStepTable
{
    const float* values = nullptr;
    // The same values by residue: columns[r * columnStride + m] = values[r + m * oversampling]
    // for every r below oversampling, so that the taps one step instant reads lie side by side.
    const float* columns = nullptr;
    int columnStride = 32;
    int oversampling = 512;
    int length = 16384;
    int half = 8192;
    int span = 32;
    int quarterSpan = 8;
};

// The table for a rate (Hz); null values when the tables could not be built.
solvStepTable selectStepTable(float rate);

} // namespace solvane
