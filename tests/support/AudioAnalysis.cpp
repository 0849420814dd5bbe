/*
 * Measures rendered audio for tests: level, validity of the samples, pitch, the strength of one
 * frequency and a hash of the exact bits. The functions keep no state between calls. The pitch
 * estimate and the band level both rest on the radix-2 transform at the end of the file, so each
 * pads its input with zeros to a power of two before calling it.
 */
#include "tests/support/AudioAnalysis.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace audio_analysis
{
// Sums in double so that long signals do not lose small squares; an empty signal gives 0 instead
// of dividing by zero.
double rms(const float* samples, size_t numSamples) noexcept
{
    if (numSamples == 0)
        return 0.0;
    double sum = 0.0;
    for (size_t i = 0; i < numSamples; ++i)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(numSamples));
}

double peak(const float* samples, size_t numSamples) noexcept
{
    double p = 0.0;
    // A NaN sample never raises the peak, because the comparison inside max is false for it;
    // allFinite is the test that finds one.
    for (size_t i = 0; i < numSamples; ++i)
        p = std::max(p, double(std::fabs(samples[i])));
    return p;
}

bool allFinite(const float* samples, size_t numSamples) noexcept
{
    for (size_t i = 0; i < numSamples; ++i)
        if (!std::isfinite(samples[i]))
            return false;
    return true;
}

bool hasDenormals(const float* samples, size_t numSamples) noexcept
{
    for (size_t i = 0; i < numSamples; ++i)
        if (std::fpclassify(samples[i]) == FP_SUBNORMAL)
            return true;
    return false;
}

namespace
{
// The correlation of the signal with itself at every lag up to maxLag, at once: through the
// transform of the signal padded with zeros past its end plus maxLag (so that no lag wraps
// round). The direct sums cost the sound tests more time than the renders they measure.
std::vector<double> lagProducts(const float* samples, size_t numSamples, size_t maxLag)
{
    size_t size = 1;
    // For 1000 samples and a maxLag of 101 the sum is 1102, so size becomes 2048.
    while (size < numSamples + maxLag + 1)
        size <<= 1;
    std::vector<std::complex<double>> spectrum(size);
    for (size_t i = 0; i < numSamples; ++i)
        spectrum[i] = samples[i];
    fft(spectrum);
    for (auto& bin : spectrum)
        bin = std::norm(bin);
    // The power spectrum is real and even: the forward transform is the inverse, times size.
    fft(spectrum);
    std::vector<double> products(maxLag + 1);
    for (size_t lag = 0; lag <= maxLag; ++lag)
        products[lag] = spectrum[lag].real() / static_cast<double>(size);
    return products;
}
} // namespace

double estimatePitchHz(const float* samples, size_t numSamples, double sampleRate, double minHz,
                       double maxHz)
{
    // Too few samples to hold a peak with two neighbours, or practically silent: 0 stands for no
    // pitch.
    if (numSamples < 4 || rms(samples, numSamples) < 1e-9)
        return 0.0;
    // The highest pitch gives the shortest lag. At 44100 Hz, 5000 Hz gives 8.82, floored to 8, and
    // 20 Hz gives 2205. The floor of 2 keeps minLag - 1 a real lag, and half the signal as upper
    // limit leaves at least as many overlapping samples as the lag is long.
    const auto minLag = static_cast<size_t>(std::max(2.0, std::floor(sampleRate / maxHz)));
    const auto maxLag =
        std::min(numSamples / 2, static_cast<size_t>(std::ceil(sampleRate / minHz)));
    if (maxLag <= minLag + 2)
        return 0.0;

    // Each lag is normalised by the energies of the two overlapping stretches.
    std::vector<double> energyBefore(numSamples + 1, 0.0);
    // Running sums of squares: the energy of any stretch is then one subtraction instead of
    // another loop per lag.
    for (size_t i = 0; i < numSamples; ++i)
        energyBefore[i + 1] = energyBefore[i] + double(samples[i]) * samples[i];
    const auto products = lagProducts(samples, numSamples, maxLag + 1);
    std::vector<double> corr(maxLag + 2, 0.0);
    // One lag beyond the search range on both sides, since the peak test and the parabola read
    // both neighbours.
    for (size_t lag = minLag - 1; lag <= maxLag + 1 && lag < numSamples; ++lag)
    {
        // e0 is the energy of the signal without its last lag samples, e1 without its first lag
        // samples. Dividing by both keeps long lags, which sum fewer products, comparable with
        // short ones.
        const double e0 = energyBefore[numSamples - lag];
        const double e1 = energyBefore[numSamples] - energyBefore[lag];
        corr[lag] = (e0 > 0 && e1 > 0) ? products[lag] / std::sqrt(e0 * e1) : 0.0;
    }

    // The first lag whose normalised correlation comes within 90 % of the best one avoids
    // locking onto a multiple of the period.
    double best = 0.0;
    for (size_t lag = minLag; lag <= maxLag; ++lag)
        best = std::max(best, corr[lag]);
    size_t chosen = 0;
    for (size_t lag = minLag; lag <= maxLag; ++lag)
    {
        // The neighbour tests demand a local maximum; the threshold alone would already accept a
        // lag on the slope leading up to the peak.
        if (corr[lag] >= 0.9 * best && corr[lag] >= corr[lag - 1] && corr[lag] >= corr[lag + 1])
        {
            chosen = lag;
            break;
        }
    }
    if (chosen == 0)
        return 0.0;

    // The vertex of the parabola through the three points gives a fraction of a lag. With a =
    // 0.90, b = 1.00 and c = 0.94, denom is -0.16 and offset 0.125, so a chosen lag of 100 becomes
    // 100.125: 440.45 Hz at 44100 Hz instead of 441.
    const double a = corr[chosen - 1], b = corr[chosen], c = corr[chosen + 1];
    const double denom = a - 2.0 * b + c;
    const double offset = denom != 0.0 ? 0.5 * (a - c) / denom : 0.0;
    return sampleRate / (double(chosen) + offset);
}

