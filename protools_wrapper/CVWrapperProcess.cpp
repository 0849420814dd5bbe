/*
 * Makes a VST 2 effect behave as a Pro Tools process. Control changes become effect parameters,
 * settings chunks carry the effect's own state, and each audio block hands over the buffered MIDI
 * before it renders. View, idle, mouse and key calls go to the effect's editor. The constructor
 * creates the effect and its controls; Initialize must follow before RenderAudio, since it fills
 * the event table and makes the MIDI node. The bypass flag is shared between control updates and
 * rendering, and extraValues between highlighting and opening the editor.
 */
#include "protools_wrapper/CVWrapperProcess.h"

#include "platform/protools/EffectGroup.h"
#include "platform/protools/HostServices.h"
#include "protools_wrapper/EditorHostWindow.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace
{
constexpr int32_t kSettingsChunkArgument = -152;
constexpr int32_t kStereoLayoutValue = 2;
constexpr int32_t kOtherLayoutValue = 128;
constexpr int32_t kLastKeptControl =
    CVWrapperProcess::kFirstParameterControl + CVWrapperProcess::kNumExtraValues - 1; // 18
constexpr int32_t kTempoInterfaceScaledVersion = 6;
} // namespace

CVWrapperProcess::CVWrapperProcess(const VstDllPath* path)
    : linker(std::make_unique<CVST2HostLinker>(path, this))
    , eventBlock(std::make_unique<EventBlock>())
{
    // Joined without a space: the fallback name gives "Velmora EngineControls Data".
    const std::string chunkName = std::string(linker->getName()) + "Controls Data";
    AddChunk(linker->getUniqueId(), chunkName.c_str(), kSettingsChunkArgument);

    // kBypassControl and kFirstParameterControl are fixed numbers, so the bypass has to be added
    // before the parameters.
    DefineMasterBypassControlIndex(
        AddControl(new CPluginControl_OnOff(kBypassID, kBypassNames, false)));

    AEffect* effect = linker->getEffect();
    for (int32_t i = 0; i < linker->getParameters(); ++i)
    {
        if (linker->dispatch(effCanBeAutomated, i) == 0)
            continue;
        // One byte more than the limit, zeroed again at the end after the call, so a name that
        // fills the whole limit is still terminated.
        char name[kVstMaxNameLen + 1] = {};
        linker->dispatch(effGetParamName, i, 0, name);
        name[kVstMaxNameLen] = '\0';
        // The default is the value the effect holds right after its creation, before Initialize
        // opens it.
        const double defaultValue =
            effect->getParameter != nullptr ? effect->getParameter(effect, i) : 0.0;
        VstParameterProperties properties{};
        // A switch starts on only from 1.0 upwards, as the value is truncated: 0.7 becomes 0,
        // which is off.
        if (linker->dispatch(effGetParameterProperties, i, 0, &properties) != 0 &&
            (properties.flags & kVstParameterIsSwitch) != 0)
            AddControl(new CPluginControl_OnOff(i, name, std::trunc(defaultValue) != 0.0));
        else
            AddControl(new CPluginControl_LinearLevel(i, name, 0.0, 1.0, kLevelStep, defaultValue));
    }
    // -1 means not highlighted, the value SetControlHighliteInfo also stores when a highlight
    // ends.
    extraValues.fill(-1);
}

CVWrapperProcess::~CVWrapperProcess()
{
    eventBlock.reset();
    linker.reset(); // closes the effect and unloads the build
}

int32_t CVWrapperProcess::Initialize()
{
    // The effect is opened before it is switched on.
    linker->dispatch(effOpen);
    linker->dispatch(effMainsChanged, 0, 1);
    SetLayoutValue(GetNumInputs() == 2 ? kStereoLayoutValue : kOtherLayoutValue);

    for (auto& e : events)
    {
        e = VstMidiEvent{};
        e.type = kVstMidiType;
        // VST 2 counts an event's size without its first two fields, type and byteSize: 32 bytes
        // less 8 gives 24.
        e.byteSize = static_cast<VstInt32>(sizeof(VstMidiEvent) - 2 * sizeof(VstInt32));
    }
    eventBlock->numEvents = 0;
    eventBlock->reserved = 0;
    // The pointers are set once and stay; later blocks rewrite the events in place and set only
    // the count, so the events must not move.
    for (size_t i = 0; i < events.size(); ++i)
        eventBlock->events[i] = reinterpret_cast<VstEvent*>(&events[i]);

    // A failure here leaves midiNode null, and RenderAudio then runs without MIDI.
    if (const int32_t result = CEffectProcess::Initialize(); result != 0)
        return result;

    midiNode = new CEffectMIDIBufferedNode(
        this, GetEffectType() != nullptr ? GetEffectType()->GetName() : std::string());
    midiNode->Enable(true);
    return PTError::kNone;
}

