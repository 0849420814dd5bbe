#pragma once

// How the analog oscillator's band-limited step tables (DovrelStepTables.h) are made. A
// program of ours runs this at build time and compiles the results in as constant data, so
// that no instance computes them at start; the tests run it again and compare.

#include <vector>

namespace dovrel
{

struct DovrelStepTableRecipe
{
    const char* name;     // of the constant array in the generated source
    int length;           // in points
    int pointsPerSample;  // resolution
    double cutoff;        // fraction of the sample rate
    double windowSamples; // the window reaches this far to each side of the centre
};

// t44a, t44b, t48b and t96a, in that order.
extern const DovrelStepTableRecipe kDovrelStepTableRecipes[4];

// The running integral of a Blackman-windowed sinc, normalised to rise from 0 to 1.
std::vector<float> buildDovrelStepTable(const DovrelStepTableRecipe& recipe);
} // namespace dovrel
