/*
 * Carries a module through its life by switching on its kind: set-up, block processing, port
 * lookup, reset and parameter changes go to the routines for that kind. initModule has to come
 * first, because processing, port lookup and reset read the kind from the state it fills in. An
 * effect slot is a wrapper: wrapModule takes an inner state from a pool, and processing and port
 * lookup follow the inner pointer to reach it. Parameters are written to the record, which the
 * state points to, so a gate notices a new level while processing a later block.
 */
#include "engines/meridan/synth/ModuleRuntime.h"

#include "engines/meridan/synth/LfoModules.h"
#include "engines/meridan/synth/NoiseModule.h"
#include "engines/meridan/synth/Phaser.h"
#include "engines/meridan/synth/StepSequencer.h"
#include "engines/meridan/synth/StereoEffects.h"
#include "engines/meridan/synth/Trelix.h"
#include "engines/meridan/synth/VoiceEffects.h"
#include "engines/meridan/synth/VoiceModules.h"

#include <algorithm>
#include <cstddef>

namespace meridan
{
namespace
{
constexpr int kGateLevelParameter = 5;
constexpr int kUnitSelector = 7;
constexpr int kUnitFraction = 4;
// Limits the walk through nested slots, so a slot that led back to itself could not loop for ever.
// A module inside four slots is still reached; a fifth slot ends the walk.
constexpr int kMaxWrapDepth = 4;

// The kinds that have their own processing (the others run as stand-ins).
bool isBuiltVoiceKind(int kind) noexcept
{
    switch (kind)
    {
    case Kind::keySource:
    case Kind::oscillator:
    case Kind::filter:
    case Kind::envelope:
    case Kind::amplifier:
    case Kind::oscMixer:
        return true;
    default:
        return false;
    }
}

void initGate(ModuleState& s, ModuleRecord* record, KernelContext* context) noexcept
{
    s.context = context;
    s.record = record;
    // Starting from the record's present level means the first block sees no change and raises no
    // edge, even if the level is already 1.
    s.lastLevel = record != nullptr ? record->level : 0.0f;
    s.gateState = 0;
    s.ports[0].word = 0;
    s.ports[0].gateState = 0;
    s.header = headerWordOfKind(Kind::gate);
}

void processGate(ModuleState& s) noexcept
{
    // An edge lasts one block: 1 becomes 2 and 3 becomes 0 without looking at the level. A level
    // stepping from 0 to 1 gives 1, 2, 2; if it drops back during the second block, lastLevel
    // still holds 1 and the third block gives 3.
    if (s.gateState == 1)
        s.gateState = 2;
    else if (s.gateState == 3)
        s.gateState = 0;
    else
    {
        const float level = s.record != nullptr ? s.record->level : 0.0f;
        // Any change makes an edge, not only a crossing of 0.5: going from 0.6 to 0.8 gives a new
        // rising edge, and 0.2 to 0.1 a falling one.
        if (level != s.lastLevel)
        {
            s.lastLevel = level;
            s.gateState = level > 0.5f ? 1 : 3;
        }
    }
    s.ports[0].gateState = s.gateState;
}

void initStandIn(ModuleState& s, int kind, ModuleRecord* record, KernelContext* context) noexcept
{
    s.context = context;
    s.record = record;
    s.header = headerWordOfKind(kind);
    const int n = standInPortCount(kind);
    for (int i = 0; i < ModuleState::kMaxPorts; ++i)
    {
        if (i < n)
            initSignalPort(s.ports[static_cast<size_t>(i)],
                           context != nullptr ? context->buffers : nullptr);
        else
        {
            // The same mark that resetModule tests before it frees a port.
            s.ports[static_cast<size_t>(i)].word = PortBits::freedWord;
            s.ports[static_cast<size_t>(i)].value = 0.0f;
        }
    }
}

void processStandIn(ModuleState& s) noexcept
{
    const int n = standInPortCount(s.kind());
    for (int i = 0; i < n; ++i)
        clearBuffer(s.ports[static_cast<size_t>(i)]);
}

// The stereo pass-through: each connected input is copied unchanged; an output whose input
// has no connection keeps its previous samples.
void processNoEffect(ModuleState& s, const ModulePort* const* sources, const int* counts) noexcept
{
    // Index of the current input's first source. Sources run in port order, so with counts 3 and 1
    // the second input starts at source 3.
    int next = 0;
    for (int input = 0; input < 2; ++input)
    {
        const int c = counts[input];
        // Only the first source of an input is copied, without summing the others. A null source
        // entry leaves the output as it was.
        if (c > 0 && sources != nullptr && sources[next] != nullptr)
        {
            const float* from = portSamples(*sources[next]);
            float* to = portSamples(s.ports[static_cast<size_t>(input)]);
            if (to != nullptr)
            {
                // A source that is present but has no samples gives silence.
                if (from != nullptr)
                    std::copy(from, from + kBlockLength, to);
                else
                    std::fill(to, to + kBlockLength, 0.0f);
            }
        }
        // A negative count is taken as 0, so the index cannot move backwards.
        next += c > 0 ? c : 0;
    }
}

void releaseStandIn(ModuleState& s) noexcept
{
    const int n = standInPortCount(s.kind());
    for (int i = 0; i < n; ++i)
        freeBuffer(s.ports[static_cast<size_t>(i)]);
}
} // namespace

// Decides how many ports initStandIn sets up, processStandIn clears and releaseStandIn frees. The
// three must get the same answer for a kind, or a port would be left uncleared or unfreed.
int standInPortCount(int kind) noexcept
{
    switch (kind)
    {
    case Kind::gate:
    case Kind::voiceAssign:
    case Kind::connectionList:
    case Kind::arpeggiator:
    case Kind::partSink:
    case Kind::effectSlot:
        return 0;
    case Kind::outputMixer:
        return 8; // sends 0-5 to the effect slots, the output pair 6 and 7
    case Kind::partBuses:
        return 8;
    case Kind::amplifier:
        return 2;
    default:
        return 2;
    }
}

void initModule(ModuleState& state, int kind, ModuleRecord* record, int tag,
                KernelContext* context) noexcept
{
    switch (kind)
    {
    case Kind::gate:
        initGate(state, record, context);
        break;
    case Kind::effectSlot:
        state.context = context;
        state.record = record;
        state.header = headerWordOfKind(kind);
        // Overwrites inner without releasing it, so a slot that still holds a module has to go
        // through resetModule first. innerPool needs no value yet: it is read only while inner is
        // set.
        state.inner = nullptr;
        state.slotPortWord = -1;
        break;
    case Kind::phaser:
        CPhaser::init(state, record, context);
        break;
    case Kind::trelix:
        CTrelix::init(state, record, context);
        break;
    case Kind::lfo:
    case Kind::lfoDelay:
    case Kind::noise:
        state.context = context;
        state.record = record;
        state.header = headerWordOfKind(kind);
        if (kind == Kind::lfo)
            initLfo(state);
        else if (kind == Kind::lfoDelay)
            initLfoDelay(state);
        else
            initNoise(state);
        break;
    case Kind::voiceAssign:
    case Kind::connectionList:
    case Kind::arpeggiator:
    case Kind::partSink:
        // Returning here also passes over the tag write at the end, so the header keeps whatever
        // it held.
        return; // no module state: untouched
    case Kind::sequencer:
        state.context = context;
        state.record = record;
        state.header = headerWordOfKind(kind);
        initSequencer(state);
        break;
    default:
        if (isBuiltVoiceKind(kind))
        {
            state.context = context;
            state.record = record;
            // The tag goes in before initVoiceModule runs, so it can already be read there; the
            // last line of the function sets the same bits again.
            state.header = headerWordOfKind(kind) | ((static_cast<uint32_t>(tag) & 0x3Fu) << 11);
            initVoiceModule(state, kind);
        }
        else if (isStereoEffectKind(kind))
        {
            state.context = context;
            state.record = record;
            state.header = headerWordOfKind(kind);
            initStereoEffect(state, kind);
        }
        else if (isVoiceEffectKind(kind))
        {
            state.context = context;
            state.record = record;
            state.header = headerWordOfKind(kind) | ((static_cast<uint32_t>(tag) & 0x3Fu) << 11);
            initVoiceEffect(state, kind);
        }
        else
            initStandIn(state, kind, record, context);
        break;
    }
    // Puts the low six bits of tag into header bits 11 to 16 whatever the kind's own set-up left
    // there; a tag of 65 is stored as 1.
    state.header = (state.header & ~(0x3Fu << 11)) | ((static_cast<uint32_t>(tag) & 0x3Fu) << 11);
}

void processModule(ModuleState& state, const ConnectionEntry* connections,
                   const ModulePort* const* sources, const int* portCounts) noexcept
{
    ModuleState* s = &state;
    for (int depth = 0; s->kind() == Kind::effectSlot; ++depth)
    {
        // An empty slot, or one nested too deeply, does nothing for this block.
        if (s->inner == nullptr || depth >= kMaxWrapDepth)
            return;
        s = s->inner;
    }
    switch (s->kind())
    {
    case Kind::gate:
        processGate(*s);
        break;
    case Kind::noEffect:
        if (portCounts != nullptr)
            processNoEffect(*s, sources, portCounts);
        break;
    case Kind::partMixer:
    case Kind::outputMixer:
        // Without counts the outputs keep their previous samples instead of being cleared.
        if (portCounts == nullptr)
            return;
        processStandIn(*s);
        break;
    case Kind::phaser:
        CPhaser::process(*s, connections, sources, portCounts);
        break;
    case Kind::trelix:
        CTrelix::process(*s, connections, sources, portCounts);
        break;
    case Kind::lfo:
        processLfo(*s, connections, sources, portCounts);
        break;
    case Kind::lfoDelay:
        processLfoDelay(*s, connections, sources, portCounts);
        break;
    case Kind::noise:
        processNoise(*s);
        break;
    case Kind::partBuses:
    case Kind::partSink:
    case Kind::voiceAssign:
    case Kind::connectionList:
    case Kind::arpeggiator:
        break;
    case Kind::sequencer:
        processSequencer(*s, connections, sources, portCounts);
        break;
    default:
        if (isBuiltVoiceKind(s->kind()))
            processVoiceModule(*s, connections, sources, portCounts);
        else if (isStereoEffectKind(s->kind()))
            processStereoEffect(*s, connections, sources, portCounts);
        else if (isVoiceEffectKind(s->kind()))
            processVoiceEffect(*s, connections, sources, portCounts);
        else
            processStandIn(*s);
        break;
    }
    (void)connections;
    (void)sources;
}

void processModuleGroup(ModuleState* const* states, const ConnectionEntry* const* connections,
                        const ModulePort* const* const* sources, int count,
                        const int* portCounts) noexcept
{
    // The same walk and limit as in processModule. A null result sends the whole group to the
    // single calls below, where that state is skipped and the others still run.
    const auto innermost = [](ModuleState* s) -> ModuleState*
    {
        for (int depth = 0; s->kind() == Kind::effectSlot; ++depth)
        {
            if (s->inner == nullptr || depth >= kMaxWrapDepth)
                return nullptr;
            s = s->inner;
        }
        return s;
    };
    ModuleState* inner[kMaxVoiceGroup];
    // A single state has nothing to share, and more than kMaxVoiceGroup would overrun inner. Once
    // same is false some entries of inner may be unset, so the tests below check same before
    // reading them.
    bool same = count >= 2 && count <= kMaxVoiceGroup;
    for (int j = 0; same && j < count; ++j)
    {
        inner[j] = innermost(states[j]);
        same = inner[j] != nullptr && inner[j]->kind() == inner[0]->kind();
    }
    if (same && (inner[0]->kind() == Kind::filter || inner[0]->kind() == Kind::oscillator))
    {
        processVoiceModuleGroup(inner, connections, sources, count, portCounts);
        return;
    }
    if (same && inner[0]->kind() == Kind::distortion)
    {
        processVoiceEffectGroup(inner, connections, sources, count, portCounts);
        return;
    }
    // Mixed kinds, such as two filters and an oscillator, end up here. The outer states are
    // passed, since processModule unwraps them itself.
    for (int j = 0; j < count; ++j)
        processModule(*states[j], connections[j], sources[j], portCounts);
}

ModulePort* modulePort(ModuleState& state, int index) noexcept
{
    // A caller holding a slot gets the port of the module inside it. That pointer lies in the
    // pooled inner state, so it must be fetched again after wrapModule or releaseWrapped.
    ModuleState* s = &state;
    for (int depth = 0; s->kind() == Kind::effectSlot; ++depth)
    {
        if (s->inner == nullptr || depth >= kMaxWrapDepth)
            return nullptr;
        s = s->inner;
    }
    if (s->kind() == Kind::partSink)
        return nullptr;
    // Tested before the index range, so a gate answers with port 0 for any index, even a negative
    // one.
    if (s->kind() == Kind::gate)
        return &s->ports[0];
    // The bound is the size of the array, not the kind's own port count, so an index past the
    // ports in use still gives a pointer.
    if (index < 0 || index >= ModuleState::kMaxPorts)
        return nullptr;
    return &s->ports[static_cast<size_t>(index)];
}

void releaseWrapped(ModuleState& slot, const ModulePoolSet* pools) noexcept
{
    if (slot.inner != nullptr)
    {
        // Reset comes before release: it gives up what the inner module holds, including modules
        // nested further in, and after release the pool may hand the state out again.
        resetModule(*slot.inner, pools);
        if (pools != nullptr)
            if (ModulePoolBase* pool = pools->pool(slot.innerPool))
                pool->release(slot.inner);
    }
    slot.slotPortWord = -1;
    // Clearing the pointer makes a second call harmless: nothing is reset or released twice.
    slot.inner = nullptr;
}

bool wrapModule(ModuleState& slot, int innerKind, ModuleRecord* innerRecord,
                const ModulePoolSet* pools) noexcept
{
    // Releasing first lets a full pool serve a replacement from the same pool, since the slot just
    // given back is the next one allocated. It also means the old module is gone even if this call
    // fails.
    releaseWrapped(slot, pools);
    slot.innerPool = kindPool(innerKind);
    ModulePoolBase* pool = pools != nullptr ? pools->pool(slot.innerPool) : nullptr;
    ModuleState* inner = pool != nullptr ? pool->allocate() : nullptr;
    // Fails without a pool set, for a kind with no pool, or when the pool is used up; the slot is
    // then left empty.
    if (inner == nullptr)
        return false;
    // The inner module takes over the slot's context, so the slot itself must have been
    // initialised before.
    initModule(*inner, innerKind, innerRecord, 1, slot.context);
    slot.inner = inner;
    slot.slotPortWord = 0;
    return true;
}

void resetModule(ModuleState& state, const ModulePoolSet* pools) noexcept
{
    switch (state.kind())
    {
    case Kind::gate:
        // Goes straight to off without a falling edge. lastLevel stays, so a level that has
        // changed meanwhile still gives an edge on the next block.
        state.gateState = 0;
        state.ports[0].gateState = 0;
        break;
    case Kind::effectSlot:
        releaseWrapped(state, pools);
        break;
    case Kind::keySource:
    case Kind::envelope:
        // Wipes the kind along with the tag, so initModule has to run before the state is used
        // again.
        state.header = 0;
        break;
    case Kind::oscillator:
    case Kind::filter:
    case Kind::amplifier:
    case Kind::oscMixer:
        for (auto& port : state.ports)
            if (isSignalPort(port) && port.word != PortBits::freedWord)
                freeBuffer(port);
        break;
    case Kind::phaser:
        CPhaser::reset(state);
        break;
    case Kind::noise:
        resetNoise(state);
        break;
    case Kind::stereoDelay:
    case Kind::reverb:
    case Kind::stereoPhaser:
        resetStereoEffect(state);
        break;
    case Kind::ringModulator:
    case Kind::chorusFlanger:
    case Kind::distortion:
    case Kind::paramEq:
        resetVoiceEffect(state);
        break;
    case Kind::lfo:
    case Kind::sequencer:
    case Kind::trelix:
    case Kind::lfoDelay:
    case Kind::partSink:
        // Listed to keep these kinds out of the default branch, which would free two ports of an
        // lfo, for example.
        break;
    default:
        releaseStandIn(state);
        break;
    }
}

void loadParameters(ModuleRecord& record, const int16_t* values, int count) noexcept
{
    // A block carries the record from word 4 on (words 0-3 are its header).
    if (record.header.kind == Kind::sequencer && record.sequencer != nullptr)
        loadSequencerParameters(*record.sequencer, values, std::max(count, 0));
    // Keeps kFirstValueWord + i inside the record; a negative count loads nothing. The sequencer
    // has already been given the uncut count above.
    count = std::clamp(count, 0, ModuleRecord::kMaxValues - kFirstValueWord);
    record.valueCount = count;
    for (int i = 0; i < count; ++i)
        record.values[static_cast<size_t>(kFirstValueWord + i)] = values[i];
    if (record.header.kind == Kind::gate)
        record.level = 0.0f;
    // Runs last, when the values and valueCount are already in the record.
    loadStereoEffectParameters(record);
}

void setModuleParameter(ModuleRecord& record, int parameter, int16_t value, float& display,
                        int& unit) noexcept
{
    // What the caller gets when the parameter is not accepted, such as a gate parameter other than
    // 5 or an index outside the record.
    display = 0.0f;
    unit = kUnitSelector;
    if (record.header.kind == Kind::gate)
    {
        if (parameter != kGateLevelParameter)
            return;
        record.level = static_cast<float>(value) / kQ14One;
        display = record.level;
        unit = kUnitFraction;
        return;
    }
    // A true result ends the call here, so nothing below stores the value or changes the display.
    if (setStereoEffectParameter(record, parameter, value, display, unit))
        return;
    // A parameter index is the word index within the record.
    const int word = parameter;
    if (record.header.kind == Kind::sequencer && record.sequencer != nullptr)
    {
        // An index outside the record skips only this store; setSequencerParameter is still called
        // with it.
        if (word >= 0 && word < ModuleRecord::kMaxValues)
            record.values[static_cast<size_t>(word)] = value;
        setSequencerParameter(*record.sequencer, parameter, value, display, unit);
        return;
    }
    if (word >= 0 && word < ModuleRecord::kMaxValues)
    {
        record.values[static_cast<size_t>(word)] = value;
        // The plain fraction is set before the kind's own routines run, so it stands wherever they
        // leave display and unit alone.
        display = static_cast<float>(value) / kQ14One;
        unit = kUnitFraction;
        if (record.header.kind == Kind::phaser)
            CPhaser::describeParameter(record, parameter, display, unit);
        else if (record.header.kind == Kind::trelix)
            CTrelix::describeParameter(record, parameter, display, unit);
        voiceEffectDisplay(record, parameter, display, unit);
    }
}
} // namespace meridan
