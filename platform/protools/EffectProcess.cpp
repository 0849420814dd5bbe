/*
 * Supplies the default behaviour of a plug-in instance: its numbered controls, its chunks, its
 * editor hooks and its MIDI input. Control changes pass through SetControlValue to the
 * UpdateControlValueInAlgorithm hook. For each block, events enter the nodes through AddEvent, the
 * render call reads them, and ClearMIDINodes empties the nodes afterwards. CEffectProcessMIDI
 * saves the first node's id in its own chunk and restores it as that node's connection, passing
 * other chunk ids to the base, which answers kUnknownChunk.
 */
#include "platform/protools/EffectProcess.h"

#include "platform/protools/HostServices.h"

#include <atomic>
#include <cstring>

namespace
{
// Shared by all processes, so node ids differ across instances. Counting starts at 1, which leaves
// 0 to mean no node in WriteMIDIConnections.
std::atomic<int32_t> nextNodeID{1};

std::string fourCCText(PTFourCC id)
{
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8)
    {
        // The highest byte comes first, so 0x6D696469 reads "midi". Bytes outside printable ASCII
        // become dots, which keeps the recorded line readable.
        const char c = static_cast<char>((static_cast<uint32_t>(id) >> shift) & 0xFF);
        s += (c >= 32 && c < 127) ? c : '.';
    }
    return s;
}
} // namespace

CEffectProcess::CEffectProcess() = default;
// Defined here, where the node class is complete, because destroying mNodes deletes the nodes.
CEffectProcess::~CEffectProcess() = default;

void CEffectProcess::SetChannelCounts(int32_t inputs, int32_t outputs) noexcept
{
    mInputs = inputs;
    mOutputs = outputs;
}

void CEffectProcess::SetLayoutValue(int32_t value)
{
    ptRecord("CEffectProcess::SetLayoutValue %d", value);
    mLayoutValue = value;
}

int32_t CEffectProcess::Initialize()
{
    ptRecord("CEffectProcess::Initialize");
    // The flag is private, so an override must call this version for IsInitialized to become true.
    mInitialized = true;
    return PTError::kNone;
}

int32_t CEffectProcess::AddControl(CPluginControl* control)
{
    // The number answered is the count after the append, so the first control is 1 and sits at
    // index 0. control must not be null: its names are read just below.
    mControls.emplace_back(control);
    ptRecord("CEffectProcess::AddControl %d %s", GetNumControls(),
             control->GetNames().empty() ? "" : control->GetNames().front().c_str());
    return GetNumControls();
}

void CEffectProcess::DefineMasterBypassControlIndex(int32_t control)
{
    ptRecord("CEffectProcess::DefineMasterBypassControlIndex %d", control);
    // Stored without a range check, so it may be set before the control is added. The default 0
    // matches no control, as numbering starts at 1.
    mMasterBypass = control;
}

CPluginControl* CEffectProcess::GetControl(int32_t control) const noexcept
{
    if (control < 1 || control > GetNumControls())
        return nullptr;
    return mControls[static_cast<size_t>(control - 1)].get();
}

void CEffectProcess::SetControlValue(int32_t control, double value)
{
    if (auto* c = GetControl(control))
    {
        c->SetValue(value);
        // Runs after the value is stored, so an override can read the new value with
        // GetControlValue.
        UpdateControlValueInAlgorithm(control);
    }
}

void CEffectProcess::SetControlValueNormalized(int32_t control, double position)
{
    // Goes through SetControlValue so that a normalised change also reaches the algorithm hook.
    if (auto* c = GetControl(control))
        SetControlValue(control, c->FromNormalized(position));
}

double CEffectProcess::GetControlValue(int32_t control) const noexcept
{
    const auto* c = GetControl(control);
    // An unknown number reads as 0.0, the same as a control whose value is 0.
    return c != nullptr ? c->GetValue() : 0.0;
}

void CEffectProcess::UpdateControlValueInAlgorithm(int32_t /*control*/) {}

int32_t CEffectProcess::SetControlHighliteInfo(int32_t control, int16_t isHighlighted,
                                               int16_t value)
{
    ptRecord("CEffectProcess::SetControlHighliteInfo %d %d %d", control, isHighlighted, value);
    return PTError::kNone;
}

int32_t CEffectProcess::TouchControl(int32_t control)
{
    ptRecord("CEffectProcess::TouchControl %d", control);
    auto* c = GetControl(control);
    if (c == nullptr)
        return PTError::kBadParameter;
    c->SetTouched(true);
    return PTError::kNone;
}

