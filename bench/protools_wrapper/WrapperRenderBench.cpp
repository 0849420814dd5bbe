// The wrapper's share of a block: 512 buffered MIDI events turned into VST events and the
// effect's render, against the same events and render sent to the effect directly. The
// effect is the scripted test effect, whose own render is a plain fill of its outputs, so
// the difference between the two is the wrapper's cost per block.

#include "platform/Registry.h"
#include "platform/protools/PlugInEntry.h"
#include "platform/protools/host/PTStandInHost.h"
#include "protools_wrapper/CVWrapperProcess.h"
#include "tests/protools_wrapper/fake/FakeEffectScript.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <dlfcn.h>
#include <vector>

namespace
{
constexpr int32_t kBlock = 512;
constexpr int32_t kEvents = 512;

void pointAtFake()
{
    static const juce::File registry = juce::File::createTempFile("velmora-bench-registry.xml");
    setenv("VELMORA_REGISTRY", registry.getFullPathName().toRawUTF8(), 1);
    Registry::writeString(RegistryHive::LocalMachine, "Software\\Velmora\\Wavorium", "installdir",
                          WAVORIUM_FAKE_EFFECT_DIR);
    // The script stays loaded; the effect answers without recording.
    static void* const handle =
        dlopen(WAVORIUM_FAKE_EFFECT_DIR "/Wavorium.dll", RTLD_NOW | RTLD_LOCAL);
    if (handle != nullptr)
        if (auto script = reinterpret_cast<FakeEffectScriptProc>(dlsym(handle, "fakeEffectScript")))
            script()->recordCalls = false;
}

void fillNode(PTStandInHost& host, PTStandInHost::Instance& i)
{
    for (int32_t n = 0; n < kEvents; ++n)
        host.addMidi(i, n, 0x90, static_cast<uint8_t>(n & 0x7F), 100);
}

void BM_WrapperRenderWith512Events(benchmark::State& state)
{
    pointAtFake();
    PTStandInHost host;
    std::string error;
    if (!host.openLinked(&NewWrapperGroup, error) || host.registerTypes() != 0)
    {
        state.SkipWithError("the scripted effect did not load");
        return;
    }
    PTStandInHost::Instance* i = nullptr;
    host.createInstance(&i);
    std::vector<float> l(kBlock), r(kBlock), in0(kBlock), in1(kBlock);
    float* outs[] = {l.data(), r.data()};
    float* ins[] = {in0.data(), in1.data()};
    for (auto _ : state)
    {
        state.PauseTiming();
        fillNode(host, *i);
        state.ResumeTiming();
        i->process->RenderCycle(ins, outs, kBlock);
        benchmark::DoNotOptimize(l.data());
    }
}

void BM_EffectRenderWith512Events(benchmark::State& state)
{
    pointAtFake();
    PTStandInHost host;
    std::string error;
    if (!host.openLinked(&NewWrapperGroup, error) || host.registerTypes() != 0)
    {
        state.SkipWithError("the scripted effect did not load");
        return;
    }
    PTStandInHost::Instance* i = nullptr;
    host.createInstance(&i);
    AEffect* e = dynamic_cast<CVWrapperProcess*>(i->process)->getLinker()->getEffect();
    std::vector<VstMidiEvent> events(kEvents);
    struct Block
    {
        VstInt32 numEvents;
        VstIntPtr reserved;
        VstEvent* events[kEvents];
    } block{kEvents, 0, {}};
    for (int32_t n = 0; n < kEvents; ++n)
    {
        events[static_cast<size_t>(n)].type = kVstMidiType;
        events[static_cast<size_t>(n)].byteSize = 24;
        events[static_cast<size_t>(n)].deltaFrames = n;
        block.events[n] = reinterpret_cast<VstEvent*>(&events[static_cast<size_t>(n)]);
    }
    std::vector<float> l(kBlock), r(kBlock), in0(kBlock), in1(kBlock);
    float* outs[] = {l.data(), r.data()};
    float* ins[] = {in0.data(), in1.data()};
    for (auto _ : state)
    {
        state.PauseTiming();
        fillNode(host, *i); // the same untimed work as the wrapper's case
        state.ResumeTiming();
        e->dispatcher(e, effProcessEvents, 0, 0, &block, 0.0f);
        e->processReplacing(e, ins, outs, kBlock);
        benchmark::DoNotOptimize(l.data());
    }
}
} // namespace

BENCHMARK(BM_EffectRenderWith512Events);
BENCHMARK(BM_WrapperRenderWith512Events);
