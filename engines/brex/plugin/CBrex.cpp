// CBrex, engine B's plug-in instance, is written in six files. This one holds construction
// and teardown, the shared bank tree, the VST 2 face (dispatcher, resume, sample rate and
// block size, programs, names and labels) and controller assignment. The others:
//   CBrexParameters.cpp  setParameter, getParameter and the sound path's update;
//   CBrexModulation.cpp  the modulation, effect and sequencer groups of that update;
//   CBrexAudio.cpp       the render, MIDI events, the host's time and program changes;
//   CBrexPresets.cpp     preset texts and selection, the default preset, parameter names;
//   CBrexTexts.cpp       display texts.

#include "engines/brex/plugin/CBrex.h"
#include "engine_framework/ParameterValue.h"
#include "engine_framework/TextCopy.h"
#include "engines/brex/plugin/BrexConversions.h"

#include "engine_framework/BankTree.h"
#include "engines/brex/synth/units/BrexBlepTable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace brex
{
namespace
{
bool isCordParameter(int32_t p)
{
    return BrexParameterTable::isCord(p);
}

bool hasMapLine(int32_t p)
{
    return BrexParameterTable::isHostParameter(p) && BrexParameterTable::info(p).key != nullptr;
}

// 391 host-visible parameters; cords are skipped with their source name; unknown words are
// dropped; a key without a number gives its place to the next word.
const ControllerMap::Layout& controllerLayout()
{
    static const ControllerMap::Layout layout{
        BrexParameterTable::kHostParameterCount, -1, hasMapLine, isCordParameter, false, true};
    return layout;
}

float swapped(const uint8_t* bytes) noexcept
{
    const uint8_t reversed[4] = {bytes[3], bytes[2], bytes[1], bytes[0]};
    float value;
    std::memcpy(&value, reversed, sizeof value);
    return value;
}

void swapFloat(void* at) noexcept
{
    auto* bytes = static_cast<uint8_t*>(at);
    std::swap(bytes[0], bytes[3]);
    std::swap(bytes[1], bytes[2]);
}

} // namespace

CBrex::CBrex(audioMasterCallback hostCallback, std::unique_ptr<BrexCoreLink> coreLink)
    // Engine B's smoothing: 1 - e^(-1000/44100) far off, 1 - e^(-166.667/44100) close by.
    : EnginePlugin(hostCallback, {kVstParameterCount, BrexParameterTable::kFilterBankReset + 1,
                                  controllerLayout(), 1000.0, 166.667})
    , SharedStore(this)
    , core(coreLink != nullptr ? std::move(coreLink) : std::make_unique<BrexCore>())
{
    if (hostCallback != nullptr)
        announceToHost();

    // The core rebuilds its patch from the record's channel count, then takes the rate.
    record.channels = 2;
    core->prepare(record);
    record.rate = ownSampleRate;
    send(BrexCommand::sampleRate);
    start();

    program.midiChannel = 0.0f;
    loadControllerMap();
    // With or without a controller map the instance starts on a known program: the first
    // preset when the store has one, else the default preset pushed into the core.
    presetPosition.bank = presetPosition.subBank = presetPosition.preset = 0;
    refreshCounts();
    endConstruction(loadCurrentPreset() == 0, [this] { loadDefaultPreset(); });
}

CBrex::~CBrex()
{
    shutDown([this] { saveControllerMap(); }, [this] { core->release(); });
}

void CBrex::start()
{
    started = true;
    events.reset();
    ramps.reset();
    transportRunning = false;
    lastBeat = -1;
    tempo = kDefaultTempo;
    renderInterrupted.store(false);
    channelFilter = -1;
}

void CBrex::setSampleRate(float rate)
{
    AudioEffectX::setSampleRate(rate);
    const float newRate = rate < 1.0f ? 1.0f : rate;
    // The step table of a rate class first met here is made now, off the audio thread and
    // before renders are held off, so that the core's change only points at it.
    BrexBlepTable::prepare(BrexBlepTable::classOf(newRate));
    const ExclusiveSection section(guard);
    ownSampleRate = newRate;
    inverseSampleRate = 1.0f / ownSampleRate;
    record.rate = ownSampleRate;
    send(BrexCommand::sampleRate);
    // The render in progress when the change came is followed by a silencing one.
    renderInterrupted.store(true);
}

void CBrex::holdMasterCeiling() noexcept
{
    // The general volume's curve tops at +12 dB, and the library balances its sounds with it
    // from 0 dB up: the Level knob at its end, with the chorus or delay wet and the resonance
    // at theirs, made a sound 20 dB and more louder than voiced. It now rises at most 6 dB
    // above the loaded program's own, half the loudness bound, the other half left to the
    // other knobs' ends. The program plays at its own volume, which the ceiling never cuts;
    // a program stored silent still lets the volume reach -12 dB.
    constexpr float kHeadroomDb = 6.0f;
    constexpr float kLowestCeilingDb = -12.0f;
    masterCeilingDb.store(
        std::max(kLowestCeilingDb, BrexConversions::masterGainDb(f(816)) + kHeadroomDb),
        std::memory_order_relaxed);
}

float CBrex::masterDb(float x) const noexcept
{
    return std::min(BrexConversions::masterGainDb(x),
                    masterCeilingDb.load(std::memory_order_relaxed));
}

void CBrex::setProgram(VstInt32 number)
{
    AudioEffectX::setProgram(number);
    holdMasterCeiling();
    for (int32_t i = 0; i < BrexParameterTable::kIndexCount; ++i)
        setParameter(i, getParameter(i));
}

void CBrex::getParameterLabel(VstInt32, char* label)
{
    if (label != nullptr)
        std::memcpy(label, " %", 3);
}

VstInt32 CBrex::setChunk(void* data, VstInt32 byteSize, bool)
{
    if (data == nullptr || byteSize < 4)
        return 1;
    const auto* bytes = static_cast<const uint8_t*>(data);
    float marker;
    std::memcpy(&marker, bytes, sizeof marker);
    bool reversed = false;
    if (marker != BrexProgram::kMarker)
    {
        if (swapped(bytes) != BrexProgram::kMarker)
            return 1;
        reversed = true;
    }
    const ExclusiveSection section(guard);
    const auto size = static_cast<size_t>(byteSize < kChunkSize ? byteSize : kChunkSize);
    std::memcpy(&program, bytes, size);
    if (reversed)
    {
        // A chunk saved on a big-endian host: its floats come byte-reversed.
        const auto floats =
            std::min(size / sizeof(float), static_cast<size_t>(BrexProgram::kFloatCount));
        for (size_t i = 0; i < floats; ++i)
            swapFloat(&program.values[i]);
        if (size >= kChunkSize)
            swapFloat(&program.midiChannel);
    }
    // A host's chunk may hold any float: every one finite and within the codes' range, the
    // decimal values within 0 to 1, as the parameter entry takes them.
    for (auto& v : program.values)
        if (!ParameterValue::toCodeRange(v))
            v = 0.0f;
    for (int32_t p = 0; p < BrexParameterTable::kIndexCount; ++p)
        if (BrexParameterTable::isNormalised(p) && BrexParameterTable::programFloatOf(p) >= 0)
            ParameterValue::toUnitRange(program.values[BrexParameterTable::programFloatOf(p)]);
    // The texts may come without their terminators.
    program.path[sizeof program.path - 1] = 0;
    program.name[sizeof program.name - 1] = 0;
    splitProgramPath();
    presetPosition.rememberNames();
    setProgram(0);
    // Truncated first, so 16.5 is channel 16; the bounds before the cast keep a huge or
    // non-finite float from being converted at all.
    const float channel = program.midiChannel;
    const int32_t c = std::isfinite(channel) && channel > -1.0f && channel < 17.0f
                          ? static_cast<int32_t>(channel)
                          : 0;
    channelFilter = c;
    program.midiChannel = static_cast<float>(c);
    return 0;
}

int32_t CBrex::loadControllerMap()
{
    return controllerMap.readFromStore(&paths, BrexParameterTable{});
}

int32_t CBrex::saveControllerMap()
{
    return controllerMap.writeToStore(&paths, BrexParameterTable{});
}

} // namespace brex
