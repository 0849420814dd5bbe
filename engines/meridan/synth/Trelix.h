#pragma once

// CTrelix (module kind 42, part slot 25): the part's two-dimensional modulation source. Three
// LFOs give X, Y and a third value that turns the (X, Y) point around the centre; seven control
// outputs carry the three LFOs, their average, the turned X and Y and their mean. Every 11
// blocks the turned point is recorded, and every fifth point (every 55 blocks) the five points
// go to the host side as one module-data report through the kernel's report area.
//
// Record words (raw int16, Q14 fractions read as value / 16384): 8-10 waveforms of LFO 1-3
// (the phaser's tables, 0-3), 11-13 their rates (Hz by a curve, or tempo ratios with sync on),
// 20 rotation (6.283 x radians), 21 sync, 22 free run (1 keeps the phases at a note-on).
//
// Inputs in port order: 0 gate (a note-on edge restarts the three LFOs unless free run is on),
// 1-3 control, of which only input 3 acts: LFO 3's rate x 256^m3. Outputs, control ports:
// 0 X, 1 Y, 2 LFO 3, 3 (X + Y + LFO 3) / 3, 4 turned X, 5 turned Y, 6 their mean.
//
// Audio thread; allocation-free. The report is advisory: when the report area has no room it
// is dropped. The state lives in ModuleState::dsp.trelix.

#include "engines/meridan/synth/ConnectionRecord.h"
#include "engines/meridan/synth/ModuleState.h"

#include <cstdint>

namespace meridan
{
class CTrelix
{
public:
    static constexpr int kWaveformWord = 8; // 8, 9, 10
    static constexpr int kRateWord = 11;    // 11, 12, 13
    static constexpr int kRotationWord = 20;
    static constexpr int kSyncWord = 21;
    static constexpr int kFreeRunWord = 22;

    static constexpr int kGateInput = 0;
    static constexpr int kNumInputs = 4;
    static constexpr int kNumOutputs = 7;

    // Blocks between two display points, and the report's size: five points of four values,
    // each a little-endian int32 of trunc(value x 16384).
    static constexpr int kBlocksPerPoint = 11;
    static constexpr int kReportBytes = TrelixDsp::kPoints * TrelixDsp::kPointValues * 4;
    static constexpr int kReportCode = 0;

    // Binds the state to its record and context, makes the seven ports control ports with
    // value 0 and clears the phases, rates, counter and point index.
    static void init(ModuleState& s, ModuleRecord* record, KernelContext* context) noexcept;
    static void process(ModuleState& s, const ConnectionEntry* connections,
                        const ModulePort* const* sources, const int* counts) noexcept;

    // The value and unit code the host's display report shows for a parameter the record
    // now holds. Parameters the Trelix does not list keep what the caller wrote.
    static void describeParameter(const ModuleRecord& record, int parameter, float& display,
                                  int& unit) noexcept;

    // A rate setting (0..1) through the Trelix's rate curve, in hertz (0 stands still).
    static float rateHz(float x) noexcept;
    // The tempo ratio of a rate setting with sync on: 0 for a setting of 0 or less, else the
    // shared quantiser's ratio.
    static int syncRatioOf(float x) noexcept;
};
} // namespace meridan
