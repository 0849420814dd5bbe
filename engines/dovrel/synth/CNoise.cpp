/*
 * Makes white and pink noise a block at a time from a single random sequence, scaled by a product
 * of route values. render works out the level first, then fills the held outputs, white before
 * pink, both stepping the same seed. Acquiring an output switches the module on; after the last
 * release the next render clears both ports once and later ones return early. init has to come
 * before the acquires and routes, since it drops held blocks, the user count and the lists.
 */
#include "engines/dovrel/synth/CNoise.h"

#include "engines/shared/SynthHelpers.h"

namespace dovrel
{

namespace
{
// The pool is rebuilt at every start without asking who holds blocks: forget ours.
void forgetPort(ModuleOutput& port) noexcept
{
    port.clear();
    port.data = nullptr;
    port.useCount = 0;
    port.used = false;
    port.dirty = false;
}

// An empty list returns l unchanged, while a route without a source makes the product 0. With l =
// 1, a first sample of 0.5 at amount 0.8 and then one of 1.0 at amount 0.5 give 0.4, then 0.2.
float routeProduct(const RouteList<CNoise::kListSlots>& list, float l) noexcept
{
    for (int i = 0; i < list.count; ++i)
    {
        const Route& r = list.routes[i];
        l *= (r.source != nullptr ? r.source->first() : 0.0f) * r.amount;
    }
    return l;
}
} // namespace

void CNoise::init(BlockPool* newPool, const DovrelRate* rate) noexcept
{
    pool = newPool;
    rates = rate != nullptr ? rate : &kDefaultRate;
    forgetPort(whiteOut);
    forgetPort(pinkOut);
    whiteOut.kind = kOutputControl;
    pinkOut.kind = kOutputControl;
    totalUsers = 0;
    active = 0;
    dirty = 0;
    seed = kInitialSeed;
    b0 = b1 = b2 = b3 = b4 = b5 = b6 = 0.0f;
    level = 1.0f;
    levelRoutes.clear();
    if (voiceRoutes != nullptr)
        for (auto& list : voiceRoutes->lists)
            list.clear();
}

ModuleOutput* CNoise::acquireOutput(int port) noexcept
{
    ++totalUsers;
    active = 1;
    dirty = 1;
    if (port == kWhite)
        return whiteOut.acquire(pool);
    if (port == kPink)
    {
        pinkOut.acquire(pool);
        pinkOut.clear();
        return &pinkOut;
    }
    return nullptr;
}

void CNoise::releaseOutput(int port) noexcept
{
    if (port == kWhite)
        whiteOut.release(pool);
    else if (port == kPink)
        pinkOut.release(pool);
    // Held at 0: if a surplus release took the count to -1, two later acquires would bring it only
    // to 1, and the first of their releases would switch off noise that the other still reads.
    totalUsers = totalUsers > 0 ? totalUsers - 1 : 0;
    if (totalUsers == 0)
        active = 0;
}

CNoise::CNoise(VoiceRoutes routes)
    : voiceRoutes(routes == VoiceRoutes::perVoice ? std::make_unique<VoiceLists>() : nullptr)
{
}

// A negative voice picks the module's own list. An index of 32 or more, or a voice index when the
// per-voice lists were not built, gives null, on which addRoute returns 1 and the other callers do
// nothing.
RouteList<CNoise::kListSlots>* CNoise::listFor(int voice) noexcept
{
    if (voice >= kVoiceCount)
        return nullptr;
    if (voice < 0)
        return &levelRoutes;
    return voiceRoutes != nullptr ? &voiceRoutes->lists[voice] : nullptr;
}

int CNoise::addRoute(int id, ModuleOutput* source, int voice) noexcept
{
    auto* list = listFor(voice);
    return list != nullptr ? list->add(id, source) : 1;
}

void CNoise::setRouteAmount(int id, float amount, int voice) noexcept
{
    if (auto* list = listFor(voice))
        list->setAmountFirst(id, amount);
}

void CNoise::removeRoute(int id, int voice) noexcept
{
    if (auto* list = listFor(voice))
        list->remove(id);
}

int CNoise::routeCount(int voice) const noexcept
{
    if (voice >= kVoiceCount)
        return 0;
    if (voice < 0)
        return levelRoutes.count;
    return voiceRoutes != nullptr ? voiceRoutes->lists[voice].count : 0;
}

void CNoise::render(int voice) noexcept
{
    float l = routeProduct(levelRoutes, 1.0f);
    if (voice >= 0 && voice < kVoiceCount && voiceRoutes != nullptr)
        l = routeProduct(voiceRoutes->lists[voice], l);
    level = l;

    if (active == 0)
    {
        if (dirty != 0)
        {
            dirty = 0;
            whiteOut.clear();
            pinkOut.clear();
        }
        return;
    }

    if (whiteOut.used && whiteOut.data != nullptr)
    {
        // White noise keeps its level per hertz at every rate. Pink noise needs nothing: its
        // filter's poles are fixed per sample, so its spectrum stretches with the rate, and a
        // -3 dB per octave slope stretched is the same slope at the same level per octave.
        const float gain = l * shared_synth::whiteNoiseGain(rates->sampleRate);
        float* out = whiteOut.data;
        for (int i = 0; i < kBlockSize; ++i)
        {
            seed = nextSeed(seed, kAddend);
            out[i] = static_cast<float>(seed) * kToUnit * gain;
        }
    }

    if (pinkOut.used && pinkOut.data != nullptr)
    {
        float* out = pinkOut.data;
        for (int i = 0; i < kBlockSize; ++i)
        {
            seed = nextSeed(seed, kAddend);
            const float w = static_cast<float>(seed) * kToUnit;
            b0 = 0.99886f * b0 + 0.0555179f * w;
            b1 = 0.99332f * b1 + 0.0750759f * w;
            b2 = 0.969f * b2 + 0.153852f * w;
            b3 = 0.8665f * b3 + 0.3104856f * w;
            b4 = 0.55f * b4 + 0.5329522f * w;
            b5 = -0.7616f * b5 - 0.016898f * w;
            // b6 still holds 0.115926 times the previous sample's w here; updating it before the
            // sum would lose that one-sample delay.
            const float pink = b0 + b1 + b2 + b3 + b4 + b5 + b6 + 0.5362f * w;
            b6 = 0.115926f * w;
            out[i] = pink * 0.25f * l;
        }
        // b6 is left out because it is rewritten from w at each sample and feeds nothing back.
        b0 = flushTiny(b0);
        b1 = flushTiny(b1);
        b2 = flushTiny(b2);
        b3 = flushTiny(b3);
        b4 = flushTiny(b4);
        b5 = flushTiny(b5);
    }
}
} // namespace dovrel
