#pragma once

// The library's process classes: one CEffectProcess per plug-in instance, with its
// controls, its chunks, its MIDI input nodes, its editor hooks and its render call.
//
//  - CEffectProcess: what every process has. The virtual operations are the hooks a
//    plug-in overrides; the plain ones are the library's services. The host drives a
//    process through both (see platform/protools/host/PTStandInHost.h).
//  - CEffectProcessMIDI: a process with MIDI input (buffered nodes, the MIDI connection
//    chunk 'midi').
//  - CEffectProcessRTAS: a process rendered on the host's audio thread, through
//    RenderAudio.
// A plug-in's process derives from both; they share one CEffectProcess (virtual bases).
//
// Threads: the host's audio thread calls RenderCycle (and fills the MIDI nodes just
// before); every other call comes from the host's other threads, one at a time.

#include "platform/protools/ChunkData.h"
#include "platform/protools/PluginControls.h"
#include "platform/protools/ProToolsTypes.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class CEffectType;
class CEffectMIDIBufferedNode;

class CEffectProcess
{
public:
    CEffectProcess();
    virtual ~CEffectProcess();
    CEffectProcess(const CEffectProcess&) = delete;
    CEffectProcess& operator=(const CEffectProcess&) = delete;

    // Set by the library before Initialize.
    void SetEffectType(CEffectType* type) noexcept { mType = type; }
    CEffectType* GetEffectType() const noexcept { return mType; }
    void SetChannelCounts(int32_t inputs, int32_t outputs) noexcept;
    int32_t GetNumInputs() const noexcept { return mInputs; }
    int32_t GetNumOutputs() const noexcept { return mOutputs; }
    // The library's layout value a process chooses from its channel counts.
    void SetLayoutValue(int32_t value);
    int32_t GetLayoutValue() const noexcept { return mLayoutValue; }

    // Library: 0 on success.
    virtual int32_t Initialize();
    bool IsInitialized() const noexcept { return mInitialized; }

    // Controls, numbered from 1. AddControl takes ownership and answers the number.
    int32_t AddControl(CPluginControl* control);
    void DefineMasterBypassControlIndex(int32_t control);
    int32_t GetMasterBypassControlIndex() const noexcept { return mMasterBypass; }
    int32_t GetNumControls() const noexcept { return static_cast<int32_t>(mControls.size()); }
    CPluginControl* GetControl(int32_t control) const noexcept;
    // Host and library: set a control (in its unit or from a normalised position), then
    // tell the process through UpdateControlValueInAlgorithm. Out-of-range numbers do
    // nothing.
    void SetControlValue(int32_t control, double value);
    void SetControlValueNormalized(int32_t control, double position);
    double GetControlValue(int32_t control) const noexcept;
    virtual void UpdateControlValueInAlgorithm(int32_t control);
    // The host's highlight of a control on its surface (flag on/off, colour value).
    virtual int32_t SetControlHighliteInfo(int32_t control, int16_t isHighlighted, int16_t value);
    // Automation gestures of a control (0, or kBadParameter outside the controls).
    int32_t TouchControl(int32_t control);
    int32_t ReleaseControl(int32_t control);
    bool IsControlTouched(int32_t control) const noexcept;
    // The host's per-control queries (0 on success).
    virtual int32_t GetControlDefaultValue(int32_t control, double* value);
    virtual int32_t GetControlNumSteps(int32_t control, int32_t* steps);
    virtual int32_t GetControlNameOfLength(int32_t control, char* name, int32_t length);

    // Chunks the process keeps, by id.
    void AddChunk(PTFourCC id, const char* name, int32_t libraryArgument);
    size_t GetNumChunks() const noexcept { return mChunks.size(); }
    PTFourCC GetChunkID(size_t index) const { return mChunks.at(index).id; }
    const std::string& GetChunkName(size_t index) const { return mChunks.at(index).name; }
    int32_t GetChunkArgument(size_t index) const { return mChunks.at(index).argument; }
    virtual int32_t GetChunkSize(PTFourCC id, int32_t* size);
    virtual int32_t GetChunk(PTFourCC id, SFicPlugInChunk* chunk);
    virtual int32_t SetChunk(PTFourCC id, SFicPlugInChunk* chunk);

    virtual void SetSampleRate(double rate);
    double GetSampleRate() const noexcept { return mSampleRate; }

