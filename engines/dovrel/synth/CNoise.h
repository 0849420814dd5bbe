#pragma once

// White and pink noise of Dovrel, from one 32-bit linear congruential generator. The level is
// the product of the level routes (first sample x amount each), so that an envelope and a
// velocity can both scale it. Pink noise is Paul Kellet's refined filter (six one-pole
// sections and a one-sample term) on the same white sequence.
//
// Driving it (audio thread unless noted):
//   set-up:   init(pool, rate) at the start of processing (seed 10000000).
//   routing:  acquireOutput(kWhite / kPink) / releaseOutput; addRoute(id, port, voice) and
//             removeRoute(id, voice) with voice -1 for the module's own level list, 0..31 for
//             that voice's (pool noise, built with per-voice routes).
//   render:   render(voice) once per block (-1 for a voice's own noise; the last triggered
//             voice for the pool's noise).

#include "engines/dovrel/synth/DovrelModule.h"

#include <cstdint>
#include <memory>

namespace dovrel
{

class CNoise
{
public:
    enum Port
    {
        kWhite = 2,
        kPink = 3
    };

    static constexpr int kListSlots = 4;
    static constexpr int kVoiceCount = 32;
    static constexpr int32_t kInitialSeed = 10000000;

    // Whether the module takes level routes per voice (0..31). Only the pool's noise is fed
    // per voice; a voice's own noise leaves the lists out.
    enum class VoiceRoutes
    {
        none,
        perVoice
    };

    explicit CNoise(VoiceRoutes routes = VoiceRoutes::perVoice);

    // rate: the engine's rate record, which the white noise's gain follows.
    void init(BlockPool* pool, const DovrelRate* rate = &kDefaultRate) noexcept;

    ModuleOutput* acquireOutput(int port) noexcept; // null for other port numbers
    void releaseOutput(int port) noexcept;

    // 1 when the list is full (a fourth route is not kept) or the voice index is unknown.
    int addRoute(int id, ModuleOutput* source, int voice = -1) noexcept;
    // The first route with the id gets the amount.
    void setRouteAmount(int id, float amount, int voice = -1) noexcept;
    // Every route with the id leaves the list (the pool's routing takes its routes down).
    void removeRoute(int id, int voice = -1) noexcept;
    int routeCount(int voice = -1) const noexcept;

    void render(int voice) noexcept;

    float getLevel() const noexcept { return level; }
    int32_t getSeed() const noexcept { return seed; }
    bool isActive() const noexcept { return active != 0; }
    const ModuleOutput& getOutput(int port) const noexcept
    {
        return port == kPink ? pinkOut : whiteOut;
    }

    // One step of the generator; the wave oscillator's noise wave uses another addend.
    static int32_t nextSeed(int32_t s, uint32_t addend) noexcept
    {
        return static_cast<int32_t>(static_cast<uint32_t>(s) * 196314165u + addend);
    }
    static constexpr uint32_t kAddend = 907633515u;
    static constexpr float kToUnit = 4.656613e-10f; // 2^-31

private:
    BlockPool* pool = nullptr;
    const DovrelRate* rates = &kDefaultRate;
    ModuleOutput whiteOut;
    ModuleOutput pinkOut;
    int totalUsers = 0;
    int active = 0;
    int dirty = 0;
    int32_t seed = kInitialSeed;
    float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f, b3 = 0.0f, b4 = 0.0f, b5 = 0.0f, b6 = 0.0f;
    float level = 1.0f;
    RouteList<kListSlots> levelRoutes;
    struct VoiceLists
    {
        RouteList<kListSlots> lists[kVoiceCount];
    };
    // Null without per-voice routes.
    std::unique_ptr<VoiceLists> voiceRoutes;

    RouteList<kListSlots>* listFor(int voice) noexcept;
};
} // namespace dovrel
