#pragma once
// The one loudness every factory library is balanced to, and the one way it is measured, so
// the factory tools that level sounds and the tests that check them agree.
//
// A preset's level: note 60 at velocity 100, held for the first 2.5 s, and the loudest RMS
// of a 300 ms window in that span, on the left channel. The loudest window lets a plucked
// sound count by its attack and a slow pad by its body. -18 dBFS leaves room for chords,
// chorus and delay below full scale.
#include <cstddef>

namespace factory_level
{
inline constexpr int kNote = 60;
inline constexpr int kVelocity = 100;
inline constexpr double kSpanSeconds = 2.5;
inline constexpr double kWindowSeconds = 0.3;
inline constexpr double kReferenceDbfs = -18.0;
inline constexpr double kToleranceDb = 3.0;

// Where a sound's chord or single notes would pass full scale at the reference, it is
// leveled lower, down to kLowestDbfs, so that their peaks stay below kPeakCeiling (the
// margin covers the spread of free-running phases from one take to the next).
inline constexpr double kLowestDbfs = kReferenceDbfs - kToleranceDb + 0.8;
inline constexpr double kPeakCeiling = 0.95;

// The chord every sustained sound must hold below full scale: eight keys from C3 to C5.
inline constexpr int kChord[8] = {48, 52, 55, 59, 62, 65, 69, 72};
// The single notes, C1 to C8, every sound must play below full scale.
inline constexpr int kLowestC = 24;
inline constexpr int kHighestC = 108;

// The loudest RMS of a kWindowSeconds window inside the first kSpanSeconds of the samples
// (all of them when shorter than a window), 0 for no samples.
double loudestWindowRms(const float* samples, size_t count, double sampleRate);
// The same in dBFS (20 log10 of the RMS; a full-scale sine reads -3 dBFS), at least -200.
double loudestWindowDbfs(const float* samples, size_t count, double sampleRate);
// Decibels above (positive) or below the reference.
inline double fromReferenceDb(double dbfs)
{
    return dbfs - kReferenceDbfs;
}
// Pad, Strings, Organ, Brass and Piano: the types played as held chords.
bool playsHeldChords(const char* type);
inline bool withinReference(double dbfs)
{
    const double d = fromReferenceDb(dbfs);
    return d >= -kToleranceDb && d <= kToleranceDb;
}
} // namespace factory_level