void CVWrapperProcess::UpdateControlValueInAlgorithm(int32_t control)
{
    CPluginControl* c = GetControl(control);
    if (c == nullptr)
        return;
    // The constructor adds only linear levels and on/off controls, so one that is not continuous
    // can be cast to the on/off class.
    const double value =
        c->IsContinuous()
            ? c->GetValue()
            : static_cast<double>(static_cast<CPluginControl_OnOff*>(c)->GetDiscrete());
    if (control == kBypassControl)
    {
        const bool on = value > 0.0;
        // Relaxed order is enough, because RenderAudio reads no other data on the strength of this
        // flag.
        bypass.store(on, std::memory_order_relaxed);
        linker->dispatch(effSetBypass, 0, on ? 1 : 0);
        // The bypass has no parameter of its own in the effect, so it must not reach setParameter
        // below.
        return;
    }
    linker->setParameter(control - kFirstParameterControl, static_cast<float>(value));
}

int32_t CVWrapperProcess::SetControlHighliteInfo(int32_t control, int16_t isHighlighted,
                                                 int16_t value)
{
    if (control >= kFirstParameterControl)
    {
        // The end of a highlight is passed on as -1, whatever value came with it.
        const int32_t v = isHighlighted != 0 ? value : -1;
        const int32_t slot = control - kFirstParameterControl;
        // Kept so that SetViewPort can send the values to a newly opened editor. Control 18 fills
        // the last slot; control 19 still reaches the effect but is not remembered.
        if (control <= kLastKeptControl)
            extraValues[static_cast<size_t>(slot)] = v;
        linker->setExtraValue(slot, v);
    }
    return CEffectProcess::SetControlHighliteInfo(control, isHighlighted, value);
}

int32_t CVWrapperProcess::GetControlDefaultValue(int32_t control, double* value)
{
    // A number past the last control gives 0 and leaves the output as it was; the two queries
    // below do the same.
    if (control > GetNumControls())
        return 0;
    return CEffectProcess::GetControlDefaultValue(control, value);
}

int32_t CVWrapperProcess::GetControlNumSteps(int32_t control, int32_t* steps)
{
    if (control > GetNumControls())
        return 0;
    return CEffectProcess::GetControlNumSteps(control, steps);
}

int32_t CVWrapperProcess::GetControlNameOfLength(int32_t control, char* name, int32_t length)
{
    if (control > GetNumControls())
        return 0;
    return CEffectProcess::GetControlNameOfLength(control, name, length);
}

int32_t CVWrapperProcess::touchControl(int32_t control)
{
    // The number comes from an index the effect chose, which the linker passes on unchecked, so
    // the upper bound is tested here.
    if (control > GetNumControls())
        return 0;
    return TouchControl(control);
}

int32_t CVWrapperProcess::releaseControl(int32_t control)
{
    if (control > GetNumControls())
        return 0;
    return ReleaseControl(control);
}

int32_t CVWrapperProcess::getExtraValue(int32_t slot) const noexcept
{
    // An unknown slot reads the same as one that is not highlighted.
    if (slot < 0 || slot >= kNumExtraValues)
        return -1;
    return extraValues[static_cast<size_t>(slot)];
}

const VstEvents* CVWrapperProcess::getEventBlock() const noexcept
{
    // The cast relies on EventBlock starting like VstEvents: the count, the reserved field, then
    // the event pointers.
    return reinterpret_cast<const VstEvents*>(eventBlock.get());
}

void CVWrapperProcess::SetSampleRate(double rate)
{
    linker->dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
    CEffectProcess::SetSampleRate(rate);
}

bool CVWrapperProcess::getTempo(int32_t* tempo)
{
    const auto* services = ptHostServices();
    if (services == nullptr || services->tempo == nullptr || tempo == nullptr)
        return false;
    const ITempoInterface& t = *services->tempo;
    int32_t result = 0;
    // Older interfaces give a tempo that is used as it is, without its fraction: 120.7 becomes
    // 120.
    if (t.GetVersion() < kTempoInterfaceScaledVersion)
    {
        result = static_cast<int32_t>(std::trunc(t.GetTempo()));
    }
    else
    {
        const double bpm = t.GetTempo();
        const int32_t d = t.GetMeterDenominator();
        int32_t c = 0, a = 0;
        t.GetClickScale(c, a);
        // Both are divisors below; with either at zero the caller's tempo is left untouched.
        if (d == 0 || a == 0)
            return false;
        // For example, 120 with denominator 8 and click scale 3/2 gives 120 * 0.5 * 1.5 = 90.
        result = static_cast<int32_t>(std::trunc(bpm * (4.0 / d) * (static_cast<double>(c) / a)));
    }
    *tempo = result;
    // A result that truncates to 0, such as 0.9, is stored but reported as no tempo, so the linker
    // does not mark it valid.
    return result > 0;
}

