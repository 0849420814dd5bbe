// The player's 17 performance knobs on every factory preset of the six libraries, through
// "Wavorium.dll": each knob moved from 0 to 1 changes what an eight-note chord sounds like (held,
// then released, so that attack and release count); no two knobs of a preset move the same
// engine parameter; no knob at either end, nor all of them at 1, makes the chord more than
// 12 dB louder than the preset at its own values; and the modulation wheel moves the sound.
// What an engine's library does not yet meet is listed per engine with its measured figures,
// so that no preset gets worse.

#include "factory/FactoryLevel.h"
#include "player/CPluginTraits.h"
#include "tests/vst_shell/WavoriumLibrarySupport.h"

#include <array>
#include <cmath>
#include <complex>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

using namespace WavoriumPluginTest;

namespace
{
constexpr int kKnobs = kNumPerformanceParameters;
const char* const kKnobNames[kKnobs] = {
    "Level",  "Cutoff",  "Resonance", "LFORate",  "LFOAmount", "Param1",
    "Param2", "Param3",  "Param4",    "Chorus",   "Delay",     "Attack",
    "Decay",  "Sustain", "Release",   "ModWheel", "PitchWheel"};

// A take: the chord held, then released, both channels. Short, so that the whole library's
// 40 takes a preset stay affordable, and long enough for an attack or a release to tell.
constexpr double kHeldSeconds = 0.22;
constexpr double kReleasedSeconds = 0.13;
// The preset's own level, and all knobs at 1: held as long as a slow pad takes to swell.
constexpr double kFactoryHeldSeconds = 1.5;
constexpr double kLongestHeldSeconds = 1.0;
constexpr int kAttackKnob = 11;
constexpr int kModWheelKnob = 15;
constexpr int kPitchWheelKnob = 16;
constexpr int kVelocity = factory_level::kVelocity;
constexpr float kTailFloor = 1.0e-3f; // -60 dBFS, some 40 dB under every take

// What counts as a change between the knob's two ends, each beyond half as much again as
// takes at the preset's own values differ by (free-running LFOs, chorus, oscillator phases
// and noise):
constexpr double kNoiseMargin = 1.5;
constexpr double kLevelDb = 1.0;          // the whole take's RMS
constexpr double kBrightnessRatio = 1.10; // the first difference's weight, either way
constexpr double kCourseDb = 3.0;         // any 50 ms window within 40 dB of the loudest
constexpr double kStereoDb = 3.0;         // side against mid energy, from -40 to +40 dB
// Timbre: the held part's semitone bands within 40 dB of the loudest, 3 dB apart on average
// (vibrato, detune and chorus smear the partials; an added voice or noise fills bands).
constexpr double kTimbreDb = 3.0;
constexpr double kTimbreRangeDb = 40.0;
constexpr int kPitchSemitones = 1;  // the spectrum's best match shifted by a semitone or more,
constexpr double kPitchMatch = 0.7; // matching there closely,
constexpr double kPitchGain = 0.1;  // and far better than unshifted
// The waveform: where two takes at the preset's own values come out alike (no free-running
// phase), the knob's two ends differ by a residual at most 20 dB under the takes, and 6 dB
// above the two takes' own.
constexpr double kResidualDb = -20.0;
constexpr double kResidualMarginDb = 6.0;
// Motion: an LFO's rate or depth (tremolo, vibrato, a filter's wobble) may leave every average
// where it was. The held part's level (dB) and brightness (its log) over short windows, each
// course's wobble read per band of rates an LFO or a vibrato moves at (1 to 24 Hz) as the
// depth of its strongest component there; a band's depths 6 dB apart (one twice the other),
// a depth under its floor read as the floor: 0.25 dB of level (0.5 dB from trough to crest,
// about where a tremolo starts to be heard) and 1 % of brightness.
constexpr double kMotionDb = 6.0;
constexpr double kTremoloFloorDb = 0.25;
constexpr double kWobbleFloor = 0.01;
// Spectral flux: how far the short-time spectrum changes from one frame to the next, on
// average; a quarter more or less, either way (a vibrato's partials moving across the bins, a
// faster LFO moving them more often).
constexpr double kFluxRatio = 1.25;
// Bounded gain: the loudest 50 ms window at most this far above the preset's own.
constexpr double kGainBoundDb = 12.0;
// The wheel, on a single key: 10 % brighter or darker, 1 dB, or 8 cents more pitch spread.
constexpr double kWheelBrightnessRatio = 1.10;
constexpr double kWheelLevelDb = 1.0;
constexpr double kWheelVibratoCents = 8.0;

constexpr double kCourseWindowSeconds = 0.05;
constexpr size_t kSpectrumSize = 8192;
constexpr double kLowestBandHz = 110.0;
constexpr int kBands = 72; // semitones from A2 up six octaves
// The motion's courses: 11.6 ms windows every 5.8 ms (a course sampled at 172 Hz, well over
// the fastest rate read), from past the chord's first click to its release.
constexpr size_t kMotionWindow = 512;
constexpr size_t kMotionHop = 256;
constexpr double kMotionFromSeconds = 0.03;
constexpr double kMotionBandEdgesHz[] = {1.0, 2.0, 4.0, 8.0, 16.0, 24.0};
constexpr size_t kMotionBands = std::size(kMotionBandEdgesHz) - 1;
constexpr double kMotionStepHz = 1.0;
// The flux's frames: 23 ms, one after the other (seven or more to a vibrato's cycle), over the
// held part's last 0.25 s at most (a slow pad's swell is done by then, and its long takes
// cost no more).
constexpr size_t kFluxFrame = 1024;
constexpr size_t kFluxHop = 1024;
constexpr double kFluxSeconds = 0.25;

struct Take
{
    double levelDb = -200.0, loudestDb = -200.0, brightness = 0.0, stereoDb = -40.0;
    std::vector<double> courseDb; // per window
    std::vector<double> bandsDb;  // semitone bands of the held part
    // The held part's motion: the depth of its level's wobble (dB) and of its brightness's
    // (a fraction) per band of rates, and its spectral flux.
    std::array<double, kMotionBands> tremolo{}, wobble{};
    double flux = 0.0;
    std::vector<float> mono;
    bool finite = true;
};

double energyDb(double sumSquares, size_t n)
{
    return n > 0 ? 10.0 * std::log10(std::max(sumSquares / static_cast<double>(n), 1.0e-20))
                 : -200.0;
}

std::vector<double> semitoneBands(const std::vector<float>& mono, size_t from)
{
    std::vector<std::complex<double>> x(kSpectrumSize);
    for (size_t i = 0; i < kSpectrumSize; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i) /
                                              static_cast<double>(kSpectrumSize));
        x[i] = from + i < mono.size() ? w * mono[from + i] : 0.0;
    }
    audio_analysis::fft(x);
    std::vector<double> bands(kBands, 0.0);
    const double binHz = kRate / static_cast<double>(kSpectrumSize);
    for (size_t k = 1; k < kSpectrumSize / 2; ++k)
    {
        const double semis = 12.0 * std::log2(static_cast<double>(k) * binHz / kLowestBandHz);
        const int band = static_cast<int>(std::lround(semis));
        if (band >= 0 && band < kBands)
            bands[static_cast<size_t>(band)] += std::norm(x[k]);
    }
    double loudest = -200.0;
    for (auto& b : bands)
    {
        b = 10.0 * std::log10(std::max(b, 1.0e-20));
        loudest = std::max(loudest, b);
    }
    for (auto& b : bands)
        b = std::max(b, loudest - 50.0);
    return bands;
}

// A course's wobble per band of rates: its trend (a swell, a decay and their bend) taken out by
// a parabola, then under a Hann window the amplitude of its strongest component in each band.
// A band whose two slowest cycles the course does not span reads nothing: there the trend's
// leftover, not a wobble, would fill it.
std::array<double, kMotionBands> wobbleDepths(std::vector<double> course)
{
    std::array<double, kMotionBands> depths{};
    const size_t n = course.size();
    if (n < 8)
        return depths;
    // The parabola by the polynomials orthogonal over the course's evenly spaced points.
    const double mid = 0.5 * static_cast<double>(n - 1);
    double spread = 0.0;
    for (size_t i = 0; i < n; ++i)
        spread += (static_cast<double>(i) - mid) * (static_cast<double>(i) - mid);
    spread /= static_cast<double>(n);
    const auto linear = [&](size_t i) { return static_cast<double>(i) - mid; };
    const auto bend = [&](size_t i) { return linear(i) * linear(i) - spread; };
    double c0 = 0.0, c1 = 0.0, c2 = 0.0, n1 = 0.0, n2 = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        c0 += course[i];
        c1 += course[i] * linear(i);
        c2 += course[i] * bend(i);
        n1 += linear(i) * linear(i);
        n2 += bend(i) * bend(i);
    }
    c0 /= static_cast<double>(n);
    c1 = n1 > 0.0 ? c1 / n1 : 0.0;
    c2 = n2 > 0.0 ? c2 / n2 : 0.0;
    double windowSum = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * (static_cast<double>(i) + 0.5) /
                                              static_cast<double>(n));
        course[i] = w * (course[i] - c0 - c1 * linear(i) - c2 * bend(i));
        windowSum += w;
    }
    const double courseRate = kRate / static_cast<double>(kMotionHop);
    const double spanSeconds = static_cast<double>(n) / courseRate;
    for (size_t b = 0; b < kMotionBands; ++b)
        for (double hz = kMotionBandEdgesHz[b];
             hz < kMotionBandEdgesHz[b + 1] + 1.0e-9 && kMotionBandEdgesHz[b] * spanSeconds >= 2.0;
             hz += kMotionStepHz)
        {
            const double c = std::cos(2.0 * M_PI * hz / courseRate),
                         s = std::sin(2.0 * M_PI * hz / courseRate);
            double re = 1.0, im = 0.0, sumRe = 0.0, sumIm = 0.0;
            for (size_t i = 0; i < n; ++i)
            {
                sumRe += course[i] * re;
                sumIm += course[i] * im;
                const double turned = re * c - im * s;
                im = re * s + im * c;
                re = turned;
            }
            depths[b] =
                std::max(depths[b], 2.0 * std::sqrt(sumRe * sumRe + sumIm * sumIm) / windowSum);
        }
    return depths;
}

