#pragma once

// Route bookkeeping of the Dovrel engine and the hand-over of route changes to the render.
//
// DovrelRouteState remembers, per voice, what the model switch, the routing switches and the
// modulation matrix connected, so that each can take its routes down again, and the switch
// values that a model change re-applies. It is touched only where routes are changed: on the
// audio thread at a block boundary, or while no render runs.
//
// DovrelRouteRequests is the hand-over: the parameter thread stores the latest value of each
// route-changing setting and marks it pending (release); the render takes the pending marks
// (acquire) at the start of its next 32-sample block and applies them there, so a route list
// never changes while a block reads it and the audio thread never waits. Values are kept, not
// queued: several changes between two blocks cost one application of the latest values, and
// nothing can overflow. A value written after its mark was taken marks it again, so the next
// block applies it.

#include "engines/dovrel/synth/DovrelModule.h"
#include "engines/dovrel/synth/DovrelVoiceManager.h"

#include <atomic>
#include <cstdint>

namespace dovrel
{

struct DovrelRouteState
{
    static constexpr int kVoices = kDovrelVoices;
    static constexpr int kMatrixLines = 11;
    static constexpr int kMatrixDestinations = 24;
    static constexpr int kNoCorner = 6; // pad corner code that leaves the corner silent

    // Model (route set) of each voice: -1 before the first switch, 0 model 3, 1 QX, 2 both.
    int model[kVoices] = {};

    // Routes of the model 3 mixer into filter 0's audio input (oscillator A, B, noise).
    int mixerSource[kVoices][3] = {};
    // Pad mixer inputs 111..114: the source routed into each, or -1.
    int padSource[kVoices][4] = {};
    // Routes of the routing switches into the two filters' audio inputs (-1 when absent).
    int padToDov3[kVoices] = {};   // 111 -> 37
    int padToQx[kVoices] = {};     // 111 -> 40
    int noiseToDov3[kVoices] = {}; // 98 -> 37
    int noiseToQx[kVoices] = {};   // 98 -> 40
    int qxToDov3[kVoices] = {};    // 60 -> 37
    // Amplifier feeds of route set 2 (59 -> 90, 60 -> 94).
    int ampFeed[kVoices][2] = {};
    // Filter outputs into the amplifiers made by the model 3 and QX builds.
    int filterOut[kVoices][2] = {};

    // Wheel routes: LFO to pitch A, pitch B, width A, width B, cutoff; then noise to the same.
    int wheelFlag[kVoices][10] = {};
    // Poly routes: envelope to pitch A, width A, cutoff; oscillator B to the same three.
    int polyFlag[kVoices][6] = {};
    float wheelMix[kVoices] = {};
    float wheelAmount[kVoices] = {};
    float polyEnvelope[kVoices] = {};
    float polyOscB[kVoices] = {};

    float mixerAmount[kVoices][3] = {}; // oscillator A, oscillator B, noise (60, 61, 62)
    float filterEnvAmount[kVoices] = {};
    float qxEnvAmount[kVoices] = {};

    // Switch states as applied.
    int oscASync[kVoices] = {};
    int oscBKeyboard[kVoices] = {};
    int filterKeyboard[kVoices] = {}; // the 100 -> 38 route exists

    // Remembered routing values (re-applied by the model switch).
    int padCode[kVoices][4] = {};
    int padToQxSwitch[kVoices] = {};
    int padToDov3Switch[kVoices] = {};
    int noiseToQxSwitch[kVoices] = {};   // parameter 163
    int noiseToDov3Switch[kVoices] = {}; // parameter 164
    int qxToDov3Switch[kVoices] = {};

    // Modulation matrix.
    int matrixMask[kVoices][kMatrixLines] = {};
    float matrixAmount[kVoices][kMatrixLines] = {};
    int matrixConnected[kVoices][kMatrixLines][kMatrixDestinations] = {};

    DovrelRouteState() noexcept { clear(); }

    // Construction state: no model, nothing routed, switches off, matrix empty.
    void clear() noexcept
    {
        for (int v = 0; v < kVoices; ++v)
        {
            model[v] = -1;
            clearVoice(v);
            for (float& a : mixerAmount[v])
                a = 0.0f;
            filterEnvAmount[v] = 192.0f;
            qxEnvAmount[v] = 0.0f;
            for (int& c : padCode[v])
                c = kNoCorner;
            padToQxSwitch[v] = padToDov3Switch[v] = 0;
            noiseToQxSwitch[v] = noiseToDov3Switch[v] = 0;
            qxToDov3Switch[v] = 0;
            for (int l = 0; l < kMatrixLines; ++l)
            {
                matrixMask[v][l] = 0;
                matrixAmount[v][l] = 1.0f;
                for (int& c : matrixConnected[v][l])
                    c = -1;
            }
        }
    }