bool CVWrapperProcess::isSettingsChunk(PTFourCC id) const noexcept
{
    return id == linker->getUniqueId();
}

int32_t CVWrapperProcess::GetChunkSize(PTFourCC id, int32_t* size)
{
    if (!isSettingsChunk(id))
        return CEffectProcessMIDI::GetChunkSize(id, size);
    if (size == nullptr)
        return PTError::kBadParameter;
    void* data = nullptr;
    // The effect has to produce its whole state just to tell the length, and does so again in
    // GetChunk, where the length may differ. A negative length counts as empty.
    const auto length = linker->dispatch(effGetChunk, 0, 0, &data);
    *size = static_cast<int32_t>(std::max<VstIntPtr>(length, 0)) + SFicPlugInChunk::kHeaderBytes;
    return PTError::kNone;
}

int32_t CVWrapperProcess::GetChunk(PTFourCC id, SFicPlugInChunk* chunk)
{
    if (!isSettingsChunk(id))
        return CEffectProcessMIDI::GetChunk(id, chunk);
    if (chunk == nullptr || chunk->fRecordBytes < SFicPlugInChunk::kHeaderBytes)
        return PTError::kBadParameter;
    void* data = nullptr;
    const auto length = std::max<VstIntPtr>(linker->dispatch(effGetChunk, 0, 0, &data), 0);
    // The record's length includes the header, so only the rest can take the effect's data.
    const auto room = static_cast<VstIntPtr>(chunk->fRecordBytes - SFicPlugInChunk::kHeaderBytes);
    // A chunk that grew since the size request does not fit: nothing is written past the
    // record, and no cut chunk is saved; the library asks for the size again.
    if (length > room || (length > 0 && data == nullptr))
    {
        // Leaves the record describing an empty chunk instead of a size that was never filled.
        chunk->fSize = SFicPlugInChunk::kHeaderBytes;
        return PTError::kBadParameter;
    }
    chunk->fSize = static_cast<int32_t>(length) + SFicPlugInChunk::kHeaderBytes;
    if (length > 0)
        std::memcpy(chunk->data(), data, static_cast<size_t>(length));
    return PTError::kNone;
}

int32_t CVWrapperProcess::SetChunk(PTFourCC id, SFicPlugInChunk* chunk)
{
    if (!isSettingsChunk(id))
        return CEffectProcessMIDI::SetChunk(id, chunk);
    // A record shorter than its header, or whose size word is not the length the library
    // holds, is not handed to the effect.
    if (chunk == nullptr || chunk->fSize < SFicPlugInChunk::kHeaderBytes ||
        chunk->fSize != chunk->fRecordBytes)
        return PTError::kBadParameter;
    // The effect gets only the bytes after the header, the same part GetChunk copied in.
    linker->dispatch(effSetChunk, 0, chunk->fSize - SFicPlugInChunk::kHeaderBytes, chunk->data());
    return PTError::kNone;
}

void CVWrapperProcess::sendEvents(int32_t count) noexcept
{
    eventBlock->numEvents = count;
    AEffect* effect = linker->getEffect();
    // The effect cannot be null here, since the linker's constructor throws without one.
    effect->dispatcher(effect, effProcessEvents, 0, 0, eventBlock.get(), 0.0f);
}