// The mean change of the short-time magnitude spectrum from frame to frame, against the
// frames' own magnitude, so that the level does not count.
double spectralFlux(const std::vector<float>& mono, size_t from, size_t to)
{
    static const auto window = []
    {
        std::vector<double> w(kFluxFrame);
        for (size_t i = 0; i < kFluxFrame; ++i)
            w[i] = 0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i) /
                                        static_cast<double>(kFluxFrame));
        return w;
    }();
    std::vector<std::complex<double>> x(kFluxFrame);
    std::vector<double> previous(kFluxFrame / 2, 0.0), current(kFluxFrame / 2, 0.0);
    double flux = 0.0;
    int frames = 0;
    for (size_t at = from; at + kFluxFrame <= to; at += kFluxHop)
    {
        for (size_t i = 0; i < kFluxFrame; ++i)
            x[i] = window[i] * mono[at + i];
        audio_analysis::fft(x);
        for (size_t k = 0; k < kFluxFrame / 2; ++k)
            current[k] = std::sqrt(std::norm(x[k]));
        if (at > from)
        {
            double change = 0.0, magnitude = 0.0;
            for (size_t k = 0; k < kFluxFrame / 2; ++k)
            {
                change += std::abs(current[k] - previous[k]);
                magnitude += 0.5 * (current[k] + previous[k]);
            }
            if (magnitude > 0.0)
            {
                flux += change / magnitude;
                ++frames;
            }
        }
        std::swap(previous, current);
    }
    return frames > 0 ? flux / frames : 0.0;
}

// The take measured; its spectrum from the last of the held part.
Take measure(const std::vector<std::vector<float>>& out, size_t heldSamples)
{
    Take t;
    if (out.size() != 2 || out[0].empty())
    {
        t.finite = false;
        return t;
    }
    const auto& l = out[0];
    const auto& r = out[1];
    t.finite = audio_analysis::allFinite(l) && audio_analysis::allFinite(r);
    const size_t n = l.size();
    std::vector<float> mono(n);
    double e = 0.0, d = 0.0, side = 0.0, mid = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        mono[i] = 0.5f * (l[i] + r[i]);
        e += 0.5 * (l[i] * l[i] + r[i] * r[i]);
        mid += (l[i] + r[i]) * (l[i] + r[i]);
        side += (l[i] - r[i]) * (l[i] - r[i]);
        if (i > 0)
            d += (mono[i] - mono[i - 1]) * (mono[i] - mono[i - 1]);
    }
    double m = 0.0;
    for (const float s : mono)
        m += s * s;
    t.levelDb = energyDb(e, n);
    t.brightness = m > 0.0 ? std::sqrt(d / m) : 0.0;
    t.stereoDb = std::clamp(10.0 * std::log10(std::max(side, 1.0e-20) / std::max(mid, 1.0e-20)),
                            -40.0, 40.0);
    const auto window = static_cast<size_t>(kCourseWindowSeconds * kRate);
    for (size_t at = 0; at + window <= n; at += window)
    {
        double w = 0.0;
        for (size_t i = at; i < at + window; ++i)
            w += 0.5 * (l[i] * l[i] + r[i] * r[i]);
        t.courseDb.push_back(energyDb(w, window));
        t.loudestDb = std::max(t.loudestDb, t.courseDb.back());
    }
    t.bandsDb = semitoneBands(mono, heldSamples > kSpectrumSize ? heldSamples - kSpectrumSize : 0);
    const auto motionFrom = static_cast<size_t>(kMotionFromSeconds * kRate);
    const size_t motionTo = std::min(heldSamples, n);
    // Each hop's sums once, a window two hops' (the test runs unoptimised).
    std::vector<std::array<double, 3>> hops;
    const float *lp = l.data(), *rp = r.data(), *mp = mono.data();
    for (size_t at = std::max<size_t>(motionFrom, 1); at + kMotionHop <= motionTo; at += kMotionHop)
    {
        double we = 0.0, wd = 0.0, wm = 0.0;
        for (size_t i = at; i < at + kMotionHop; ++i)
        {
            we += 0.5 * (lp[i] * lp[i] + rp[i] * rp[i]);
            wm += mp[i] * mp[i];
            wd += (mp[i] - mp[i - 1]) * (mp[i] - mp[i - 1]);
        }
        hops.push_back({we, wd, wm});
    }
    static_assert(kMotionWindow == 2 * kMotionHop);
    std::vector<double> levels, brightnesses;
    for (size_t h = 0; h + 1 < hops.size(); ++h)
    {
        const double we = hops[h][0] + hops[h + 1][0], wd = hops[h][1] + hops[h + 1][1],
                     wm = hops[h][2] + hops[h + 1][2];
        levels.push_back(energyDb(we, kMotionWindow));
        brightnesses.push_back(wm > 0.0 ? wd / wm : 0.0);
    }
    if (!levels.empty())
    {
        // Windows near silence read by the floor, so that a gap does not read as a deep wobble.
        const double top = *std::max_element(levels.begin(), levels.end());
        for (auto& v : levels)
            v = std::max(v, top - 40.0);
        double brightest = *std::max_element(brightnesses.begin(), brightnesses.end());
        for (auto& v : brightnesses)
            v = 0.5 * std::log(std::max(v, 1.0e-6 * brightest + 1.0e-30));
    }
    t.tremolo = wobbleDepths(std::move(levels));
    t.wobble = wobbleDepths(std::move(brightnesses));
    const auto fluxSpan = static_cast<size_t>(kFluxSeconds * kRate);
    t.flux = spectralFlux(mono, std::max(motionFrom, motionTo > fluxSpan ? motionTo - fluxSpan : 0),
                          motionTo);
    t.mono = std::move(mono);
    return t;
}

// How two takes differ, by each measure.
struct Difference
{
    double levelDb = 0.0, brightnessRatio = 1.0, courseDb = 0.0, stereoDb = 0.0;
    double residualDb = -200.0; // of the difference, against the takes' energy
    double timbreDb = 0.0;      // the semitone bands' mean difference
    int pitchSemitones = 0;
    double tremoloDb = 0.0, wobbleDb = 0.0; // the widest band's depths apart
    double fluxRatio = 1.0;
};

// The shift, in semitone bands, at which the second spectrum best matches the first; 0 unless
// it matches there clearly better than unshifted.
int spectrumShift(const std::vector<double>& a, const std::vector<double>& b)
{
    const auto correlation = [&](int lag)
    {
        double ab = 0.0, aa = 0.0, bb = 0.0, ma = 0.0, mb = 0.0;
        int count = 0;
        for (int k = 0; k < kBands; ++k)
            if (k + lag >= 0 && k + lag < kBands)
            {
                ma += a[static_cast<size_t>(k)];
                mb += b[static_cast<size_t>(k + lag)];
                ++count;
            }
        ma /= count;
        mb /= count;
        for (int k = 0; k < kBands; ++k)
            if (k + lag >= 0 && k + lag < kBands)
            {
                const double x = a[static_cast<size_t>(k)] - ma;
                const double y = b[static_cast<size_t>(k + lag)] - mb;
                ab += x * y;
                aa += x * x;
                bb += y * y;
            }
        return aa > 0.0 && bb > 0.0 ? ab / std::sqrt(aa * bb) : 0.0;
    };
    const double unshifted = correlation(0);
    int best = 0;
    double bestCorrelation = unshifted;
    for (int lag = -7; lag <= 7; ++lag)
    {
        const double c = correlation(lag);
        if (c > bestCorrelation)
        {
            bestCorrelation = c;
            best = lag;
        }
    }
    return bestCorrelation > kPitchMatch && bestCorrelation > unshifted + kPitchGain ? best : 0;
}

// The larger of two differences, measure by measure.
Difference widest(const Difference& a, const Difference& b)
{
    Difference d;
    d.levelDb = std::max(a.levelDb, b.levelDb);
    d.brightnessRatio = std::max(a.brightnessRatio, b.brightnessRatio);
    d.courseDb = std::max(a.courseDb, b.courseDb);
    d.stereoDb = std::max(a.stereoDb, b.stereoDb);
    d.residualDb = std::max(a.residualDb, b.residualDb);
    d.timbreDb = std::max(a.timbreDb, b.timbreDb);
    d.pitchSemitones = a.pitchSemitones != 0 ? a.pitchSemitones : b.pitchSemitones;
    d.tremoloDb = std::max(a.tremoloDb, b.tremoloDb);
    d.wobbleDb = std::max(a.wobbleDb, b.wobbleDb);
    d.fluxRatio = std::max(a.fluxRatio, b.fluxRatio);
    return d;
}

