#include "engines/dovrel/synth/CWaveOsc.h"

#include "engines/dovrel/synth/CNoise.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace dovrel
{

namespace
{
constexpr int kLen = CWaveOsc::kWaveLength;
constexpr int kMask = kLen - 1;
constexpr float kSmoothBelowHz = 258.0f;
constexpr float kEdgeBelowHz = 128.0f;
constexpr float kStep2FromHz = 344.0f;
constexpr float kStep4FromHz = 688.0f;
constexpr float kEdgeJump = 0.8f;
constexpr float kHalfPi = 1.5707963f;
constexpr float kNoiseLevel = 0.6f;

// The pool is rebuilt at every start without asking who holds blocks: forget ours.
void forgetPort(ModuleOutput& port) noexcept
{
    port.clear();
    port.data = nullptr;
    port.useCount = 0;
    port.used = false;
    port.dirty = false;
}

// Our own set of single-cycle waves: rows 0..2 are the cosine, the rising saw in steps of
// 1/64 and the square; then a triangle, pulses, additive and formant spectra, phase
// modulation shapes and eight quieter variants; row 94 is silent. Rows peak at 1 (the quiet
// ones between 0.7 and 0.95) with means near 0.
struct WaveTable
{
    using Row = std::array<float, kLen>;
    std::array<Row, CWaveOsc::kWaveCount> rows{};

    static constexpr double kTwoPi = 6.283185307179586;

    static void normalise(Row& w)
    {
        double mean = 0.0;
        for (float v : w)
            mean += v;
        mean /= kLen;
        float m = 0.0f;
        for (float& v : w)
        {
            v = static_cast<float>(v - mean);
            m = std::max(m, std::fabs(v));
        }
        if (m > 0.0f)
            for (float& v : w)
                v = v / m;
    }

    // Sum of sines with amplitude amps[h - 1] and phase phases[h - 1] for harmonic h.
    void additive(int row, int harmonics, const double* amps, const double* phases)
    {
        Row& w = rows[static_cast<size_t>(row)];
        for (int k = 0; k < kLen; ++k)
        {
            double s = 0.0;
            for (int h = 1; h <= harmonics; ++h)
                s += amps[h - 1] * std::sin(kTwoPi * h * k / kLen + phases[h - 1]);
            w[static_cast<size_t>(k)] = static_cast<float>(s);
        }
        normalise(w);
    }

    WaveTable()
    {
        for (int k = 0; k < kLen; ++k)
        {
            const auto i = static_cast<size_t>(k);
            rows[0][i] = static_cast<float>(std::cos(kTwoPi * k / kLen));
            rows[1][i] = static_cast<float>(k < 64 ? k : k - 128) / 64.0f;
            rows[2][i] = k < 64 ? 1.0f : -1.0f;
            rows[3][i] = k < 64 ? static_cast<float>(k) / 32.0f - 1.0f
                                : 3.0f - static_cast<float>(k) / 32.0f;
        }
        normalise(rows[3]);

        // 4..11: pulses of width 8/128 to 57/128.
        for (int j = 0; j < 8; ++j)
        {
            Row& w = rows[static_cast<size_t>(4 + j)];
            const int width = 8 + 7 * j;
            for (int k = 0; k < kLen; ++k)
                w[static_cast<size_t>(k)] = k < width ? 1.0f : -1.0f;
            normalise(w);
        }

        double amps[40] = {};
        double phases[40] = {};
        // 12..27: band-limited saws of 2 to 17 harmonics.
        for (int j = 0; j < 16; ++j)
        {
            for (int h = 1; h <= 40; ++h)
                amps[h - 1] = 1.0 / h;
            additive(12 + j, 2 + j, amps, phases);
        }
        // 28..43: odd harmonics only (hollow, square-like), up to harmonic 3 + 2j.
        for (int j = 0; j < 16; ++j)
        {
            for (int h = 1; h <= 40; ++h)
                amps[h - 1] = (h % 2 == 1) ? 1.0 / h : 0.0;
            additive(28 + j, 3 + 2 * j, amps, phases);
        }
        // 44..59: a formant around harmonic 2 + j.
        for (int j = 0; j < 16; ++j)
        {
            for (int h = 1; h <= 24; ++h)
            {
                const double d = (h - (2.0 + j)) / 1.5;
                amps[h - 1] = std::exp(-d * d) + 0.15 / h;
            }
            additive(44 + j, 24, amps, phases);
        }
        // 60..75: fixed pseudo-random spectra (seeded, so the table is the same every run).
        uint32_t lcg = 12345u;
        auto next = [&lcg]()
        {
            lcg = lcg * 1664525u + 1013904223u;
            return static_cast<double>(lcg >> 8) / 16777216.0;
        };
        for (int j = 0; j < 16; ++j)
        {
            double randomPhases[16] = {};
            for (int h = 0; h < 16; ++h)
            {
                amps[h] = next() / (1.0 + 0.3 * h);
                randomPhases[h] = next() * kTwoPi;
            }
            additive(60 + j, 16, amps, randomPhases);
        }
        // 76..85: phase modulation, index 0.5 to 5.
        for (int j = 0; j < 10; ++j)
        {
            Row& w = rows[static_cast<size_t>(76 + j)];
            const double index = 0.5 * (j + 1);
            for (int k = 0; k < kLen; ++k)
            {
                const double x = kTwoPi * k / kLen;
                w[static_cast<size_t>(k)] = static_cast<float>(std::sin(x + index * std::sin(x)));
            }
            normalise(w);
        }
        // 86..93: quieter copies of earlier shapes.
        static constexpr int kSources[8] = {14, 20, 30, 36, 47, 53, 64, 80};
        static constexpr float kPeaks[8] = {0.71f, 0.75f, 0.8f, 0.85f, 0.9f, 0.94f, 0.72f, 0.88f};
        for (int j = 0; j < 8; ++j)
        {
            Row& w = rows[static_cast<size_t>(86 + j)];
            w = rows[static_cast<size_t>(kSources[j])];
            for (float& v : w)
                v *= kPeaks[j];
        }
        // 94 stays silent.
    }
};

const WaveTable& table() noexcept
{
    static const WaveTable t;
    return t;
}
} // namespace

const float* CWaveOsc::wave(int w) noexcept
{
    w = std::clamp(w, 0, kWaveCount - 1);
    return table().rows[static_cast<size_t>(w)].data();
}

void CWaveOsc::init(BlockPool* newPool, int number, const DovrelRate* engineRate) noexcept
{
    table(); // built here, never on first use inside a render
    pool = newPool;
    rates = engineRate;
    oscNumber = number;
    updateRate();
    pitchMod = 0.0f;
    secondMod = 0.0f;
    dirty = 0;
    cleared = 0;
    frequency = 100.0f;
    baseFrequency = 100.0f;
    targetFrequency = 100.0f;
    wavePosition = 0.1f;
    previousWavePosition = 0.1f;
    blockState = kBlockResetPending;
    used = 0;
    active = 0;
    drift = 0.0f;
    driftSmooth = 2e-6f;
    driftDepth = 0.1f;
    chaos = number * 0.1;
    chaosGain = 1.0;
    detuneFactor = 1.0f;
    seed = 10000000;
    phaseIncrement = 12800.0f / rates->sampleRate;
    pitchRoutes.clear();
    secondRoutes.clear();
    forgetPort(output);
    output.kind = kOutputAudio;
    phase = 0.0f;
}

void CWaveOsc::updateRate() noexcept
{
    blockSmooth = 1.0f - std::exp(-32.0f / rates->samplesPerMs);
}

int CWaveOsc::addRoute(int list, int id, ModuleOutput* source) noexcept
{
    if (list == kPitchList)
        return pitchRoutes.add(id, source);
    if (list == kSecondList)
        return secondRoutes.add(id, source);
    return 1;
}

void CWaveOsc::removeRoute(int list, int id) noexcept
{
    if (list == kPitchList)
        pitchRoutes.remove(id);
    else if (list == kSecondList)
        secondRoutes.remove(id);
}

void CWaveOsc::setRouteAmount(int list, int id, float amount) noexcept
{
    if (list == kPitchList)
        pitchRoutes.setAmountFirst(id, amount);
    else if (list == kSecondList)
        secondRoutes.setAmountAll(id, amount * 0.5f);
}

ModuleOutput* CWaveOsc::acquireOutput() noexcept
{
    output.acquire(pool);
    used = 1;
    active = 1;
    dirty = 1;
    return &output;
}

void CWaveOsc::releaseOutput() noexcept
{
    if (output.release(pool))
    {
        used = 0;
        active = 0;
    }
}

void CWaveOsc::activate() noexcept
{
    if (blockState == kBlockResetPending)
    {
        frequency = baseFrequency;
        targetFrequency = baseFrequency;
        previousWavePosition = wavePosition;
        output.clear();
    }
    blockState = kBlockRunning;
}

void CWaveOsc::clearOutput() noexcept
{
    if (dirty != 0)
    {
        output.clear();
        phase = 0.0f;
        dirty = 0;
        cleared = 1;
    }
}

namespace
{
float wrapPhase(float x) noexcept
{
    if (x < 0.0f)
    {
        x += static_cast<float>(kLen) * std::ceil(-x / static_cast<float>(kLen));
        if (x >= static_cast<float>(kLen))
            x -= static_cast<float>(kLen);
    }
    return x;
}
} // namespace

bool CWaveOsc::beginRender(Reading& reading, float* spare) noexcept
{
    if (!output.used || blockState != kBlockRunning)
    {
        clearOutput();
        return false;
    }
    dirty = 1;
    cleared = 0;

    float pm = 0.0f;
    for (int r = 0; r < pitchRoutes.count; ++r)
    {
        const Route& route = pitchRoutes.routes[r];
        if (route.source != nullptr)
            pm += route.amount * route.source->first();
    }
    float sm = 0.0f;
    for (int r = 0; r < secondRoutes.count; ++r)
    {
        const Route& route = secondRoutes.routes[r];
        if (route.source != nullptr)
            sm += route.amount * route.source->first();
    }
    pitchMod = pm;
    secondMod = sm;

    if (pm == 0.0f)
        targetFrequency = baseFrequency;
    else if (pm <= 120.0f)
        targetFrequency = pitchToHzExact(pm) * baseFrequency;
    else
        targetFrequency = kPitchToHz[240] * baseFrequency;

    frequency -= (frequency - targetFrequency) * blockSmooth;

    chaos = 4.0 * chaosGain * chaos * (1.0 - chaos);
    if (chaos < 1e-7)
        chaos = 1e-6;
    else if (chaos > 0.9999999)
        chaos = 0.999999;
    drift -= (drift - static_cast<float>(1.0 - 2.0 * chaos)) * driftSmooth;
    const float f = frequency * (1.0f + drift * driftDepth);

    float* out = output.writable(spare);

    const int w = static_cast<int>(wavePosition * 95.0f);
    previousWavePosition = wavePosition;

    if (w >= kNoiseWave)
    {
        for (int i = 0; i < kBlockSize; ++i)
        {
            seed = CNoise::nextSeed(seed, kNoiseAddend);
            out[i] = static_cast<float>(seed) * CNoise::kToUnit * kNoiseLevel;
        }
        return false;
    }

    reading.out = out;
    reading.wave = wave(w);
    reading.frequency = f;
    phaseIncrement = f * rates->invSampleRate * static_cast<float>(kLen);
    return true;
}

void CWaveOsc::render() noexcept
{
    alignas(16) float spare[kBlockSize];
    Reading reading;
    if (!beginRender(reading, spare))
        return;
    float phases[kBlockSize];
    float p = phase;
    for (int n = 0; n < kBlockSize; ++n)
    {
        p = wrapPhase(p - phaseIncrement);
        phases[n] = p;
    }
    phase = p;
    finishRender(reading, phases);
}

void CWaveOsc::renderGroup(CWaveOsc* oscs, int count) noexcept
{
    // Together only when no oscillator's routes read the output of one rendered before it
    // in the group, which it would otherwise see before that one's block is written.
    bool apart = count > kMaxGroup;
    for (int w = 1; w < count && !apart; ++w)
        for (int j = 0; j < w && !apart; ++j)
        {
            const ModuleOutput* earlier = &oscs[j].output;
            for (int r = 0; r < oscs[w].pitchRoutes.count; ++r)
                apart = apart || oscs[w].pitchRoutes.routes[r].source == earlier;
            for (int r = 0; r < oscs[w].secondRoutes.count; ++r)
                apart = apart || oscs[w].secondRoutes.routes[r].source == earlier;
        }
    if (apart)
    {
        for (int w = 0; w < count; ++w)
            if (oscs[w].isUsed())
                oscs[w].render();
        return;
    }

    alignas(16) float spare[kMaxGroup][kBlockSize];
    Reading readings[kMaxGroup];
    CWaveOsc* reading[kMaxGroup];
    int m = 0;
    for (int w = 0; w < count; ++w)
        if (oscs[w].isUsed() && oscs[w].beginRender(readings[m], spare[m]))
            reading[m++] = &oscs[w];

    // The oscillators' phase chains side by side, each waiting on its own last step only
    // (kept in registers: four at a time, fewer one by one).
    float phases[kMaxGroup][kBlockSize];
    if (m == kMaxGroup)
    {
        float p0 = reading[0]->phase, p1 = reading[1]->phase;
        float p2 = reading[2]->phase, p3 = reading[3]->phase;
        const float i0 = reading[0]->phaseIncrement, i1 = reading[1]->phaseIncrement;
        const float i2 = reading[2]->phaseIncrement, i3 = reading[3]->phaseIncrement;
        for (int n = 0; n < kBlockSize; ++n)
        {
            p0 = wrapPhase(p0 - i0);
            p1 = wrapPhase(p1 - i1);
            p2 = wrapPhase(p2 - i2);
            p3 = wrapPhase(p3 - i3);
            phases[0][n] = p0;
            phases[1][n] = p1;
            phases[2][n] = p2;
            phases[3][n] = p3;
        }
        reading[0]->phase = p0;
        reading[1]->phase = p1;
        reading[2]->phase = p2;
        reading[3]->phase = p3;
    }
    else
    {
        for (int k = 0; k < m; ++k)
        {
            float p = reading[k]->phase;
            const float inc = reading[k]->phaseIncrement;
            for (int n = 0; n < kBlockSize; ++n)
            {
                p = wrapPhase(p - inc);
                phases[k][n] = p;
            }
            reading[k]->phase = p;
        }
    }
    for (int k = 0; k < m; ++k)
        reading[k]->finishRender(readings[k], phases[k]);
}

void CWaveOsc::finishRender(const Reading& reading, const float* phases) noexcept
{
    float* out = reading.out;
    const float* W = reading.wave;
    const float f = reading.frequency;
    if (f < kSmoothBelowHz)
    {
        int index[kBlockSize];
        float angle[kBlockSize];
        for (int n = 0; n < kBlockSize; ++n)
        {
            const int whole = static_cast<int>(phases[n]);
            index[n] = whole & kMask;
            angle[n] = phases[n] - static_cast<float>(whole);
        }
        // The table reads first: the edge test and the blend then need only arithmetic.
        float here[kBlockSize];
        float after[kBlockSize];
        for (int n = 0; n < kBlockSize; ++n)
        {
            here[n] = W[index[n]];
            after[n] = W[(index[n] + 1) & kMask];
        }
        if (f < kEdgeBelowHz)
            for (int n = 0; n < kBlockSize; ++n)
            {
                const float t = angle[n];
                const bool edge = std::fabs(here[n] - after[n]) > kEdgeJump && t > 0.1f && t < 0.9f;
                angle[n] = edge ? (t <= 0.5f ? 0.1f : 0.9f) : t;
            }
        for (float& a : angle)
            a *= kHalfPi;
        for (int n = 0; n < kBlockSize; ++n)
        {
            // The angle read once: the compiler makes the pair one library call (sincosf).
            const float a = angle[n];
            const float c = std::cos(a);
            const float s = std::sin(a);
            out[n] = here[n] * c * c + after[n] * s * s;
        }
    }
    else
    {
        const int r = f < kStep2FromHz ? 1 : (f < kStep4FromHz ? 2 : 4);
        const float invR = 1.0f / static_cast<float>(r);
        // Positions and fractions, the table reads, then the spline: the first and last
        // passes run several samples at a time.
        int first[kBlockSize];
        float frac[kBlockSize];
        for (int n = 0; n < kBlockSize; ++n)
        {
            const float x = phases[n] * invR;
            const int j = static_cast<int>(x);
            frac[n] = x - static_cast<float>(j);
            first[n] = j * r;
        }
        float tap0[kBlockSize];
        float tap1[kBlockSize];
        float tap2[kBlockSize];
        for (int n = 0; n < kBlockSize; ++n)
        {
            tap0[n] = W[first[n] & kMask];
            tap1[n] = W[(first[n] + r) & kMask];
            tap2[n] = W[(first[n] + 2 * r) & kMask];
        }
        for (int n = 0; n < kBlockSize; ++n)
        {
            const float t = frac[n];
            out[n] = 0.5f * (1.0f - t) * (1.0f - t) * tap0[n] + (0.5f + t - t * t) * tap1[n] +
                     0.5f * t * t * tap2[n];
        }
    }
}
} // namespace dovrel
