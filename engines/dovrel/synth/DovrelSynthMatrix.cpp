// Modulation matrix of the Dovrel engine: eleven lines, each a fixed source, a mask over 24
// fixed destinations and an amount. Route set 1 (QX) uses lines 0..7 and destinations 0..14,
// route set 2 (both models) all of them, route set 0 none. Masks and amounts are remembered
// per voice, so a model change can take the routes down and bring them back.
//
// Matrix routes carry the key source + 112, apart from every other route of the same source.
// Runs where routes may change: the audio thread at a block boundary, or no render running.

#include "engines/dovrel/synth/DovrelSignalIds.h"
#include "engines/dovrel/synth/DovrelSynth.h"

namespace dovrel
{

namespace
{
constexpr int kMatrixKeyOffset = 112;
constexpr int kFirstGlobalDestination = 118;
constexpr int kLastGlobalDestination = 123;

constexpr int kLineSource[DovrelRouteState::kMatrixLines] = {96, 97,  105, 104, 100, 70,
                                                             71, 106, 95,  63,  62};

constexpr int kDestination[DovrelRouteState::kMatrixDestinations] = {
    29, 31, 33, 35, 116, 117, 41, 87, 120, 119, 122, 121,
    96, 89, 98, 0,  4,   3,   7,  1,  5,   123, 38,  92};

constexpr float kBaseScale[DovrelRouteState::kMatrixDestinations] = {
    7, 7, 7, 7, 1, 1, 48, 1, 1, 1, 1, 1, 1, 1, 1, 12, 12, 1, 1, 1, 1, 1, 48, 1};

// The four-point envelope lines reach the oscillator pitches with 24 semitones.
float scaleOf(int line, int bit) noexcept
{
    const bool envelopeLine = line == 5 || line == 6;
    if (envelopeLine && (bit <= 3 || bit == 15 || bit == 16))
        return 24.0f;
    return kBaseScale[bit];
}
} // namespace

void DovrelSynth::matrixConnect(int v, int d, int s) noexcept
{
    if (d >= kFirstGlobalDestination)
    {
        pool.connectGlobal(v, s, d);
        return;
    }
    DovrelVoice& voice = pool.voice(v);
    ModuleOutput* slot = voice.acquireOutput(s);
    if (slot != nullptr)
        voice.connect(s + kMatrixKeyOffset, d, slot);
}

void DovrelSynth::matrixDisconnect(int v, int d, int s) noexcept
{
    if (d < 0 || s < 0)
        return;
    if (d >= kFirstGlobalDestination)
    {
        pool.disconnectGlobal(v, s, d);
        return;
    }
    DovrelVoice& voice = pool.voice(v);
    voice.disconnect(d, s + kMatrixKeyOffset);
    voice.releaseOutput(s);
}

void DovrelSynth::matrixSetAmount(int v, int d, int s, float amount) noexcept
{
    if (d < kFirstGlobalDestination)
        pool.voice(v).setRouteAmount(s + kMatrixKeyOffset, amount, d);
    else if (d > kFirstGlobalDestination && d <= kLastGlobalDestination)
        pool.setGlobalAmount(v, s, amount, d);
}

void DovrelSynth::setMatrixLine(int line, int mask, float amount, int v, bool store) noexcept
{
    if (v < 0 || v >= kDovrelVoices || line < 0 || line >= DovrelRouteState::kMatrixLines)
        return;
    DovrelRouteState& rs = routeState;
    if (store)
    {
        rs.matrixMask[v][line] = mask;
        rs.matrixAmount[v][line] = amount;
    }
    int destinations = 0;
    int lines = 0;
    if (rs.model[v] == 1)
    {
        destinations = 15;
        lines = 8;
    }
    else if (rs.model[v] == 2)
    {
        destinations = DovrelRouteState::kMatrixDestinations;
        lines = DovrelRouteState::kMatrixLines;
    }
    if (line >= lines)
        return;

    const int s = kLineSource[line];
    int* connected = rs.matrixConnected[v][line];
    for (int bit = 0; bit < destinations; ++bit)
    {
        const int d = kDestination[bit];
        if ((mask & (1 << bit)) != 0)
        {
            if (connected[bit] < 0)
            {
                connected[bit] = s;
                matrixConnect(v, d, s);
            }
            matrixSetAmount(v, d, s, amount * scaleOf(line, bit));
        }
        else if (connected[bit] >= 0)
        {
            matrixDisconnect(v, d, connected[bit]);
            connected[bit] = -1;
        }
    }
}

void DovrelSynth::reapplyMatrix(int v) noexcept
{
    for (int line = 0; line < DovrelRouteState::kMatrixLines; ++line)
        setMatrixLine(line, routeState.matrixMask[v][line], routeState.matrixAmount[v][line], v,
                      false);
}

void DovrelSynth::clearMatrix(int v) noexcept
{
    if (v == -1)
    {
        for (int u = 0; u < kDovrelVoices; ++u)
            clearMatrix(u);
        return;
    }
    if (v < 0 || v >= kDovrelVoices)
        return;
    for (int line = 0; line < DovrelRouteState::kMatrixLines; ++line)
        for (int bit = 0; bit < DovrelRouteState::kMatrixDestinations; ++bit)
        {
            int& c = routeState.matrixConnected[v][line][bit];
            if (c >= 0)
                matrixDisconnect(v, kDestination[bit], c);
            c = -1;
        }
}
} // namespace dovrel