int32_t CEffectProcess::ReleaseControl(int32_t control)
{
    ptRecord("CEffectProcess::ReleaseControl %d", control);
    auto* c = GetControl(control);
    if (c == nullptr)
        return PTError::kBadParameter;
    c->SetTouched(false);
    return PTError::kNone;
}

bool CEffectProcess::IsControlTouched(int32_t control) const noexcept
{
    const auto* c = GetControl(control);
    return c != nullptr && c->IsTouched();
}

int32_t CEffectProcess::GetControlDefaultValue(int32_t control, double* value)
{
    const auto* c = GetControl(control);
    if (c == nullptr || value == nullptr)
        return PTError::kBadParameter;
    *value = c->GetDefaultValue();
    return PTError::kNone;
}

int32_t CEffectProcess::GetControlNumSteps(int32_t control, int32_t* steps)
{
    const auto* c = GetControl(control);
    if (c == nullptr || steps == nullptr)
        return PTError::kBadParameter;
    *steps = c->GetNumSteps();
    return PTError::kNone;
}

int32_t CEffectProcess::GetControlNameOfLength(int32_t control, char* name, int32_t length)
{
    const auto* c = GetControl(control);
    if (c == nullptr || name == nullptr || length <= 0)
        return PTError::kBadParameter;
    // length counts the terminating zero, so a buffer of 5 asks for a name of at most 4
    // characters; the copy then includes the zero.
    const std::string n = c->GetNameOfLength(static_cast<size_t>(length - 1));
    std::memcpy(name, n.c_str(), n.size() + 1);
    return PTError::kNone;
}

void CEffectProcess::AddChunk(PTFourCC id, const char* name, int32_t libraryArgument)
{
    ptRecord("CEffectProcess::AddChunk %s \"%s\" %d", fourCCText(id).c_str(),
             name != nullptr ? name : "", libraryArgument);
    mChunks.push_back({id, name != nullptr ? name : "", libraryArgument});
}

int32_t CEffectProcess::GetChunkSize(PTFourCC /*id*/, int32_t* /*size*/)
{
    return PTError::kUnknownChunk;
}

int32_t CEffectProcess::GetChunk(PTFourCC /*id*/, SFicPlugInChunk* /*chunk*/)
{
    return PTError::kUnknownChunk;
}

int32_t CEffectProcess::SetChunk(PTFourCC /*id*/, SFicPlugInChunk* /*chunk*/)
{
    return PTError::kUnknownChunk;
}

void CEffectProcess::SetSampleRate(double rate)
{
    ptRecord("CEffectProcess::SetSampleRate %g", rate);
    // An override must call this version too, or GetSampleRate keeps answering the old rate.
    mSampleRate = rate;
}

void CEffectProcess::RenderCycle(float** /*inputs*/, float** /*outputs*/,
                                 int32_t /*samples*/) noexcept
{
    // Even a process that renders nothing must empty its nodes, or events would pile up from block
    // to block until AddEvent refuses them.
    ClearMIDINodes();
}

int32_t CEffectProcess::SetViewPort(void* hostWindow)
{
    ptRecord("CEffectProcess::SetViewPort %s", hostWindow != nullptr ? "window" : "none");
    mViewPort = hostWindow;
    return PTError::kNone;
}

int32_t CEffectProcess::GetViewRect(PTRect* rect)
{
    if (rect != nullptr)
        *rect = PTRect{};
    return PTError::kNone;
}

int32_t CEffectProcess::DoIdle()
{
    return PTError::kNone;
}

int32_t CEffectProcess::Draw(const PTRect* /*rect*/)
{
    ptRecord("CEffectProcess::Draw");
    return PTError::kNone;
}

int32_t CEffectProcess::MouseDown(const PTEventRecord* event)
{
    ptRecord("CEffectProcess::MouseDown %d,%d", event != nullptr ? event->whereH : 0,
             event != nullptr ? event->whereV : 0);
    return PTError::kNone;
}

bool CEffectProcess::HandleKeystroke(const PTEventRecord* /*event*/)
{
    return false;
}

void CEffectProcess::RegisterMIDINode(CEffectMIDIBufferedNode* node)
{
    mNodes.emplace_back(node);
}

void CEffectProcess::ClearMIDINodes() noexcept
{
    for (auto& node : mNodes)
        node->Clear();
}

CEffectMIDIBufferedNode::CEffectMIDIBufferedNode(CEffectProcess* process, const std::string& name)
    : mName(name)
    , mNodeID(nextNodeID.fetch_add(1))
{
    ptRecord("CEffectMIDIBufferedNode \"%s\" id %d", name.c_str(), mNodeID);
    // Registering makes the process the owner, so the node must come from new and must not be
    // deleted by its creator. With a null process, ownership stays with the creator.
    if (process != nullptr)
        process->RegisterMIDINode(this);
}

