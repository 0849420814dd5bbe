/*
 * Advances three low-frequency oscillators once per control block, turns the point formed by the
 * first two by an angle taken from the third, and writes the results to the output ports. init has
 * to run first, since process continues from phases, a block counter and a point index kept in the
 * module state. Settings are fetched anew on each process call instead of being cached. The
 * display path shares rateHz and syncRatioOf with the audio path, so a shown rate matches the
 * running one before modulation. Recorded points collect in the state until a full set is posted
 * through the kernel.
 */
#include "engines/meridan/synth/Trelix.h"

#include "engines/meridan/synth/RecordValues.h"

#include "engines/meridan/synth/KernelContext.h"
#include "engines/meridan/synth/ModuleCurves.h"
#include "engines/meridan/synth/ModuleInputs.h"
#include "engines/meridan/synth/PhaserWaveTables.h"
#include "engines/meridan/synth/SoftwareKernel.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace meridan
{
namespace
{
// Unit codes of the display report (10: an angle in degrees).
namespace Unit
{
constexpr int plain = 1; // plain value or frequency
constexpr int ratio = 3; // tempo-sync ratio
constexpr int time = 5;
constexpr int integer = 7; // whole number or selector
constexpr int onOff = 8;
constexpr int angle = 10;
} // namespace Unit

constexpr float kRateCurve[11] = {0.0f, 0.02f, 0.05f, 0.1f,  0.5f, 1.0f,
                                  3.5f, 9.0f,  15.0f, 30.0f, 50.0f};
constexpr double kPi = 3.14159265358979323846;
// Slightly under 2 pi, so a setting of 1 stops about 0.0002 radians short of a full turn.
constexpr double kRotationScale = 6.283; // radians of a rotation setting of 1
constexpr double kRateModulationBase = 256.0;
constexpr double kPointScale = 0.35;
constexpr double kPointCentre = 0.5;

// With sync on, the sign of the ratio picks multiplying or dividing the beat rate. At tempo 120 a
// ratio of 4 gives 8 Hz and -4 gives 0.5 Hz. Zero takes the multiplying branch, which yields 0 Hz
// and keeps the division from ever seeing a zero.
float requestedRate(const ModuleState& s, int lfo, bool sync, float tempo) noexcept
{
    const float x = storedFraction(s, CTrelix::kRateWord + lfo);
    if (!sync)
        return CTrelix::rateHz(x);
    const int n = CTrelix::syncRatioOf(x);
    return n >= 0 ? tempo * static_cast<float>(n) / 60.0f
                  : -tempo / (60.0f * static_cast<float>(n));
}

// Writing single bytes fixes the order as little-endian whatever the host's, and needs no
// alignment of the target. The unsigned copy keeps the shifts well defined for negative values.
void putInt32(uint8_t* at, int32_t value) noexcept
{
    const auto u = static_cast<uint32_t>(value);
    at[0] = static_cast<uint8_t>(u);
    at[1] = static_cast<uint8_t>(u >> 8);
    at[2] = static_cast<uint8_t>(u >> 16);
    at[3] = static_cast<uint8_t>(u >> 24);
}

// The five recorded points go to the host side, identified by the record's header.
void sendPoints(const ModuleState& s) noexcept
{
    if (s.context == nullptr || s.context->kernel == nullptr || s.record == nullptr)
        return;
    const ModuleRecordHeader& h = s.record->header;
    KernelBase& kernel = *s.context->kernel;
    uint8_t* data = kernel.postHostMessage37(h.part, h.group, h.kind, h.instance,
                                             CTrelix::kReportCode, CTrelix::kReportBytes);
    if (data == nullptr)
        return;
    const TrelixDsp& d = s.dsp.trelix;
    // Points are packed one after another: value 3 of point 2 starts at byte 4 * (2 * 4 + 3) = 44.
    // The cast truncates towards zero, so 0.5 is sent as 8192.
    for (int p = 0; p < TrelixDsp::kPoints; ++p)
        for (int k = 0; k < TrelixDsp::kPointValues; ++k)
            putInt32(data + 4 * (p * TrelixDsp::kPointValues + k),
                     static_cast<int32_t>(d.points[p][k] * kQ14One));
}
} // namespace

void CTrelix::describeParameter(const ModuleRecord& record, int parameter, float& display,
                                int& unit) noexcept
{
    if (parameter < kWaveformWord || parameter > kFreeRunWord)
        return;
    const int16_t raw = record.values[static_cast<size_t>(parameter)];
    const float x = static_cast<float>(raw) / kQ14One;
    if (parameter < kRateWord)
    {
        display = raw;
        unit = Unit::integer;
    }
    else if (parameter < kRateWord + TrelixDsp::kLfos)
    {
        // The unit depends on the sync word the record holds at this moment, so the same stored
        // rate reads as a ratio or as hertz.
        if (record.values[kSyncWord] != 0)
        {
            display = static_cast<float>(syncRatioOf(x));
            unit = Unit::ratio;
        }
        else
        {
            display = rateHz(x);
            unit = Unit::plain;
        }
    }
    else if (parameter < 17)
    {
        display = x;
        unit = Unit::angle;
    }
    else if (parameter < kRotationWord)
    {
        display = x;
        unit = Unit::time;
    }
    else if (parameter == kRotationWord)
    {
        display = 360.0f * x;
        unit = Unit::angle;
    }
    else
    {
        display = raw;
        unit = parameter == kSyncWord ? Unit::time : Unit::onOff;
    }
}

float CTrelix::rateHz(float x) noexcept
{
    return curveLookup(kRateCurve, 10, x);
}

int CTrelix::syncRatioOf(float x) noexcept
{
    // A result of 0 makes requestedRate return 0 Hz, so the oscillator stands still.
    return x > 0.0f ? syncRatio(x) : 0;
}

void CTrelix::init(ModuleState& s, ModuleRecord* record, KernelContext* context) noexcept
{
    s.context = context;
    s.record = record;
    s.header = headerWordOfKind(Kind::trelix);
    for (int i = 0; i < ModuleState::kMaxPorts; ++i)
    {
        ModulePort& p = s.ports[static_cast<size_t>(i)];
        p.word = i < kNumOutputs ? 0u : PortBits::freedWord;
        p.value = 0.0f;
    }
    TrelixDsp& d = s.dsp.trelix;
    for (int k = 0; k < TrelixDsp::kLfos; ++k)
    {
        d.phase[k] = 0;
        d.rate[k] = 0.0f;
    }
    d.blockCounter = 0;
    d.pointIndex = 0;
    for (auto& point : d.points)
        for (float& v : point)
            v = 0.0f;
}

void CTrelix::process(ModuleState& s, const ConnectionEntry* connections,
                      const ModulePort* const* sources, const int* counts) noexcept
{
    // Returning here leaves the phases, the counter and the previous port values as they were.
    if (counts == nullptr)
        return;
    TrelixDsp& d = s.dsp.trelix;
    const double sampleRate = s.context != nullptr ? s.context->sampleRate : 44100.0;
    const float tempo = s.context != nullptr ? s.context->tempo : 120.0f;

    // A note-on edge on any gate source restarts the LFOs, unless they run free.
    if (storedWord(s, kFreeRunWord) == 0 && sources != nullptr)
        for (int i = 0; i < std::max(counts[kGateInput], 0); ++i)
            if (sources[i] != nullptr && sources[i]->gateState == Gate::rising)
            {
                for (uint32_t& phase : d.phase)
                    phase = 0;
                break;
            }

    // Zeros stand for unconnected inputs; with m[3] at 0 the rate factor below is 1.
    float m[kNumInputs] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (connections != nullptr && sources != nullptr)
        gatherInputs(connections, sources, counts, kNumInputs, m);

    const bool sync = storedWord(s, kSyncWord) != 0;
    for (int k = 0; k < TrelixDsp::kLfos; ++k)
        d.rate[k] = requestedRate(s, k, sync, tempo);
    // Applied after the sync choice, so it bends tempo-locked rates too: m[3] = 0.5 multiplies by
    // 16, -0.5 divides by 16. A rate of 0 stays 0.
    d.rate[2] = static_cast<float>(d.rate[2] * std::pow(kRateModulationBase, m[3]));

    // Values at the phases before this block's step; a step is rate x 32 / sample rate of a
    // cycle.
    double x[TrelixDsp::kLfos];
    // A cycle spans the full 32-bit phase, 256 * 16777216 = 2^32, and 0.03125 is 1/32. At 48 kHz,
    // 1 Hz steps by about 2863311.5 and takes 1500 blocks per cycle.
    const double stepPerHz = 256.0 / (sampleRate * 0.03125) * 16777216.0;
    for (int k = 0; k < TrelixDsp::kLfos; ++k)
    {
        x[k] = readWaveTable(phaserWaveTable(storedWord(s, kWaveformWord + k)), d.phase[k]);
        // Unsigned overflow of the phase is what closes the cycle, so no explicit wrap is needed.
        d.phase[k] += wrapPhaseStep(static_cast<double>(d.rate[k]) * stepPerHz);
    }

    // Values of -1 to 1 from the third oscillator sweep one full turn. At 0 the angle is already
    // pi, so with no rotation set the point appears mirrored through the centre.
    const double theta = (x[2] + 1.0) * kPi + kRotationScale * storedFraction(s, kRotationWord);
    const double c = std::cos(theta);
    const double sn = std::sin(theta);
    const double turnedX = x[0] * c - x[1] * sn;
    const double turnedY = x[0] * sn + x[1] * c;

    // The position in this list is the port number, so reordering entries would reroute the
    // outputs.
    const double outputs[kNumOutputs] = {
        x[0], x[1], x[2], (x[0] + x[1] + x[2]) / 3.0, turnedX, turnedY, (turnedX + turnedY) / 2.0};
    for (int i = 0; i < kNumOutputs; ++i)
        s.ports[static_cast<size_t>(i)].value = static_cast<float>(outputs[i]);

    if (++d.blockCounter >= kBlocksPerPoint)
    {
        d.blockCounter = 0;
        float* point = d.points[d.pointIndex];
        // While X and Y stay within -1 to 1, the turned point reaches at most 1.414 from the
        // centre; 0.35 * 1.414 is about 0.495, which keeps the coordinates between 0 and 1.
        point[0] = static_cast<float>(kPointCentre + kPointScale * turnedX);
        point[1] = static_cast<float>(kPointCentre + kPointScale * turnedY);
        // The angle travels as its cosine and sine, each moved from -1..1 to 0..1; angle 0 gives 1
        // and 0.5.
        point[2] = static_cast<float>((c + 1.0) * 0.5);
        point[3] = static_cast<float>((sn + 1.0) * 0.5);
        if (++d.pointIndex >= TrelixDsp::kPoints)
        {
            // Resetting the index only when the set is full keeps the points in time order, oldest
            // first, when they are sent.
            d.pointIndex = 0;
            sendPoints(s);
        }
    }
}
} // namespace meridan