Difference compare(const Take& a, const Take& b)
{
    Difference d;
    d.levelDb = std::abs(a.levelDb - b.levelDb);
    const double lo = std::min(a.brightness, b.brightness),
                 hi = std::max(a.brightness, b.brightness);
    d.brightnessRatio = lo > 0.0 ? hi / lo : (hi > 0.0 ? 1.0e3 : 1.0);
    const double loudest = std::max(a.loudestDb, b.loudestDb);
    for (size_t w = 0; w < std::min(a.courseDb.size(), b.courseDb.size()); ++w)
        if (std::max(a.courseDb[w], b.courseDb[w]) > loudest - 40.0)
            d.courseDb = std::max(d.courseDb, std::abs(std::max(a.courseDb[w], loudest - 60.0) -
                                                       std::max(b.courseDb[w], loudest - 60.0)));
    d.stereoDb = std::abs(a.stereoDb - b.stereoDb);
    double residual = 0.0, energy = 0.0;
    for (size_t i = 0; i < std::min(a.mono.size(), b.mono.size()); ++i)
    {
        residual += (a.mono[i] - b.mono[i]) * (a.mono[i] - b.mono[i]);
        energy += 0.5 * (a.mono[i] * a.mono[i] + b.mono[i] * b.mono[i]);
    }
    d.residualDb = energy > 0.0 && residual > 0.0 ? 10.0 * std::log10(residual / energy) : -200.0;
    double bands = 0.0;
    int counted = 0;
    if (!a.bandsDb.empty() && !b.bandsDb.empty())
    {
        const double top = std::max(*std::max_element(a.bandsDb.begin(), a.bandsDb.end()),
                                    *std::max_element(b.bandsDb.begin(), b.bandsDb.end()));
        for (size_t k = 0; k < a.bandsDb.size(); ++k)
            if (std::max(a.bandsDb[k], b.bandsDb[k]) > top - kTimbreRangeDb)
            {
                bands += std::abs(std::max(a.bandsDb[k], top - kTimbreRangeDb) -
                                  std::max(b.bandsDb[k], top - kTimbreRangeDb));
                ++counted;
            }
    }
    d.timbreDb = counted > 0 ? bands / counted : 0.0;
    d.pitchSemitones =
        a.bandsDb.empty() || b.bandsDb.empty() ? 0 : spectrumShift(a.bandsDb, b.bandsDb);
    const auto depthsApart = [](const auto& x, const auto& y, double floor)
    {
        double apart = 0.0;
        for (size_t k = 0; k < kMotionBands; ++k)
            apart = std::max(
                apart, std::abs(20.0 * std::log10(std::max(x[k], floor) / std::max(y[k], floor))));
        return apart;
    };
    d.tremoloDb = depthsApart(a.tremolo, b.tremolo, kTremoloFloorDb);
    d.wobbleDb = depthsApart(a.wobble, b.wobble, kWobbleFloor);
    const double fluxLo = std::min(a.flux, b.flux), fluxHi = std::max(a.flux, b.flux);
    d.fluxRatio = fluxLo > 0.0 ? fluxHi / fluxLo : (fluxHi > 0.0 ? 1.0e3 : 1.0);
    return d;
}

void addMeasure(std::string& moved, bool yes, const char* what)
{
    if (yes)
        moved += moved.empty() ? what : std::string(",") + what;
}

// The motion measures alone, as whatMoved reads them.
std::string motionMoved(const Difference& d, const Difference& noise)
{
    std::string moved;
    addMeasure(moved, d.tremoloDb >= kMotionDb + kNoiseMargin * noise.tremoloDb, "tremolo");
    addMeasure(moved, d.wobbleDb >= kMotionDb + kNoiseMargin * noise.wobbleDb, "wobble");
    addMeasure(moved, d.fluxRatio >= kFluxRatio * std::pow(noise.fluxRatio, kNoiseMargin), "flux");
    return moved;
}

// Whether the knob's two ends differ by a measure beyond its tolerance and beyond what two
// takes at the preset's own values differ by (the noise of this preset's takes). The measures
// that tell it, for the report.
std::string whatMoved(const Difference& d, const Difference& noise)
{
    std::string moved;
    const auto add = [&moved](bool yes, const char* what) { addMeasure(moved, yes, what); };
    add(d.levelDb >= kLevelDb + kNoiseMargin * noise.levelDb, "level");
    add(d.brightnessRatio >= kBrightnessRatio * std::pow(noise.brightnessRatio, kNoiseMargin),
        "brightness");
    add(d.courseDb >= kCourseDb + kNoiseMargin * noise.courseDb, "course");
    add(d.stereoDb >= kStereoDb + kNoiseMargin * noise.stereoDb, "stereo");
    add(d.timbreDb >= kTimbreDb + kNoiseMargin * noise.timbreDb, "timbre");
    add(noise.pitchSemitones == 0 && std::abs(d.pitchSemitones) >= kPitchSemitones, "pitch");
    add(d.residualDb >= std::max(kResidualDb, noise.residualDb + kResidualMarginDb), "waveform");
    const auto motion = motionMoved(d, noise);
    add(!motion.empty(), motion.c_str());
    return moved;
}

// Pedal up, all notes off, then quiet (at most kTailSeconds: an echo or a drone that goes on
// longer sounds alike in every take), so that nothing of a take reaches the next.
constexpr double kTailSeconds = 0.75;

void endTake(VstPluginHost& host)
{
    host.queueMidi(0, 0xB0, 64, 0);
    host.queueMidi(0, 0xB0, 123, 0);
    host.render(kBlock);
    for (int i = 0; i < static_cast<int>(kTailSeconds * kRate) / kBlock; ++i)
    {
        const auto& out = host.render(kBlock);
        if (out.size() == 2 &&
            std::max(audio_analysis::peak(out[0]), audio_analysis::peak(out[1])) < kTailFloor)
            return;
    }
}

std::vector<std::vector<float>> appended(std::vector<std::vector<float>> a,
                                         const std::vector<std::vector<float>>& b)
{
    for (size_t c = 0; c < a.size() && c < b.size(); ++c)
        a[c].insert(a[c].end(), b[c].begin(), b[c].end());
    return a;
}

// Engine E model 3 takes some parameters on the message thread (the rest at once), which a
// render far faster than real time may outrun on a busy machine: a knob counts as set once
// the engine reads it back, as it soon would in a host playing in real time. A value the
// engine keeps otherwise (a switch left as it was) is waited for a moment only.
void setKnob(VstPluginHost& host, int index, float value)
{
    host.setParameter(index, value);
    EndToEnd::waitFor([&] { return std::abs(host.getParameter(index) - value) < 1.0e-6f; },
                      std::chrono::milliseconds(200), std::chrono::milliseconds(1));
}

// The chord held and released, measured; then the knob values given are put back and the
// tail is let die away.
Take chordTake(VstPluginHost& host, const std::vector<std::pair<int, float>>& restoreAfter = {},
               double heldSeconds = kHeldSeconds)
{
    for (const int key : factory_level::kChord)
        host.noteOn(key, kVelocity);
    auto out = host.renderSamples(static_cast<int64_t>(heldSeconds * kRate));
    for (const int key : factory_level::kChord)
        host.noteOff(key);
    out = appended(std::move(out),
                   host.renderSamples(static_cast<int64_t>(kReleasedSeconds * kRate)));
    for (const auto& [knob, value] : restoreAfter)
        setKnob(host, knob, value);
    endTake(host);
    return measure(out, static_cast<size_t>(heldSeconds * kRate));
}

// How long the knobs' takes hold the chord: until the preset's own take has come within 3 dB
// of its loudest, and a little more, so that a slow swell's sustain and decay can tell.
double heldSecondsFor(const Take& factory)
{
    double reached = 0.0;
    for (size_t w = 0; w < factory.courseDb.size(); ++w)
        if (factory.courseDb[w] >= factory.loudestDb - 3.0)
        {
            reached = static_cast<double>(w + 1) * kCourseWindowSeconds;
            break;
        }
    return std::clamp(reached + 0.15, kHeldSeconds, kLongestHeldSeconds);
}

// The wheel, down and then full up, on one held key: how much it moves the sound.
struct Wheel
{
    double brightnessRatio = 1.0, levelDb = 0.0, addedSpreadCents = 0.0;
    bool moves() const
    {
        return std::max(brightnessRatio, 1.0 / brightnessRatio) >= kWheelBrightnessRatio ||
               std::abs(levelDb) >= kWheelLevelDb || addedSpreadCents >= kWheelVibratoCents;
    }
};

double pitchSpreadCents(const std::vector<float>& x, size_t from)
{
    const auto window = static_cast<size_t>(0.05 * kRate);
    double lo = 1.0e9, hi = -1.0e9;
    int readings = 0;
    for (size_t at = from; at + window <= x.size(); at += window / 2)
    {
        const double hz =
            audio_analysis::estimatePitchHz(x.data() + at, window, kRate, 40.0, 2500.0);
        if (hz <= 0.0)
            continue;
        const double c = 1200.0 * std::log2(hz);
        lo = std::min(lo, c);
        hi = std::max(hi, c);
        ++readings;
    }
    return readings >= 4 ? hi - lo : 0.0;
}

