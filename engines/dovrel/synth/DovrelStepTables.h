#pragma once

namespace dovrel
{

// Band-limited step tables of the analog oscillator: each is the running integral of a
// lowpass impulse response, rising from 0 to 1, read at pointsPerSample points per output
// sample around its centre (length / 2). Only the central 16 samples are read.
//
// Compiled in as constant data (made at build time, see DovrelStepTableBuilder.h).

struct DovrelStepTable
{
    const float* points = nullptr;
    int length = 0;          // in points
    int pointsPerSample = 0; // resolution
};

struct DovrelStepTables
{
    DovrelStepTable t44a; // saw steps up to 44.1 kHz: 512 points per sample, 16384 points
    DovrelStepTable t44b; // edge steps up to 44.1 kHz: 512 points per sample, 16384 points
    DovrelStepTable t48b; // saw and edge steps up to 48 kHz: 1024 points per sample, 34950
    DovrelStepTable t96a; // saw and edge steps above 48 kHz: 2048 points per sample, 52688
};

// Constant for the whole process; any thread.
const DovrelStepTables& dovrelStepTables();
} // namespace dovrel