void CEffectMIDIBufferedNode::Enable(bool enabled)
{
    ptRecord("CEffectMIDIBufferedNode::Enable %d", enabled ? 1 : 0);
    mEnabled = enabled;
}

bool CEffectMIDIBufferedNode::AddEvent(const PTMIDIEvent& event) noexcept
{
    // Nodes start disabled, so events are refused until Enable(true). Once 1024 are held, the next
    // is dropped and the earlier ones stay.
    if (!mEnabled || mCount >= kCapacity)
        return false;
    mEvents[static_cast<size_t>(mCount++)] = event;
    return true;
}

CEffectProcessMIDI::CEffectProcessMIDI()
{
    AddChunk(kMIDIChunkID, "MIDI Connections", 0);
}

void CEffectProcessMIDI::WriteMIDIConnections(ChunkDataParser& parser)
{
    const auto& nodes = GetMIDINodes();
    parser.AddLong("Instance ID", nodes.empty() ? 0 : nodes.front()->GetNodeID());
}

std::vector<unsigned char> CEffectProcessMIDI::midiConnectionData()
{
    ChunkDataParser parser;
    WriteMIDIConnections(parser);
    return parser.GetChunkData();
}

// Builds the data just to measure it. With the default single pair the list takes 4 + 4 + 11 + 4 =
// 23 bytes, so the answer is 23 + 56 = 79.
int32_t CEffectProcessMIDI::GetChunkSize(PTFourCC id, int32_t* size)
{
    if (id != kMIDIChunkID)
        return CEffectProcess::GetChunkSize(id, size);
    if (size == nullptr)
        return PTError::kBadParameter;
    *size = static_cast<int32_t>(midiConnectionData().size()) + SFicPlugInChunk::kHeaderBytes;
    return PTError::kNone;
}

int32_t CEffectProcessMIDI::GetChunk(PTFourCC id, SFicPlugInChunk* chunk)
{
    if (id != kMIDIChunkID)
        return CEffectProcess::GetChunk(id, chunk);
    // On entry fSize is the room the caller allocated, header included; on success it becomes the
    // size used. The check keeps the subtraction below from going negative before its cast to
    // size_t.
    if (chunk == nullptr || chunk->fSize < SFicPlugInChunk::kHeaderBytes)
        return PTError::kBadParameter;
    const auto data = midiConnectionData();
    const auto room = static_cast<size_t>(chunk->fSize - SFicPlugInChunk::kHeaderBytes);
    if (data.size() > room)
        return PTError::kBadParameter;
    std::memcpy(chunk->data(), data.data(), data.size());
    chunk->fSize = static_cast<int32_t>(data.size()) + SFicPlugInChunk::kHeaderBytes;
    return PTError::kNone;
}

int32_t CEffectProcessMIDI::SetChunk(PTFourCC id, SFicPlugInChunk* chunk)
{
    if (id != kMIDIChunkID)
        return CEffectProcess::SetChunk(id, chunk);
    if (chunk == nullptr || chunk->fSize < SFicPlugInChunk::kHeaderBytes)
        return PTError::kBadParameter;
    ChunkDataParser parser;
    // A record of exactly 56 bytes passes the size check but holds no count, so it fails here.
    if (!parser.ParseChunkData(chunk->data(),
                               static_cast<size_t>(chunk->fSize - SFicPlugInChunk::kHeaderBytes)))
        return PTError::kNoConnectionKey;
    int32_t node = 0;
    // The keys are tried in this order and the first one found wins; a later key is not looked up.
    if (!parser.FindLong("Instance ID", node) && !parser.FindLong("Node ID", node) &&
        !parser.FindLong("OMS Node ID", node))
        return PTError::kNoConnectionKey;
    // A process without nodes accepts a valid chunk and drops the id.
    if (!GetMIDINodes().empty())
        GetMIDINodes().front()->SetConnectedID(node);
    return PTError::kNone;
}

void CEffectProcessRTAS::RenderCycle(float** inputs, float** outputs, int32_t samples) noexcept
{
    // Both render hooks can read the block's MIDI events, so the nodes are emptied last. An
    // override of RenderCycle that skips this version has to call ClearMIDINodes itself.
    RenderAudio(inputs, outputs, samples);
    RenderAudioSide(inputs, samples);
    ClearMIDINodes();
}