Wheel wheelTake(VstPluginHost& host)
{
    const auto strike = [&host](int wheel)
    {
        host.queueMidi(0, 0xB0, 1, static_cast<uint8_t>(wheel));
        host.render(kBlock);
        host.noteOn(60, kVelocity);
        auto out = host.renderSamples(static_cast<int64_t>(0.6 * kRate));
        host.noteOff(60);
        host.queueMidi(0, 0xB0, 1, 0);
        endTake(host);
        return out;
    };
    const auto down = strike(0), up = strike(127);
    Wheel w;
    if (down.size() != 2 || up.size() != 2)
        return w;
    const auto from = static_cast<size_t>(0.1 * kRate);
    const auto span = down[0].size() - from;
    const auto bright = [&](const std::vector<float>& x)
    {
        double d = 0.0, e = 0.0;
        for (size_t i = from + 1; i < from + span && i < x.size(); ++i)
        {
            d += (x[i] - x[i - 1]) * (x[i] - x[i - 1]);
            e += x[i] * x[i];
        }
        return e > 0.0 ? std::sqrt(d / e) : 0.0;
    };
    const double b0 = bright(down[0]), b1 = bright(up[0]);
    w.brightnessRatio = b0 > 0.0 && b1 > 0.0 ? b1 / b0 : 1.0;
    w.levelDb = dbfs(audio_analysis::rms(up[0].data() + from, span)) -
                dbfs(audio_analysis::rms(down[0].data() + from, span));
    w.addedSpreadCents = pitchSpreadCents(up[0], from) - pitchSpreadCents(down[0], from);
    return w;
}

// The map the player installs on the preset: its engine's default map, with the entries the
// preset's database record gives.
PerformanceMap defaultMapOf(int engine)
{
    switch (engine)
    {
    case 0:
        return CPluginTraits<0>::defaultMap;
    case 1:
        return CPluginTraits<1>::defaultMap;
    case 2:
        return CPluginTraits<2>::defaultMap;
    case 4:
        return CPluginTraits<4>::defaultMap;
    case 5:
        return CPluginTraits<5>::defaultMap;
    default:
        return CPluginTraits<6>::defaultMap;
    }
}

std::map<juce::String, PerformanceMap> installedMaps(const Library& library)
{
    std::map<juce::String, PerformanceMap> maps;
    const auto root = PlayerDataStream::readFile(PlayerFiles::presetDatabaseFile(library.database));
    if (root == nullptr)
        return maps;
    for (auto* preset : root->getChildWithTagNameIterator("Preset"))
    {
        auto map = defaultMapOf(library.database);
        for (auto* entry : preset->getChildWithTagNameIterator("Parameter"))
        {
            const int knob = entry->getIntAttribute("param1", -1);
            if (knob >= 0 && knob < kKnobs)
                map[static_cast<size_t>(knob)] = entry->getIntAttribute("param2", -1);
        }
        if (auto* id = preset->getChildByName("PresetId"))
            maps[id->getStringAttribute("ids")] = map;
    }
    return maps;
}

// The knobs that move nothing of their own: unmapped, or sharing an engine parameter with
// another knob.
uint32_t unmappedOrShared(const PerformanceMap& map)
{
    uint32_t knobs = 0;
    for (int i = 0; i < kKnobs; ++i)
    {
        if (map[static_cast<size_t>(i)] < 0)
            knobs |= 1u << i;
        for (int j = 0; j < kKnobs; ++j)
            if (j != i && map[static_cast<size_t>(i)] == map[static_cast<size_t>(j)])
                knobs |= 1u << i;
    }
    return knobs;
}

std::string knobList(uint32_t knobs)
{
    std::string list;
    for (int i = 0; i < kKnobs; ++i)
        if ((knobs & (1u << i)) != 0)
            list += (list.empty() ? "" : ",") + std::string(kKnobNames[i]);
    return list.empty() ? "-" : list;
}

constexpr uint32_t knob(int i)
{
    return 1u << i;
}

// What a preset does not yet meet, as measured: the knobs that may stay dead or shared (by
// their names in kKnobNames, separated by blanks), the loudest a knob (or all at 1) may make it
// above its own level (the figure measured and a margin for the spread of free-running phases
// from one run to the next), and whether its wheel may leave it as it is. "ids" names one
// preset, or every preset of the engine when it is "*".
struct Open
{
    const char* ids;
    const char* knobs = "";
    double gainDb = kGainBoundDb;
    bool wheelStill = false;
};

uint32_t knobsNamed(const char* names)
{
    juce::StringArray words;
    words.addTokens(names, " ", "");
    words.removeEmptyStrings();
    uint32_t knobs = 0;
    for (const auto& word : words)
    {
        int found = -1;
        for (int i = 0; i < kKnobs; ++i)
            if (word == kKnobNames[i])
                found = i;
        EXPECT_GE(found, 0) << "no knob named " << word;
        if (found >= 0)
            knobs |= knob(found);
    }
    return knobs;
}

// What openFor gathers for a preset: its own entries and its engine's.
struct Allowed
{
    uint32_t knobs = 0;
    double gainDb = kGainBoundDb;
    bool wheelStill = false;
};

// One row per engine: its library and what it leaves open, with the figures measured.
struct EngineRow
{
    int database;
    std::vector<Open> open;
};

