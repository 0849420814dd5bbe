#pragma once

// One Pro Tools instance of the wrapper: owns a CVST2HostLinker and through it one effect
// of the player's VST build, and translates the library's process model into it.
//
//  - controls: 1 is the master bypass, 2 + i is VST parameter i (each automatable one);
//  - MIDI: the instance's buffered node, at most 512 events a block, as VST events;
//  - audio: processReplacing on the library's render call, or, with bypass on, the input
//    copied through and one all-notes-off event sent to the effect instead;
//  - settings: the chunk of the effect's unique id, a 56-byte header around the VST chunk;
//  - editor: the effect's editor in a child window of the Pro Tools window.
//
// Threads: RenderAudio runs on the host's audio thread and allocates and locks nothing (the
// event records are the render call's own); the bypass flag is the one value it shares
// with the control thread. Every other call comes from the host's other threads.

#include "platform/protools/EffectProcess.h"
#include "platform/vst2/VstAbi.h"
#include "protools_wrapper/CEffectProcessMIDIPatched.h"
#include "protools_wrapper/CVST2HostLinker.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <memory>

class CVWrapperProcess : public CEffectProcessMIDIPatched, public CEffectProcessRTAS
{
public:
    static constexpr int32_t kBypassControl = 1;
    static constexpr int32_t kFirstParameterControl = 2;
    static constexpr int32_t kMaxEvents = 512;
    static constexpr int32_t kNumExtraValues = 17;
    static constexpr PTFourCC kBypassID = ptFourCC('b', 'y', 'p', 'a');
    static constexpr const char* kBypassNames = "Master Bypass\nMstr Byp\nMBYP\nByp";
    static constexpr double kLevelStep = 0.0001;

    // Loads the effect (CDAEError -7055 / -7054 propagate) and declares chunk and controls.
    explicit CVWrapperProcess(const VstDllPath* path);
    ~CVWrapperProcess() override;

    int32_t Initialize() override;
    void UpdateControlValueInAlgorithm(int32_t control) override;
    int32_t SetControlHighliteInfo(int32_t control, int16_t isHighlighted, int16_t value) override;
    int32_t GetControlDefaultValue(int32_t control, double* value) override;
    int32_t GetControlNumSteps(int32_t control, int32_t* steps) override;
    int32_t GetControlNameOfLength(int32_t control, char* name, int32_t length) override;
    void SetSampleRate(double rate) override;
    int32_t GetChunkSize(PTFourCC id, int32_t* size) override;
    int32_t GetChunk(PTFourCC id, SFicPlugInChunk* chunk) override;
    int32_t SetChunk(PTFourCC id, SFicPlugInChunk* chunk) override;

    void RenderAudio(float** inputs, float** outputs, int32_t samples) noexcept override;

    int32_t SetViewPort(void* hostWindow) override;
    int32_t GetViewRect(PTRect* rect) override;
    int32_t DoIdle() override;
    int32_t Draw(const PTRect* rect) override;
    int32_t MouseDown(const PTEventRecord* event) override;
    bool HandleKeystroke(const PTEventRecord* event) override;

    // Called by the host callback only. getTempo: the host's tempo as an integer, true when
    // above 0. touchControl and releaseControl: 0 for a control beyond the controls, else
    // the library's touch or release.
    virtual bool getTempo(int32_t* tempo);
    virtual int32_t touchControl(int32_t control);
    virtual int32_t releaseControl(int32_t control);

    CVST2HostLinker* getLinker() const noexcept { return linker.get(); }
    bool isBypassed() const noexcept { return bypass.load(std::memory_order_relaxed); }
    CEffectMIDIBufferedNode* getMIDINode() const noexcept { return midiNode; }
    int32_t getExtraValue(int32_t slot) const noexcept;
    const VstEvents* getEventBlock() const noexcept;

private:
    // The VST events block: count, reserved, then one pointer per event record.
    struct EventBlock
    {
        VstInt32 numEvents;
        VstIntPtr reserved;
        VstEvent* events[kMaxEvents];
    };

    bool isSettingsChunk(PTFourCC id) const noexcept;
    void sendEvents(int32_t count) noexcept;

    std::unique_ptr<CVST2HostLinker> linker;
    std::atomic<bool> bypass{false};
    CEffectMIDIBufferedNode* midiNode = nullptr; // the library's, owned by the process base
    std::array<VstMidiEvent, kMaxEvents> events{};
    std::unique_ptr<EventBlock> eventBlock;
    std::array<int32_t, kNumExtraValues> extraValues{};
    uint32_t lastTick = 0;
};

static_assert(offsetof(VstEvents, events) == 16, "the events block starts as VstEvents does");