    // Host audio thread: one block. The library's RTAS process renders it and then
    // empties the MIDI nodes.
    virtual void RenderCycle(float** inputs, float** outputs, int32_t samples) noexcept;

    // Editor hooks (host user-interface thread). A null window closes the editor.
    virtual int32_t SetViewPort(void* hostWindow);
    void* GetViewPort() const noexcept { return mViewPort; }
    virtual int32_t GetViewRect(PTRect* rect);
    virtual int32_t DoIdle();
    virtual int32_t Draw(const PTRect* rect);
    virtual int32_t MouseDown(const PTEventRecord* event);
    virtual bool HandleKeystroke(const PTEventRecord* event);

    // The library's MIDI nodes of this process (owned here; see CEffectProcessMIDI).
    void RegisterMIDINode(CEffectMIDIBufferedNode* node);
    const std::vector<std::unique_ptr<CEffectMIDIBufferedNode>>& GetMIDINodes() const noexcept
    {
        return mNodes;
    }

protected:
    void ClearMIDINodes() noexcept;

private:
    struct Chunk
    {
        PTFourCC id;
        std::string name;
        int32_t argument;
    };

    CEffectType* mType = nullptr;
    int32_t mInputs = 2, mOutputs = 2, mLayoutValue = 0;
    bool mInitialized = false;
    std::vector<std::unique_ptr<CPluginControl>> mControls;
    int32_t mMasterBypass = 0;
    std::vector<Chunk> mChunks;
    double mSampleRate = 44100.0;
    void* mViewPort = nullptr;
    std::vector<std::unique_ptr<CEffectMIDIBufferedNode>> mNodes;
};

// A buffered MIDI input node: the host puts a block's events in (in order, each with its
// sample position) before the render call; the process reads them during it; the library
// empties it after. Its room is fixed at construction: events beyond it are dropped, so the
// audio thread never allocates.
class CEffectMIDIBufferedNode
{
public:
    static constexpr int32_t kCapacity = 1024;

    CEffectMIDIBufferedNode(CEffectProcess* process, const std::string& name);

    const std::string& GetName() const noexcept { return mName; }
    int32_t GetNodeID() const noexcept { return mNodeID; }
    void Enable(bool enabled);
    bool IsEnabled() const noexcept { return mEnabled; }
    // The host's connection of the node (restored from the MIDI connection chunk).
    void SetConnectedID(int32_t id) noexcept { mConnectedID = id; }
    int32_t GetConnectedID() const noexcept { return mConnectedID; }

    // Host audio thread, before the render: false when the node is full or disabled.
    bool AddEvent(const PTMIDIEvent& event) noexcept;
    // Audio thread, during the render.
    int32_t GetNumBufferedEvents() const noexcept { return mCount; }
    const PTMIDIEvent* GetBufferedEvents() const noexcept { return mEvents.data(); }
    void Clear() noexcept { mCount = 0; }

private:
    std::string mName;
    int32_t mNodeID;
    int32_t mConnectedID = 0;
    bool mEnabled = false;
    std::array<PTMIDIEvent, kCapacity> mEvents{};
    int32_t mCount = 0;
};

class CEffectProcessMIDI : public virtual CEffectProcess
{
public:
    static constexpr PTFourCC kMIDIChunkID = ptFourCC('m', 'i', 'd', 'i');

    CEffectProcessMIDI();

    int32_t GetChunkSize(PTFourCC id, int32_t* size) override;
    int32_t GetChunk(PTFourCC id, SFicPlugInChunk* chunk) override;
    int32_t SetChunk(PTFourCC id, SFicPlugInChunk* chunk) override;

protected:
    // What the MIDI connection chunk stores: the library writes "Instance ID" with the id
    // of the process's first node.
    virtual void WriteMIDIConnections(ChunkDataParser& parser);

private:
    std::vector<unsigned char> midiConnectionData();
};

class CEffectProcessRTAS : public virtual CEffectProcess
{
public:
    // Host audio thread: renders one block (inputs and outputs as the channel counts say).
    virtual void RenderAudio(float** inputs, float** outputs, int32_t samples) noexcept = 0;
    // The library's second render hook, for processes that render side signals; empty by
    // default.
    virtual void RenderAudioSide(float** /*inputs*/, int32_t /*samples*/) noexcept {}

    void RenderCycle(float** inputs, float** outputs, int32_t samples) noexcept override;
};