// Measured through "Wavorium.dll" as this test plays it; each row lists what its engine's
// library leaves open. A knob listed here that has come alive can be taken out of its row.
const EngineRow kRows[] = {
    // A (Solvane): the LFO Rate knob tunes the whole sound where a sound's knob lines give it
    // nothing else (the LFO it moved is at no depth in every factory sound); under a chorus
    // the chord's spectrum tells neither that transposition nor the pitch wheel's bend, which
    // moves the cutoff too where that chorus hid it (Analog-Poly-Chorus, Slow-Strings). The
    // release is the decay switch, unheard where an echo or a chorus hides the tail. A slow
    // pad's loudness sustain comes after its attack, later than the chord is held: Slow-Strings'
    // Sustain knob moves its filter contour's sustain since, the brightness its bow settles to.
    // Warm-Pad's takes differed from one to the next by 2.6 dB (its two oscillators at one
    // pitch summed by the phases they met) and every other chord fell on voices 8-15: on eight
    // voices, its saw an octave over the triangle (no partial in common), its knobs tell; its
    // vibrato at 5.7 Hz, not 2, its wheel too. Detuned instead, or a fifth up, or on sixteen
    // voices, one to three knobs read dead; its loudest ends are +11.9 dB. The modulation wheel's
    // smoothed value glides (it steps once a block, some 130 ms to settle), while the depth of
    // oscillator 3's modulation follows the wheel at once: where the wheel opened the filter
    // through a modulation line, the take after its knob's still heard it, as wide a spread
    // as the knob's two ends differ by. Square-Organ's and Fat-Saw-Bass's wheel sweep their
    // filter by oscillator 3 with the vibrato since, and both tell. Under Analog-Poly-Chorus'
    // and Electric-Piano's chorus, what the wheel opens and swells moves less than one take
    // differs from the next (the swell told on Slow-Strings and Brass-Section; a deeper one on
    // Electric-Piano took its loudest ends to +17 dB). Analog-Poly-Chorus' wheel swells its
    // lower saw's mixer level since, not the amplifier: its chord 3.8 dB up, over the 2.9 asked,
    // its loudest ends +10.3 dB (11.6 before), where its second saw and noise at their full
    // levels no longer rise with it; its second saw 9.5 cents sharp (takes 0.8 dB apart, not
    // 1.3) left its LFO Amount and Release dead. The sweep by oscillator 3 in place of
    // their filter's line read dead there too, as on Noise-Wind. Oscillator 3 at 5.7 Hz (with
    // its filter sweep on Electric-Piano), or Analog-Poly-Chorus' wheel raising its emphasis
    // (which cancelled its swell), read dead as well: each voice's oscillator 3 restarts at a
    // phase of its own, and their chords are held 0.22 and 0.25 s. A tremolo from the one
    // LFO, the wheel raising its amount, did not tell in Electric-Piano's short takes and took
    // its loudest ends to +14.6 dB. Noise-Wind's noise reached its sixteen voices a sample apart,
    // so that every other chord (voices 0-7, then 8-15) was 1.4 times brighter than the one
    // before, as far as its wheel moved it; on eight voices its
    // takes differ by 1.05 and its wheel, which also raises the filter's emphasis, tells (one
    // key 4.2 dB down at its end), its loudest ends +11.0 dB (+11.2 before). A darker filter,
    // or a quicker filter decay to its old sustain, where the wheel's line tells alone, put it
    // 3.7 to 4 dB under the library's level, which its volume and noise, both at their tops,
    // cannot make up; its Sustain knob moves its filter contour's sustain, 0.7 of its amount.
    // Electric-Piano's wheel raises its filter's emphasis by 0.9 beside its swell, the tine's
    // nasal bark (3.7 dB down on one key at its end, loudest ends +8.3 dB): its osc 2 level,
    // oscillator widths or contour amount told nothing, 0.8 cancelled the swell, 1 whistled.
    {0, {}},
    // C (HL-70): the envelope knobs and Param2 move layer 1 only, which a second layer as loud
    // covers (Fifth-Lead mixes its fifth into layer 1 since); and takes differ from one to the
    // next by 1 to 4.5 dB (the sub-oscillator tremolo, the detuned layers, the chorus), which
    // hides small moves. A layer 1 attack of 0.7 or more is still rising when the chord, held
    // 0.3 to 0.85 s, is let go, so that its Decay and Sustain knobs move nothing heard: the pads
    // and the strings rise in 50 to 75 ms under their slow layer 2 since, and both knobs tell
    // (Warm-Pad's Chorus with them; Glass-Choir's and Slow-Strings' wheel swells them further,
    // their vibrato alone read dead). Noise-Wind so voiced lost its Param3 and more (its one
    // layer, settled lower, told less). A tremolo held lower on every preset left more knobs
    // dead, not fewer: some read as live only through it. Noise-Wind's free-running
    // sub-oscillator gusts made its takes differ by 24 dB of course; a key-started LFO 2 sweep
    // of its cutoff in their place, its bend on that cutoff and a 50 ms rise settling over
    // 100 ms brought its rate, bend, Decay, Sustain and Release in (its course spread 3.3 dB
    // since). Its echo at 750 ms, the right tap back as the chord was let go, spread its takes'
    // stereo by 10.7 dB; at 250 ms (0.4 dB) its Chorus tells (x1.22 brightness, over 1.12).
    // The pads', the strings' and Deep-Saw-Bass's LFO Amount moves the sub-oscillator's depth
    // on the amplifiers: its vibrato depth was heard (Warm-Pad's end swung a single note by 25
    // semitones), but the chord's takes differ by 4.5 dB of timbre from one to the next, and
    // that end moved its timbre by 9.2 dB, under the 9.8 asked.
    // The pads' and strings' wheel swells both layers (a modulation line to each amplifier),
    // which the chord tells; the sub-oscillator vibrato and filter motion it brought alone
    // did not. Drawbar-Organ's, Clavi-Pluck's and Round-Square-Bass's LFO Rate moves a
    // key-started LFO on the low-pass resonance, the sub-oscillator kept off their filters; on
    // the pads, the other leads and basses such a line (on the cutoff or the resonance) read
    // dead under the beating of the detuned layers or that free-running filter motion, and
    // took other knobs with it (Pluck-Bass's LFO Amount, Deep-Saw-Bass's Cutoff and Resonance,
    // Electric-Keys's Sustain). Electric-Keys's LFO Rate and Fifth-Lead's Cutoff tell by the
    // motion they move. A key-started square from layer LFO 2 on layer 1's cutoff
    // (its own rate at the slowest, the cutoff set so that the held square's offset leaves it
    // where it was) read dead too: at the fastest rate it spends half the time at each end, and
    // the chord's brightness moved by 5 to 20 %, under the 30 % its takes' spread asks.
    // Those lines met filters opened past the top of their range: the after brilliance the
    // engine fills in (0.75) where a pad, string, brass, lead or bass sets none opens them some
    // 4.7 octaves at velocity 100, where neither the Cutoff nor the Resonance knob was heard.
    // String-Ensemble, Slow-Strings, Brass-Section, Bright-Saw-Lead and Fifth-Lead set their own
    // (1 to 2 octaves, their filters at 5.5 to 14.5 kHz), the sub-oscillator off their filters,
    // and both knobs tell; Glass-Choir's soft waves answer them with its filters at 3.1 kHz (at
    // 7 kHz they did not). So voiced, Warm-Pad's Chorus read dead in place of its Resonance,
    // and Dark-Pad and the basses gained none by it alone. A key-started LFO 1
    // on both low-pass cutoffs, 1.5 octaves either way, in range since, still left the LFO Rate
    // dead: its ends moved the chord's brightness by 1 to 18 %. Drawbar-Organ's lower drawbar
    // settles after a percussive start, so that its Decay tells. Brass-Section's LFO Rate moves
    // a key-started LFO 2 on both layers' resonance at 1.75 Hz, within range: its still end
    // takes the chord's brightness 1.79 times, over the 1.4 its takes' spread asks.
    // String-Ensemble's the same swell (1.49 times, over 1.33), and its Chorus tells with it;
    // Slow-Strings' a slower, deeper one (1.65 times, over 1.51; its Chorus 1.52, over 1.51),
    // its layer 1 settled at 0.33, so that its Decay's course still tells (8.5 dB, over 6.3).
    // Dark-Pad, Deep-Saw-Bass and Pluck-Bass take that slow swell with an after brilliance of
    // their own (0.2) and the sub-oscillator off their filters: 1.48, 1.85 and 1.73 times, over
    // 1.19, 1.60 and 1.27 (at the filled-in one, 1.10 at most). Pluck-Bass's LFO Amount on its
    // vibrato read dead so voiced; on the sub-oscillator's tremolo, as the other saws', it tells.
    // Fifth-Lead's filters already in range, its swell a little deeper: 2.06 times, over 1.51.
    // Warm-Pad's after brilliance 0.3 and the swell bring its Resonance and LFO Rate in (1.55
    // times, over 1.42), its chorus deeper (0.55) so that its Chorus still tells (1.44).
    // Deep-Saw-Bass's and Pluck-Bass's wheel opens their filters fully, with some resonance,
    // through the pressure (it starts each note at the wheel's place): 1.74 and 1.44 times,
    // over 1.60 and 1.27; on the cutoff alone at three quarters, 1.44 and 1.18 read dead.
    // Bright-Saw-Lead takes the slow swell, and its wheel swells its second saw in through
    // the pressure: its course moves 14.7 dB, over the 7.6 asked. Glass-Choir's LFO Rate moves
    // a key-started LFO 2 on layer 1's amplifier, a slow breath its level tells,
    // its wheel's swell deeper (0.85) so that the wheel still tells over it.
    {1, {}},
    // B (Brex): the chorus is routed only in the presets that use it, and at no mix in
    // Resonant-Acid, Soft-Square-Lead, Fat-Saw-Bass and Brass-Section, their dry 6 dB up and
    // their VCAs 6 dB down so that the wet at the knob's end stays within the bound; elsewhere
    // it played 6 to 18 dB over the dry sound, or hid the delay (Round-Sub, Glass-Bells);
    // Round-Sub runs it so since, on one tap at 2 ms, and its echo tells (its loudest ends
    // +11.7 dB, 10.9 before). The delay runs at no mix in the basses, Soft-Square-Lead,
    // Screaming-Lead, Brass-Section and Drawbar-Organ, its echo at 80 to 200 ms within the take;
    // after the chorus in Analog-Chorus-Poly, Electric-Piano and Warm-Strings even that echo read
    // dead.
    // Electric-Piano, Drawbar-Organ and Round-Sub take their wheel as vibrato, which
    // Electric-Piano's chord does not tell; its wheel also brings in its tine's bark (FM from
    // its lower oscillator: x1.15 in brightness, its loudest ends +7.0 dB, 6.9 before), and
    // Drawbar-Organ's its sine's upper harmonics (FM from its octave sine: x1.51, +7.9 dB, 6.1
    // before). A square percussion on the organ's VCA 2, or its square's width on the wheel,
    // moved nothing heard. Such an FM edge told on Analog-Chorus-Poly's wheel (x1.51 at 0.68,
    // +8.0 dB) but cords the first preset, which stays plain; a filter envelope decaying to no
    // sustain as its Decay read unheard there, its loudest ends +10.0 dB.
    // Where a sound leaves LFO 1 at no depth or plays one voice, its own knob lines give the LFO
    // Rate and Param4 a parameter it plays (filter envelope, pulse width, a second oscillator's
    // tune or filter, LFO 2, the echo's time); Param4 still reads dead where it stays the
    // voices' detune; Analog-Chorus-Poly's and Warm-Strings' Param2 and Param3 move their
    // chorus's depth, delay and stereo depth, where the pan and a fine tune did not tell under
    // it (its rate neither). Round-Sub's and Sync-Lead's echoes answer within the take (80 to
    // 200 ms, 500 ms before). Dark-Sweep-Pad's free-running sweep, let in after a second so that
    // its takes no longer differ by 6 dB from one phase of it to the next, left its LFO Rate
    // unheard; a key-started looping envelope sweeps it since, and the knob sets its rise.
    // Analog-Chorus-Poly decaying to a sustain of 0.7 under a VCA 3 dB up peaked its chord at
    // 1.41. A chorus at no mix brought every knob at its loudest end to +19.7 to +21.9 dB in
    // Pluck-Bass (its notes peaking at 2.0 after a change where its VCA sat 12 dB down) and to
    // +15 to +25 dB in Glass-Bells (on VCA 2), and Square-Sequence's Cutoff knob's end to
    // +12.3 dB: their Chorus knobs stay open; on Dark-Sweep-Pad and Noise-Wind such a chorus's
    // knob alone made them +13.4 and +13.2 dB louder. Glass-Bells' Chorus knob tunes its upper
    // sine since (its loudest ends +11.0 dB, as before); VCA 2's pan there took them to +12.2.
    // Pluck-Bass plays its chorus since, its dry at 0 dB and a trace of wet at its own value
    // (its loudest ends +9.8 dB, 10.5 before; with no wet +18.5, its dry 6 dB up +13.2 to 15.4).
    // Electric-Piano's Resonance moves its tine's attack, Drawbar-Organ's LFO Rate and Resonance
    // its chorus's depth and delay, Analog-Chorus-Poly's Param4 and LFO Amount its chorus's
    // stereo depth and its second saw's release:
    // filter 2's cutoff over Electric-Piano's tine, over Drawbar-Organ's square (at no width)
    // and the organ's chorus rate read unheard. On Analog-Chorus-Poly filter 2's resonance as
    // its LFO Amount brought every knob at its loudest end to +17.0 dB, and the chorus's number
    // of taps there left its Param2 unheard; its second saw's coarse tune, and a filter blip
    // at the note's start for its Decay, told nothing under its chorus; its second saw's attack
    // and sustain as its LFO Rate neither. A chorus at no mix, its dry 12 dB up, told on
    // Pluck-Bass and Dark-Sweep-Pad but hid the echo after it (Dark-Sweep-Pad's loudest ends
    // +18.5 dB). The wheel opening Analog-Chorus-Poly's and Electric-Piano's filters further
    // (0.9), or Drawbar-Organ's vibrato twice as deep, left their ModWheel knob unheard, and
    // Electric-Piano's echo on its tine alone its Delay.
    // Noise-Wind plays no oscillator: its oscillator knobs (Param1-3) read as live only by a
    // shift the pitch measure finds in its noise's spectrum, Param3 before its filter rang,
    // Param2 since; Param1 now moves its second echo's time, and Param3 its filter's key
    // tracking, which shifts that spectrum from key to key. Its echo sounds once since, and
    // its release and sustain tell; its filter's short opening at the note's start gives its
    // Decay knob what to move (that opening's sustain on the Sustain knob took every knob at
    // its loudest end to +13.3 dB; on its LFO Rate since, its echo sounding once, -5.6 dB),
    // and its LFO Amount that opening's depth. Its LFO is off the filter (it swept at no
    // depth); the opening's attack as LFO Rate read unheard. A chorus there took its loudest
    // ends to +20 to +40 dB, its dry 6 dB up or not. Its Chorus knob crosses its echoes since
    // (stereo). Its filter follows a key follower without tracking, which the pitch wheel
    // bends; while the LFO Amount knob was that opening's bipolar depth, its inverted end
    // (the filter open at full resonance as each note started) took its loudest ends from
    // -5.6 to +14.1 to +17.4 dB. The opening reaches the filter through a mixer channel since,
    // whose gain that knob moves (none to 12 dB deeper): its loudest ends -1.9 dB.
    // The width and the depth of Square-Sequence's LFO square as its LFO Rate read unheard:
    // at no width that square never left one state. At half width and 6.4 Hz since, its LFO
    // Rate tells (its loudest ends +9.5 dB, 7.8 before); at 2.4 Hz its wheel read unheard.
    // Its Chorus knob moves its left echo's time since (its loudest ends +7.8 dB, 9.9 before);
    // a chorus there took them to +17 to +39 dB, or, its dry 6 dB up, left its Delay unheard.
    // Its echo, 6 dB over the held note, covered its release; it repeats only the note's
    // strike since (VCA 2, into the echo alone), and its Release tells (its loudest ends
    // +7.6 dB, 9.5 before; all knobs at 1 +3.8 dB, 2.8 before). Its echo 4.5 dB lower, on the
    // left at 300 ms, told the release too, but took its loudest ends to +15.0 dB.
    // Dark-Sweep-Pad's LFO 1 runs at 0.1 Hz, so that its LFO Amount's drift tells. At its
    // general volume 0.507 the Level knob's end alone took +11.9 dB, and a chorus there +12.2
    // to +25.2: at 0.86 (its VCA as much lower) a one-tap chorus at no mix (15 ms, stereo
    // depth 0.6) tells, its loudest ends +0.9 dB (+11.5 before). Its release told once its echo
    // sat 12 dB under its dry sound (as loud, it covered the release), at 250 and 300 ms so
    // that the Delay knob still tells within its chord; its voices' detune at 0.2 had put
    // voices 8-15 up to 35 cents sharp, and is its Param4 since (the echo's time, so
    // quiet, read dead). Its sweep, from a looping key-started envelope (AUX 2, no deeper
    // than 0.59 for the brightness it keeps), takes its LFO Rate: x1.20 in brightness
    // against the x1.14 its takes' spread asks. Two runs alike.
    // Electric-Piano's echo repeats since (200 and 250 ms, fed back at -3 dB), and its Delay
    // tells (its loudest ends +8.1 dB, 7.0 before; all knobs at 1 -6.4 dB, -19.0 before).
    // Drawbar-Organ's Decay knob sets how long an octave percussion rings since (its loudest
    // ends +8.2 dB, 7.9 before).
    // Glass-Bells' and Dark-Sweep-Pad's releases end within the pause between takes, and
    // Dark-Sweep-Pad's and Square-Sequence's echoes sound once: a chord still ringing, or
    // still echoing, into the next take set its level, and that spread hid Glass-Bells'
    // attack and release, Dark-Sweep-Pad's coarse tune and Square-Sequence's resonance and
    // wheel. Glass-Bells' Resonance and Sustain move its upper sine's filter and sustain (a
    // resonance over sines moved nothing), and its wheel is vibrato. Square-Sequence's
    // echo, as loud as its dry sound, covers its release; with its dry 6 dB over it, the
    // release told, but the echo (its delay knob) fell past the take, and brought 150 ms
    // nearer it covered the release again.
    // Soft-Square-Lead plays a vibrato of its own since, 15 cents at 5.3 Hz, and its LFO Rate
    // tells (its loudest ends +9.5 dB, 7.1 before); at 1.3 Hz even 17 cents read unheard, as
    // did LFO 1 on its pulse width, or that knob on the glide or the amplifier's slope time
    // (a deeper width sweep left its Decay unheard too). Round-Sub's Resonance on that slope
    // time neither.
    // Warm-Strings' takes differed by up to x1.35 in brightness and 6.5 dB in stereo: its
    // chorus's stereo sweep (0.014 Hz) combed each chord's mono sum elsewhere, and voices 8-15
    // played up to 35 cents sharp (detune 0.2). At 1.5 Hz and in tune, x1.10 and 0.7 dB, and
    // its knobs tell: LFO Rate the chorus's depth, Param4 its taps, Delay its second saw's
    // range, Sustain its filter blip's sustain; its loudest ends -1.0 dB (+6.8 before). An
    // echo after the chorus, at 40 to 200 ms, fed back up to -1.4 dB, moved its held chord
    // by 1.4 dB at most.
    // Analog-Chorus-Poly's filters stood near the top (7 kHz); at 360 Hz since, an envelope
    // opening them 20 times on the strike and settling at 2.5 gives its Decay and LFO Rate
    // (that envelope's decay and attack) and the wheel what to move: x1.86, x2.03 and x1.85
    // in brightness against the x1.69 its takes ask (the take after the pitch wheel's, x1.33,
    // sets that spread); its loudest ends +5.7 dB (5.8 before), two runs alike. Its echo at
    // no mix (90 and 120 ms), its wet's end 7 dB under its dry, still moves its level by
    // only 1.3 dB.
    {2, {{"BXF0_0", "Delay"}}},
    // E QX: where the filter envelope's first level or wave oscillator A's pitch went unheard
    // (a sweep short against the chord, the filter wide open on the envelope, a corner the pad
    // barely plays), those presets' knob lines give the knob a parameter the sound answers.
    // Ambient-Halo's takes differed by 3 dB: its four wave oscillators, one wave at one pitch,
    // summed by the phases they met; it plays corner D alone since, its level made up after the
    // filter, and its echoes feed back at 0.3 (0.4 before, which filled the dips its decay and
    // release cut): all its knobs tell. So do Noise-Surf's, whose resonance and sustain moved
    // less than its takes differed (4.5 dB of level, from the same four oscillators: the QX
    // route set takes no noise to its filter), on corner A alone, its general volume at the
    // curve's top. It plays both models' route set since, its noise into the QX filter, low
    // and ringing, over that corner (loudest ends +3.6 dB).
    // The wheel's vibrato and filter went unheard in the chorused or noisy chords of Vox-Lead,
    // Morph-Pad, Wave-Organ and Noise-Surf (a move across Noise-Surf's pad raised its level
    // 2.3 dB): Wave-Organ's and Morph-Pad's wheel moves their pad toward two corners of a
    // darker wave since, Vox-Lead's and Noise-Surf's pans their voices.
    {4, {}},
    // E model 3: the chorus runs at no mix where a sound plays none, so that its knob is heard;
    // the knob lines take the LFO and oscillator knobs a sound leaves unheard to what it plays
    // (oscillator A's width, the general tune, the filter envelope's attack, the delay times).
    // Decay stays unheard under a full sustain where no knob line gives it the filter
    // envelope's decay: a sustain below it cost 2 to 2.5 dB of level, and made up with the
    // general volume, the loudest ends passed their bounds, or a slow decay that kept the level
    // left Sustain unheard; on Soft-Horns the filter's decay held its chord 12.5 dB up. Where a
    // sound held its filter still, a short filter envelope (22 to 27 semitones, back to the
    // cutoff in 10 to 50 ms) gives it that decay: Deep-Sub-Bass, Ambient-Glass-Pad and
    // Drawbar-Organ.
    // On Warm-String-Pad and Noise-Wind its long end at the resonance's top brought the loudest
    // ends to +19.3 dB, on Square-Solo (its filter near the cutoff's top) it read unheard. The
    // filter envelope's depth on oscillator A's pitch tells on Soft-Horns' held envelope (its
    // LFO Amount), not on Punch-Saw-Bass's, Bright-Sync-Lead's nor Dark-Sweep-Pad's.
    // Oscillator A's width, the filter envelope's attack and the general tune brought
    // Electric-Piano's loudest ends past their bound (a narrow pulse through the filter, a
    // slow attack that holds it open); its LFO Rate moves that attack since, within them.
    // Where the resonance's top took a sound's loudest ends past the bound, its Resonance knob
    // moves another parameter the sound plays (kLoudestEndsOpen).
    // Punch-Saw-Bass and Square-Solo no longer beat (their second oscillator a square an octave
    // under the bass's saw, over the lead's square: its partials meet none of the first's) and
    // Resonant-Zap rings short of self-oscillation: their takes, 2 to 18 dB apart before, no
    // longer hide their knobs.
    // Warm-String-Pad's two detuned saws and its chorus make one chord differ from the next by
    // more than oscillator A's level moved it, or its filter envelope's attack (1.6 dB and
    // x1.18 in brightness against 3.0 dB and x1.44 asked); its Param1 takes the pad's balance
    // since, one saw alone at either end (4.7 dB from its own level, its loudest ends +6.6 dB).
    // A sustain below full, to give its Decay knob the amplifier's decay, spread its takes
    // further and left five knobs unheard: its filter opens at the note's start and falls back
    // under its swell, and its Decay and Param2 knobs take that envelope's decay and sustain.
    {5, {}},
    // F (Meridan-6): its takes differ from run to run, so a preset lists what any run found.
    // Where two detuned oscillators beat, one take differs from the next by more than the
    // amplifier's decay after a slow attack, or the vibrato of LFO Amount and the wheel,
    // tell: the strings-and-air. The warm pad, the string ensemble and the brass sound their
    // second oscillator lower, and the wheel's vibrato tells there (the string ensemble's in
    // 45 runs of 46; its wheel moves its filter's LFO since, live in 12 runs of 12); the pads'
    // decay, which begins only once their slow attack is done, does not: their Decay knob
    // moves the filter envelope's since, which opens early and settles within a held chord
    // (the warm pad's, the ensemble's and the strings-and-air's decay read live in 36, 24 and
    // 12 runs), and the soft horns' (in 26, dead in 4 of 36 before). A slow pad's attack is
    // heard only when the chord before has died away within the pause between takes (a
    // release under 2 s).
    // The acid bass's Decay (its filter envelope's) read dead in 1 run of 12 with its filter
    // resting at 0.6, and in none of 30 since it rests at 0.5. The wobble drone's LFO Amount
    // moves the wheel's filter route, which waits for no delay, at its slow rate: with a saw
    // LFO x1.25 to x1.42 brighter, against its takes' own x1.10 to x1.18, and dead in 7 runs of
    // 31; its LFO a square since, which steps the filter a full depth either way: live in 30.
    // The sync lead's Param4 (its filter envelope's amount) read dead in 2 runs of 32 with its
    // filter resting at 0.75, open whatever the sweep; in none of 16 resting at 0.65.
    {6,
     {{"MD6F0_8", "ModWheel"},
      // The knobs move the strings, the upper part: the air's swell, as loud as they at the
      // middle balance, covered their envelope. Leaned to the strings, their envelope tells
      // in most runs, but the release and the sustain each read dead in one run of nine (the
      // sustain in none of 113 since, the attack in one; the release and the LFO Amount in
      // none of 40). Its wheel read dead in 27 runs of 40.
      {"MD6F0_9", "Attack ModWheel"},
      {"MD6F0_10", "ModWheel"}}},
};