    // The route records of one voice (the default wiring's step for the route state).
    void clearVoice(int v) noexcept
    {
        for (int& s : mixerSource[v])
            s = -1;
        for (int& s : padSource[v])
            s = -1;
        padToDov3[v] = padToQx[v] = noiseToDov3[v] = noiseToQx[v] = qxToDov3[v] = -1;
        ampFeed[v][0] = ampFeed[v][1] = 0;
        filterOut[v][0] = filterOut[v][1] = 0;
        for (int& f : wheelFlag[v])
            f = 0;
        for (int& f : polyFlag[v])
            f = 0;
        wheelMix[v] = wheelAmount[v] = 0.0f;
        polyEnvelope[v] = polyOscB[v] = 0.0f;
        oscASync[v] = 0;
        // The default wiring's key tracking of oscillator B is the switch's route.
        oscBKeyboard[v] = 1;
        filterKeyboard[v] = 0;
    }
};

struct DovrelRouteRequests
{
    // Pending marks.
    enum Item : uint32_t
    {
        kModel = 1u << 0,
        kMixer = 1u << 1,
        kBendRange = 1u << 2,
        kWheelRoutes = 1u << 3,
        kWheelAmount = 1u << 4,
        kPolyMod = 1u << 5,
        kFilterEnvAmount = 1u << 6,
        kFilterKeyboard = 1u << 7,
        kOscASync = 1u << 8,
        kOscBKeyboard = 1u << 9,
        kQxToDov3 = 1u << 10,
        kPadRouting = 1u << 11,
        kNoiseRouting = 1u << 12,
        kMatrixFirst = 1u << 16 // 11 bits, one per matrix line
    };

    std::atomic<uint32_t> pending{0};

    std::atomic<int> model[kDovrelVoices];
    std::atomic<float> mixer[kDovrelVoices][3];
    std::atomic<float> bendRange{7.0f};
    std::atomic<int> wheelSwitch[5];
    std::atomic<float> wheelMix{0.0f};
    std::atomic<float> wheelAmount{0.0f};
    std::atomic<float> polyEnvelope{0.0f};
    std::atomic<float> polyOscB{0.0f};
    std::atomic<int> polySwitch[3]; // pitch, pulse width, filter
    std::atomic<int> filterEnvAmount{192};
    std::atomic<float> filterKeyboard{0.0f};
    std::atomic<int> oscASync{0};
    std::atomic<int> oscBKeyboard{1};
    std::atomic<int> qxToDov3{0};
    std::atomic<int> padCode[4];
    std::atomic<int> padToDov3{0};
    std::atomic<int> padToQx{0};
    std::atomic<int> noiseToQx{0};
    std::atomic<int> noiseToDov3{0};
    std::atomic<int> matrixMask[DovrelRouteState::kMatrixLines];
    std::atomic<float> matrixAmount[DovrelRouteState::kMatrixLines];

    DovrelRouteRequests() noexcept
    {
        for (auto& m : model)
            m.store(-1, std::memory_order_relaxed);
        for (auto& voice : mixer)
            for (auto& a : voice)
                a.store(0.0f, std::memory_order_relaxed);
        for (auto& s : wheelSwitch)
            s.store(0, std::memory_order_relaxed);
        for (auto& s : polySwitch)
            s.store(0, std::memory_order_relaxed);
        for (auto& c : padCode)
            c.store(DovrelRouteState::kNoCorner, std::memory_order_relaxed);
        for (auto& m : matrixMask)
            m.store(0, std::memory_order_relaxed);
        for (auto& a : matrixAmount)
            a.store(1.0f, std::memory_order_relaxed);
    }

    void mark(uint32_t items) noexcept { pending.fetch_or(items, std::memory_order_release); }
    uint32_t take() noexcept { return pending.exchange(0, std::memory_order_acquire); }
    bool hasPending() const noexcept { return pending.load(std::memory_order_acquire) != 0; }
};
} // namespace dovrel