uint64_t sampleHash(const std::vector<float>& samples, uint64_t seed) noexcept
{
    uint64_t h = seed;
    for (float x : samples)
    {
        uint32_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        // Takes the bytes from the lowest up by shifting, so the hash does not depend on the
        // machine's byte order.
        for (int i = 0; i < 4; ++i)
        {
            h ^= (bits >> (8 * i)) & 0xFFu;
            h *= 1099511628211ull;
        }
    }
    return h;
}

// Positive when hzA is the higher: 440 against 220 gives 1200.
double centsBetween(double hzA, double hzB) noexcept
{
    return 1200.0 * std::log2(hzA / hzB);
}

double amplitudeAt(const std::vector<float>& x, double hz, double sampleRate) noexcept
{
    double re = 0.0, im = 0.0, wsum = 0.0;
    for (size_t n = 0; n < x.size(); ++n)
    {
        const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * n / (x.size() - 1));
        re += w * x[n] * std::cos(2.0 * M_PI * hz * n / sampleRate);
        im += w * x[n] * std::sin(2.0 * M_PI * hz * n / sampleRate);
        wsum += w;
    }
    // A real sine splits its amplitude equally between the positive and negative frequency, hence
    // the factor 2; dividing by the window's sum undoes its attenuation.
    return 2.0 * std::sqrt(re * re + im * im) / wsum;
}

void fft(std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
    // Puts the elements in bit-reversed order, which the in-place passes below need. j counts in
    // reversed binary: for n = 8 it runs 4, 2, 6, 1 and so on. Swapping only when i < j keeps a
    // pair from being swapped back.
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    // Each pass joins pairs of transforms of len / 2 into transforms of len; x steps through the
    // roots of unity.
    for (size_t len = 2; len <= n; len <<= 1)
    {
        const double angle = -2.0 * 3.14159265358979323846 / static_cast<double>(len);
        const std::complex<double> w(std::cos(angle), std::sin(angle));
        for (size_t i = 0; i < n; i += len)
        {
            std::complex<double> x(1.0);
            for (size_t k = 0; k < len / 2; ++k)
            {
                const auto u = a[i + k];
                const auto v = a[i + k + len / 2] * x;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                x *= w;
            }
        }
    }
}
double rmsBelow(const float* samples, size_t numSamples, double cornerHz, double sampleRate)
{
    if (numSamples == 0)
        return 0.0;
    size_t n = 1;
    while (n < numSamples)
        n <<= 1;
    std::vector<std::complex<double>> a(n);
    for (size_t i = 0; i < numSamples; ++i)
        a[i] = samples[i];
    fft(a);
    // Parseval over the bins under the corner, the negative frequencies with the positive.
    double energy = 0.0;
    for (size_t k = 0; k < n; ++k)
    {
        // Bins above n / 2 are negative frequencies, folded back by the min: with n = 1024 at
        // 44100 Hz, bin 1000 counts as bin 24, about 1034 Hz.
        const double hz =
            static_cast<double>(std::min(k, n - k)) * sampleRate / static_cast<double>(n);
        if (hz < cornerHz)
            energy += std::norm(a[k]);
    }
    // Dividing by n undoes the unscaled transform; the mean is over numSamples, so the padding
    // does not lower the level.
    return std::sqrt(energy / static_cast<double>(n) / static_cast<double>(numSamples));
}

} // namespace audio_analysis