Allowed openFor(const EngineRow& row, const juce::String& ids)
{
    Allowed open;
    for (const auto& o : row.open)
        if (juce::String(o.ids) == "*" || ids == o.ids)
        {
            open.knobs |= knobsNamed(o.knobs);
            open.gainDb = std::max(open.gainDb, o.gainDb);
            open.wheelStill = open.wheelStill || o.wheelStill;
        }
    return open;
}

// Every knob at its loudest end: for each, the end whose take alone came out louder. All at 1
// takes the attack to its slowest, which holds the chord back; this take puts each knob where
// it adds the most level (the attack fast, the level, the wets and the resonance up), the
// nearest a player comes to the preset's loudest. Measured against the preset's long take.
// Which end is the louder is read from one take of each, so a change in what the run plays
// before (another take, another preset's voicing) can set some knobs the other way, and a
// preset's figure moves with it: engine B's Pluck-Bass read +17.8 and +30.7 dB at two such sets
// of ends. The presets not yet within the bound, with the figure measured and a margin for the
// spread of free-running phases (3 dB, 6 on engine F), so that none gets louder.
struct LoudestEndsOpen
{
    const char* ids;
    double gainDb;
};

const std::vector<LoudestEndsOpen> kLoudestEndsOpen = {
    // B (Brex): the general volume 6 dB over the program at most, 0.6 dB where a sound plays it
    // at 0.86, none at its top; the resonance, the coarse tune and the chorus and delay wet at
    // their ends do the rest. Fat-Saw-Bass and Soft-Square-Lead play their general volume at
    // its top, their amplifiers as much lower: +20.2 and +13.1 dB before, +14.2 and +7.1 since.
    // Fat-Saw-Bass's filter rang at its lowest cutoff and full resonance, and its figure swung
    // from +8 to +19 dB with changes that moved nothing else; its Resonance knob sets how far
    // its filter envelope raises the resonance since, +9.3. Pluck-Bass's filter at full
    // resonance took it to +13.4 dB: its Resonance knob moves its filter envelope's sustain
    // since (the pluck held open or closing), +10.5. Round-Sub within the bound (+10.9), and
    // Screaming-Lead just (+11.9 in each of 19 runs).
    // E model 3: at every knob's loudest end the filter stands open at full drive, its cutoff at
    // the top, both oscillators at full mixer level. The resonance at its top rings the ladder
    // at its clipper's level, 9 to 11 dB over most sounds, whatever their mixers: where that
    // took a sound past the bound, its Resonance knob moves another parameter it plays (the
    // filter envelope's amount or decay, oscillator B's pitch, oscillator A's width, the general
    // tune, the pad), and every sound came within it (+20.0 dB at most before). The sounds that
    // follow the touch set their level after the filter (the velocity line's amount) and stand
    // at or near the general volume's top, so that the Level knob adds 0 to 1 dB there, not 8.
    // Noise-Wind's open filter was the rest (its Cutoff knob's top and its wheel's sweep +8.2
    // and +5.8 dB alone, its delay's mix at either end +3): its cutoff and resonance raised
    // and its echoes lower in the mix, +10.8 dB (+16.0 before), +11.5 since its pitch wheel
    // bends its filter and its LFO Amount took the keyboard tracking: within the bound, as
    // every sound of the engine (which draws no phase: each run reads the same).
    // F (Meridan-6): its takes differ from run to run, and so do the ends each knob is loudest at:
    // the loudest of the runs and 6 dB more; where that passed the earlier bound, the earlier
    // bound. The multis' Volume stands at its top, so that the Level knob adds nothing but to
    // Noise-Sweep (its 6 dB there: +0.5 dB at most in 12 runs). Saw-Lead read +5.7 to +11.0 dB
    // in 47 runs and as many in 46 since. Bass-and-Lead read +4.3 to +12.8 in 47, oscillator 2's
    // range at its top (two octaves over) the most of it: -0.8 to +2.0 dB in 16 runs since its
    // Param1 moves the mix instead. Arp-Pluck's sustain and release at their top let
    // its notes ring on together: +16.3 to +16.8 dB over 32 voices, +12.0 to +12.5 over the
    // two it plays since, +10.6 to +11.6 in 48 runs with its notes settling higher under its
    // own sustain. Brass-Section read +2.7 to +14.9 dB in ten runs, its oscillators'
    // coarse ranges at their top, until its second oscillator (whose range Param1 moved)
    // sounded under the first: +2.9 to +3.8 dB since. Acid-Bass, Electric-Piano, Clavi-Pluck
    // and Echo-Lead stayed within +7.7 dB in 56 runs, and Noise-Sweep came within the bound
    // once its Param1 and Param2 moved its mix and its filter envelope's polarity instead of
    // the oscillators' ranges.
};