void CVWrapperProcess::RenderAudio(float** inputs, float** outputs, int32_t samples) noexcept
{
    AEffect* effect = linker->getEffect();
    if (bypass.load(std::memory_order_relaxed))
    {
        VstMidiEvent& e = events[0];
        e.deltaFrames = 0;
        // In MIDI these three bytes are All Notes Off on channel 1. They go out with every
        // bypassed block, in which the effect is not asked to render.
        e.midiData[0] = static_cast<char>(0xB0);
        e.midiData[1] = 0x7B;
        e.midiData[2] = 0x00;
        e.midiData[3] = 0;
        sendEvents(1);
        // The input passes through channel by channel; outputs without an input are
        // silent.
        const int32_t ins = std::max(GetNumInputs(), 0);
        const int32_t outs = std::max(GetNumOutputs(), 0);
        // A negative count becomes 0 before the cast, which would otherwise turn it into a huge
        // size.
        const auto frames = static_cast<size_t>(std::max(samples, 0));
        for (int32_t ch = 0; ch < outs; ++ch)
        {
            if (outputs == nullptr || outputs[ch] == nullptr)
                continue;
            // memmove allows input and output to be the same buffer. With one input and two
            // outputs, channel 0 is copied and channel 1 is silent.
            if (ch < ins && inputs != nullptr && inputs[ch] != nullptr)
                std::memmove(outputs[ch], inputs[ch], frames * sizeof(float));
            else
                std::memset(outputs[ch], 0, frames * sizeof(float));
        }
        return;
    }

    int32_t count = 0;
    if (midiNode != nullptr)
    {
        // At most kMaxEvents fit the event table; further events of the block are not sent.
        count = std::min(midiNode->GetNumBufferedEvents(), kMaxEvents);
        const PTMIDIEvent* buffered = midiNode->GetBufferedEvents();
        for (int32_t i = 0; i < count; ++i)
        {
            // Only the position and the three MIDI bytes change; type and size stay as Initialize
            // set them.
            VstMidiEvent& e = events[static_cast<size_t>(i)];
            e.deltaFrames = buffered[i].samplePosition;
            e.midiData[0] = static_cast<char>(buffered[i].data[0]);
            e.midiData[1] = static_cast<char>(buffered[i].data[1]);
            e.midiData[2] = static_cast<char>(buffered[i].data[2]);
        }
    }
    // Events must arrive before the processReplacing call of the block they belong to.
    if (count > 0)
        sendEvents(count);
    if (effect->processReplacing != nullptr)
        effect->processReplacing(effect, inputs, outputs, samples);
}

int32_t CVWrapperProcess::SetViewPort(void* hostWindow)
{
    CEffectProcess::SetViewPort(hostWindow);
    try
    {
        // A window opens the editor and null closes it.
        if (hostWindow != nullptr)
        {
            linker->openEditor(hostWindow);
            // Sent again after opening, so the new editor shows the current highlights, including
            // the -1 of slots without one.
            for (int32_t i = 0; i < kNumExtraValues; ++i)
                linker->setExtraValue(i, extraValues[static_cast<size_t>(i)]);
        }
        else
        {
            linker->closeEditor();
        }
    }
    catch (const CDAEError& e)
    {
        return e.mErrorCode;
    }
    return PTError::kNone;
}

int32_t CVWrapperProcess::GetViewRect(PTRect* rect)
{
    if (rect == nullptr)
        return PTError::kBadParameter;
    ERect* r = nullptr;
    linker->dispatch(effEditGetRect, 0, 0, &r);
    *rect = PTRect{};
    // An effect that gives no rectangle leaves the result all zero, and the call still succeeds.
    if (r != nullptr)
    {
        rect->top = r->top;
        rect->left = r->left;
        rect->bottom = r->bottom;
        rect->right = r->right;
    }
    return PTError::kNone;
}

int32_t CVWrapperProcess::DoIdle()
{
    CEffectProcess::DoIdle();
    const uint32_t tick = ptDigiExtTickValue();
    if (tick != lastTick)
    {
        // Stored before the dispatch: the effect may answer effEditIdle with audioMasterIdle,
        // which leads back here, and within the same tick that inner call then stops.
        lastTick = tick;
        linker->dispatch(effEditIdle);
    }
    return PTError::kNone;
}

int32_t CVWrapperProcess::Draw(const PTRect* rect)
{
    ERect r{};
    // ERect takes top, left, bottom, right in that order; the copy only has to last for the call.
    if (rect != nullptr)
        r = ERect{rect->top, rect->left, rect->bottom, rect->right};
    linker->dispatch(effEditDraw, 0, 0, rect != nullptr ? &r : nullptr);
    return CEffectProcess::Draw(rect);
}

int32_t CVWrapperProcess::MouseDown(const PTEventRecord* event)
{
    if (event != nullptr)
        linker->dispatch(effEditMouse, event->whereH, event->whereV);
    return CEffectProcess::MouseDown(event);
}

bool CVWrapperProcess::HandleKeystroke(const PTEventRecord* event)
{
    if (event == nullptr)
        return false;
    // Events other than key down and key up are reported as not handled.
    VstInt32 opcode = 0;
    if (event->what == PTEventKind::kKeyDown)
        opcode = effEditKeyDown;
    else if (event->what == PTEventKind::kKeyUp)
        opcode = effEditKeyUp;
    else
        return false;
    // The character is the low byte of the message: 0x0061 gives 'a'.
    const char character = static_cast<char>(event->message & 0xFF);
    int32_t virtualKey = 0;
    VstAsciiToVirtualKey(character, &virtualKey);
    // The unsigned cast keeps characters above 127 positive: 0xE9 is sent as 233, not -23. Only an
    // answer of exactly 1 counts as handled.
    return linker->dispatch(opcode, static_cast<unsigned char>(character), virtualKey, nullptr,
                            static_cast<float>(event->modifiers)) == 1;
}
