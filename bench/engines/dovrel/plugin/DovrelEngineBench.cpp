// Engine E through its engine object, as the player drives it: 44-sample calls at 44.1 kHz,
// a sustained chord of 1, 8 or 32 voices, chorus and delay on, in both models. The same load
// is then rendered through the player filter (its engine E proxies), so the difference is the
// player's own cost. The engine alone also plays at 22.05 kHz, where its filters run at twice
// the rate: a second there should cost no more than one at 44.1 kHz.
//
// Each iteration renders one second of audio (1002 calls of 44 samples, 44088 samples);
// "cpu_per_audio_second" is the real-time factor: CPU seconds per second of sound (0.01 means
// 1 % of one core). "rms" checks that the chord really sounds.

#include "bench/engines/dovrel/plugin/DovrelBenchStores.h"
#include "engine_framework/IVelmoraPlugin.h"
#include "engines/dovrel/plugin/dovrelLib.h"
#include "player/Tonedeck.h"
#include "tests/player/engines/TestEngines.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

namespace dovrel
{

namespace
{
constexpr double kSampleRate = 44100.0;
constexpr int kCall = 44;
constexpr int kCallsPerSecond = 1002;
constexpr double kAudioSecondsPerIteration =
    static_cast<double>(kCall) * kCallsPerSecond / kSampleRate;

// Engine parameters, raw values as the engine's parameter entry takes them.
constexpr int kChorusSwitch = 130;
constexpr int kDelaySwitch = 135;
constexpr int kSynthMode = 156;
constexpr int kPlayMode = 191;
constexpr int kVoiceCount = 192;
constexpr float kPolyRotate = 1.0f; // play-mode choice 1
constexpr int kFactoryBank = 0;
constexpr int kPadsSubBank = 2;

// The player's ids of the two engine E models.
constexpr int32_t kPlayerId3 = 5;
constexpr int32_t kPlayerIdQX = 4;

enum class Model
{
    dov3,
    qx
};

// Index in the engine's voice-count ladder (1..8, 16, 32).
float voiceCountValue(int voices)
{
    return voices <= 8 ? static_cast<float>(voices - 1) : (voices <= 16 ? 8.0f : 9.0f);
}

// A pad of the model's factory library (bank 0, sub-bank "Pads", first preset) gives a
// sustained chord; the model, voices and effects are then set over it.
void configure(IVelmoraPlugin& engine, Model model, int voices)
{
    engine.selectPreset(kFactoryBank, kPadsSubBank, 0);
    engine.setParameter(kSynthMode, model == Model::dov3 ? 0.0f : 1.0f);
    engine.setParameter(kPlayMode, kPolyRotate);
    engine.setParameter(kVoiceCount, voiceCountValue(voices));
    engine.setParameter(kChorusSwitch, 1.0f);
    engine.setParameter(kDelaySwitch, 1.0f);
}

int chordNote(int v)
{
    return 36 + (v * 7) % 60;
}

VstIntPtr quietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

double meanSquare(const std::vector<float>& left, const std::vector<float>& right)
{
    double sum = 0.0;
    for (size_t i = 0; i < left.size(); ++i)
        sum += static_cast<double>(left[i]) * left[i] + static_cast<double>(right[i]) * right[i];
    return sum / static_cast<double>(2 * left.size());
}

void report(benchmark::State& state, double rms, double audioSeconds = kAudioSecondsPerIteration)
{
    state.counters["cpu_per_audio_second"] = benchmark::Counter(
        audioSeconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["rms"] = rms;
    if (!(rms > 1.0e-5) || !std::isfinite(rms))
        state.SkipWithError("the chord is silent or not finite");
}

// --- Engine object alone ------------------------------------------------------------------

void engineAlone(benchmark::State& state, Model model, double rate = kSampleRate)
{
    // One second's calls at the rate (1002 at 44.1 kHz).
    const int calls = static_cast<int>(rate * kCallsPerSecond / kSampleRate);
    dovrelBenchStores();
    const int voices = static_cast<int>(state.range(0));
    std::unique_ptr<IVelmoraPlugin> engine(createDovrelLib(
        model == Model::dov3 ? DovrelModel::model3 : DovrelModel::modelQX, &quietHost));
    if (engine == nullptr)
    {
        state.SkipWithError("engine E could not be built");
        return;
    }
    engine->setSampleRate(static_cast<float>(rate));
    engine->dispatcher(effSetBlockSize, 0, kCall, nullptr, 0.0f);
    engine->dispatcher(effMainsChanged, 0, 1, nullptr, 0.0f);
    configure(*engine, model, voices);

    std::vector<VstMidiEvent> notes(static_cast<size_t>(voices));
    for (int v = 0; v < voices; ++v)
    {
        VstMidiEvent& e = notes[static_cast<size_t>(v)];
        e.type = kVstMidiType;
        e.byteSize = sizeof(VstMidiEvent);
        e.midiData[0] = static_cast<char>(0x90);
        e.midiData[1] = static_cast<char>(chordNote(v));
        e.midiData[2] = static_cast<char>(100);
        VstEvents list{};
        list.numEvents = 1;
        list.events[0] = reinterpret_cast<VstEvent*>(&e);
        engine->dispatcher(effProcessEvents, 0, 0, &list, 0.0f);
    }

    std::vector<float> left(kCall), right(kCall);
    float* outputs[] = {left.data(), right.data()};
    auto second = [&]
    {
        for (int c = 0; c < calls; ++c)
            engine->processReplacing(nullptr, outputs, kCall);
    };
    second(); // attack over, chord sustained
    for (auto _ : state)
    {
        second();
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    report(state, std::sqrt(meanSquare(left, right)), kCall * calls / rate);
}

// --- Player filter around the engine ------------------------------------------------------

struct PlayerRig
{
    PlayerRig()
    {
        dovrelBenchStores();
        juce::MessageManager::getInstance();
        std::fflush(stdout);
        player = std::make_unique<Tonedeck>();
        player->prepareToPlay(kSampleRate, kCall);
    }

    void process(juce::AudioSampleBuffer& out, juce::MidiBuffer& midi)
    {
        const juce::ScopedLock lock(player->getCallbackLock());
        player->processBlock(noInput, out, false, midi);
    }

    std::unique_ptr<Tonedeck> player;
    const juce::AudioSampleBuffer noInput;
};

PlayerRig& playerRig()
{
    static PlayerRig rig;
    return rig;
}

void throughPlayer(benchmark::State& state, Model model)
{
    const int voices = static_cast<int>(state.range(0));
    auto& rig = playerRig();
    const int32_t id = model == Model::dov3 ? kPlayerId3 : kPlayerIdQX;
    auto* proxy = rig.player->getProxy(id);
    if (proxy == nullptr || proxy->getEngine() == nullptr)
    {
        state.SkipWithError("the player did not load engine E");
        return;
    }
    juce::AudioSampleBuffer out(2, kCall);
    juce::MidiBuffer none;
    rig.player->switchToEngine(id);
    for (int b = 0; b < 4; ++b) // fade-out and fade-in blocks of the switch
        rig.process(out, none);
    if (rig.player->getCurrentProxy() != proxy)
    {
        state.SkipWithError("the player did not switch to engine E");
        return;
    }

    {
        const juce::ScopedLock lock(rig.player->getCallbackLock());
        configure(*proxy->getEngine(), model, voices);
    }
    juce::MidiBuffer chord;
    for (int v = 0; v < voices; ++v)
        chord.addEvent(juce::MidiMessage::noteOn(1, chordNote(v), static_cast<juce::uint8>(100)),
                       0);
    rig.process(out, chord);

    std::vector<float> left(kCall), right(kCall);
    auto second = [&]
    {
        for (int c = 0; c < kCallsPerSecond; ++c)
            rig.process(out, none);
    };
    second();
    for (auto _ : state)
    {
        second();
        benchmark::DoNotOptimize(out.getReadPointer(0));
        benchmark::ClobberMemory();
    }
    for (int i = 0; i < kCall; ++i)
    {
        left[static_cast<size_t>(i)] = out.getSample(0, i);
        right[static_cast<size_t>(i)] = out.getSample(1, i);
    }
    report(state, std::sqrt(meanSquare(left, right)));

    // The next run starts from silence.
    juce::MidiBuffer release;
    for (int v = 0; v < voices; ++v)
        release.addEvent(juce::MidiMessage::noteOff(1, chordNote(v)), 0);
    rig.process(out, release);
    for (int b = 0; b < kCallsPerSecond * 6; ++b) // release and delay tails
        rig.process(out, none);
}

void BM_DovrelEngine3(benchmark::State& state)
{
    engineAlone(state, Model::dov3);
}
void BM_DovrelEngineQX(benchmark::State& state)
{
    engineAlone(state, Model::qx);
}
void BM_DovrelEngine3At22k(benchmark::State& state)
{
    engineAlone(state, Model::dov3, 22050.0);
}
void BM_DovrelEngineQXAt22k(benchmark::State& state)
{
    engineAlone(state, Model::qx, 22050.0);
}
void BM_PlayerDovrel3(benchmark::State& state)
{
    throughPlayer(state, Model::dov3);
}
void BM_PlayerDovrelQX(benchmark::State& state)
{
    throughPlayer(state, Model::qx);
}
} // namespace

BENCHMARK(BM_DovrelEngine3)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DovrelEngineQX)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DovrelEngine3At22k)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DovrelEngineQXAt22k)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayerDovrel3)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayerDovrelQX)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);
} // namespace dovrel