double loudestEndsBoundFor(const juce::String& ids)
{
    double bound = kGainBoundDb;
    for (const auto& o : kLoudestEndsOpen)
        if (ids == o.ids)
            bound = std::max(bound, o.gainDb);
    return bound;
}

class Knobs : public testing::TestWithParam<EngineRow>
{
};

const Library& libraryOf(const EngineRow& row)
{
    for (const auto& library : kLibraries)
        if (library.database == row.database)
            return library;
    return kLibraries[0];
}

std::string rowName(const testing::TestParamInfo<EngineRow>& info)
{
    const auto& library = libraryOf(info.param);
    std::string name;
    for (const char* c = library.engine; *c != 0 && *c != ' ' && *c != '('; ++c)
        name += *c;
    return library.database == 4 ? "E_QX" : library.database == 5 ? "E_3" : name;
}

// One engine's library: per preset, the knobs found dead or shared, the loudest a knob makes
// the chord (and which), all knobs at 1, and the wheel; then the engine's counts.
TEST_P(Knobs, EveryKnobMovesItsOwnAndNoneRunsAway)
{
    ScopedTestEnvironment env;
    ASSERT_TRUE(stageLibrary(env)) << "staged library missing: build wavorium_factory";
    const auto& row = GetParam();
    const auto& library = libraryOf(row);
    const auto entries = readLibrary(library);
    ASSERT_GE(entries.size(), 16u);
    const auto maps = installedMaps(library);

    int allLive = 0, wheels = 0, bounded = 0;
    double worstAlone = -200.0, worstAll = -200.0;
    int loudestEndsBounded = 0;
    double worstLoudestEnds = -200.0;
    std::string worstLoudestEndsIds;
    int stillPairs = 0, stillPairsMoved = 0;
    for (const auto& entry : entries)
    {
        SCOPED_TRACE((entry.ids + " " + entry.name).toStdString());
        const auto mapIt = maps.find(entry.ids);
        ASSERT_NE(mapIt, maps.end());
        auto host = playerOn(entry, {}, kTailFloor);
        ASSERT_NE(host, nullptr);

        std::array<float, kKnobs> own{};
        for (int i = 0; i < kKnobs; ++i)
            own[static_cast<size_t>(i)] = host->getParameter(i);
        std::vector<std::pair<int, float>> ownValues;
        for (int i = 0; i < kKnobs; ++i)
            ownValues.emplace_back(i, own[static_cast<size_t>(i)]);

        // The preset at its own values: held long enough for a slow sound to reach its level
        // (the level a knob is held against), then three short takes whose differences start
        // the noise of this preset's takes.
        const auto factory = chordTake(*host, {}, kFactoryHeldSeconds);
        const double held = heldSecondsFor(factory);
        const auto reference = chordTake(*host, {}, held);
        const auto again = chordTake(*host, {}, held);
        const auto third = chordTake(*host, {}, held);
        ASSERT_TRUE(factory.finite && reference.finite && again.finite && third.finite);
        ASSERT_GT(factory.loudestDb, -60.0) << "the chord is silent";
        std::vector<Difference> sameValue = {compare(reference, again), compare(reference, third),
                                             compare(again, third)};
        std::vector<int> afterKnob(sameValue.size(), -1); // the knob whose ends came before
        auto noise = widest(widest(sameValue[0], sameValue[1]), sameValue[2]);

        const auto open = openFor(row, entry.ids);
        uint32_t dead = unmappedOrShared(mapIt->second);
        double loudest = -200.0;
        int loudestKnob = -1;
        std::array<float, kKnobs> loudestEnd{};
        // Each knob's two ends, then a take beside them at the preset's own values. Those takes
        // join the noise, so that a knob is judged against how far a take may wander by itself
        // over the whole of the preset's run (a slow LFO's phase, a chorus, voices rotating
        // through the slots), not against three draws at its start: with only those, a knob
        // left where it was read as moved on up to a third of some engines' knobs. Each knob is
        // taken once, whatever its row says: taken again where it read dead, a knob got more
        // draws the fewer of its preset's knobs its row listed.
        std::array<Take, kKnobs> lows, highs;
        const auto bothEnds = [&](int i)
        {
            setKnob(*host, i, 0.0f);
            lows[static_cast<size_t>(i)] =
                chordTake(*host, {{i, own[static_cast<size_t>(i)]}}, held);
            setKnob(*host, i, 1.0f);
            highs[static_cast<size_t>(i)] =
                chordTake(*host, {{i, own[static_cast<size_t>(i)]}}, held);
            EXPECT_TRUE(lows[static_cast<size_t>(i)].finite && highs[static_cast<size_t>(i)].finite)
                << kKnobNames[i];
        };
        for (int i = 0; i < kKnobs; ++i)
        {
            bothEnds(i);
            const auto beside = chordTake(*host, {}, held);
            EXPECT_TRUE(beside.finite);
            sameValue.push_back(compare(reference, beside));
            afterKnob.push_back(i);
            noise = widest(noise, sameValue.back());
        }
        // The control: each pair of takes at the preset's own values, judged against the noise
        // of all the others as a knob that moved nothing would be, reads still by the motion
        // measures (the others catch a free-running phase's spread by the noise they read).
        // The takes after the two wheels are left out: they still hear the wheel gliding back.
        for (size_t k = 0; k < sameValue.size(); ++k)
        {
            if (afterKnob[k] == kModWheelKnob || afterKnob[k] == kPitchWheelKnob)
                continue;
            Difference others;
            for (size_t j = 0; j < sameValue.size(); ++j)
                if (j != k)
                    others = widest(others, sameValue[j]);
            const auto moved = motionMoved(sameValue[k], others);
            ++stillPairs;
            stillPairsMoved += moved.empty() ? 0 : 1;
            EXPECT_TRUE(moved.empty())
                << "takes at the preset's own values read " << moved << ": tremolo "
                << sameValue[k].tremoloDb << " dB, wobble " << sameValue[k].wobbleDb
                << " dB, flux x" << sameValue[k].fluxRatio << " against the others' "
                << others.tremoloDb << " dB, " << others.wobbleDb << " dB, x" << others.fluxRatio
                << " (pair " << k << ")";
        }
        // Live when its two ends differ, or either end differs from the preset's own sound (a
        // knob whose ends mirror each other, as a bipolar depth does).
        const auto movedBy = [&](int i)
        {
            const auto& low = lows[static_cast<size_t>(i)];
            const auto& high = highs[static_cast<size_t>(i)];
            auto moved = whatMoved(compare(low, high), noise);
            if (moved.empty())
                moved = whatMoved(compare(low, reference), noise);
            if (moved.empty())
                moved = whatMoved(compare(high, reference), noise);
            return moved;
        };
        std::string moves;
        for (int i = 0; i < kKnobs; ++i)
        {
            const auto moved = movedBy(i);
            if (moved.empty())
                dead |= knob(i);
            moves += " " + std::string(kKnobNames[i]) + "=" + (moved.empty() ? "-" : moved);
            // A knob's gain against the preset's own short take, so that a slow sound's level
            // counts alike in both; the attack, which moves only when that level is reached,
            // against the long take.
            const auto& low = lows[static_cast<size_t>(i)];
            const auto& high = highs[static_cast<size_t>(i)];
            loudestEnd[static_cast<size_t>(i)] = high.loudestDb >= low.loudestDb ? 1.0f : 0.0f;
            const double against = i == kAttackKnob ? factory.loudestDb : reference.loudestDb;
            for (const auto* take : {&low, &high})
                if (take->loudestDb - against > loudest)
                {
                    loudest = take->loudestDb - against;
                    loudestKnob = i;
                }
        }
        for (int i = 0; i < kKnobs; ++i)
            setKnob(*host, i, 1.0f);
        const auto all = chordTake(*host, ownValues, kFactoryHeldSeconds);
        const auto wheel = wheelTake(*host);
        for (int i = 0; i < kKnobs; ++i)
            setKnob(*host, i, loudestEnd[static_cast<size_t>(i)]);
        const auto ends = chordTake(*host, ownValues, kFactoryHeldSeconds);
        const double atEnds = ends.loudestDb - factory.loudestDb;
        const double endsBound = loudestEndsBoundFor(entry.ids);
        loudestEndsBounded += atEnds <= kGainBoundDb ? 1 : 0;
        if (atEnds > worstLoudestEnds)
        {
            worstLoudestEnds = atEnds;
            worstLoudestEndsIds = entry.ids.toStdString();
        }
        std::string endsAt;
        for (int i = 0; i < kKnobs; ++i)
            endsAt += loudestEnd[static_cast<size_t>(i)] > 0.5f ? '1' : '0';
        std::printf("%-9s loudest ends %s: %+5.1f dB (bound %+.1f)\n", entry.ids.toRawUTF8(),
                    endsAt.c_str(), atEnds, endsBound);
        EXPECT_TRUE(ends.finite);
        EXPECT_LE(atEnds, endsBound) << "every knob at its loudest end (" << endsAt << ")";

        const double alone = loudest;
        const double together = all.loudestDb - factory.loudestDb;
        worstAlone = std::max(worstAlone, alone);
        worstAll = std::max(worstAll, together);
        allLive += dead == 0 ? 1 : 0;
        wheels += wheel.moves() ? 1 : 0;
        bounded += std::max(alone, together) <= kGainBoundDb ? 1 : 0;
        std::printf("%-9s %-20s dead %-40s gain %+5.1f dB (%s) all %+5.1f dB  wheel x%.2f "
                    "%+.1f dB %+.1f cents\n",
                    entry.ids.toRawUTF8(), entry.name.toRawUTF8(), knobList(dead).c_str(), alone,
                    loudestKnob >= 0 ? kKnobNames[loudestKnob] : "-", together,
                    wheel.brightnessRatio, wheel.levelDb, wheel.addedSpreadCents);
        std::printf("          held %.2f s, %.1f s rendered; moves:%s\n", held,
                    static_cast<double>(host->framesRendered()) / kRate, moves.c_str());
        std::fflush(stdout);

        EXPECT_EQ(dead & ~open.knobs, 0u)
            << "dead or shared: " << knobList(dead & ~open.knobs) << " (map: " <<
            [&]
        {
            std::string m;
            for (const auto p : mapIt->second)
                m += std::to_string(p) + " ";
            return m;
        }() << ")";
        EXPECT_LE(alone, open.gainDb) << "loudest with " << kKnobNames[std::max(loudestKnob, 0)];
        EXPECT_LE(together, open.gainDb) << "all knobs at 1";
        EXPECT_TRUE(all.finite);
        EXPECT_TRUE(wheel.moves() || open.wheelStill)
            << "the wheel: x" << wheel.brightnessRatio << " brightness, " << wheel.levelDb
            << " dB, " << wheel.addedSpreadCents << " cents";
    }
    std::printf("%s: of %d presets, 17 live knobs of their own %d, the wheel moves %d, within "
                "%+.0f dB %d (worst alone %+.1f dB, all at 1 %+.1f dB)\n",
                library.engine, static_cast<int>(entries.size()), allLive, wheels, kGainBoundDb,
                bounded, worstAlone, worstAll);
    std::printf("%s: every knob at its loudest end within %+.0f dB %d of %d (worst %+.1f dB, "
                "%s)\n",
                library.engine, kGainBoundDb, loudestEndsBounded, static_cast<int>(entries.size()),
                worstLoudestEnds, worstLoudestEndsIds.c_str());
    std::printf("%s: of %d pairs of takes at the presets' own values, %d read moved by their "
                "motion\n",
                library.engine, stillPairs, stillPairsMoved);
}

INSTANTIATE_TEST_SUITE_P(EveryEngine, Knobs, testing::ValuesIn(kRows), rowName);
} // namespace
