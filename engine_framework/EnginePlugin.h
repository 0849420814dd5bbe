#pragma once

// EnginePlugin: what every engine's plug-in class shares, written once. Engine is the
// engine's own class (EnginePlugin<Engine> is its base, curiously recurring, so the hooks
// below bind at compile time and the render path stays as direct as before). The base owns:
//   - the host plumbing of the VST 2 and instrument faces (edits, window, host texts, the
//     idle call that runs a deferred load, the event request on resume);
//   - the render guard and the parameter inbox, and a setParameter that is safe on every
//     thread: the thread owning the state applies at once, any other posts for the next
//     render's top (LiveParameter::change);
//   - one event queue with one overflow rule: when full, the newest event is dropped and
//     counted (BoundedEventQueue);
//   - the controller map with learn and ramps, and the deferred program change;
//   - the current and remembered preset position (PresetPosition);
//   - MIDI decoding: notes, all-notes-off and all-sound-off are queued; every other channel
//     message is applied at once when the state is this thread's, else held in the queue, in
//     order, and handed to the engine's own handler by the render that next owns the state.
//
// The engine supplies (hooks, reached through the friend declaration it makes):
//   void applyParameter(int32_t index, float value) noexcept   one change, state owned
//   float storedValue(int32_t index) const noexcept            the record's value
//   bool isNormalised(int32_t index) const noexcept            index takes values 0..1
//   void noteEvent(int note, int velocity, int channel)        a queued note
//   void onController(int controller, int value) noexcept      a controller below 123 but 64
//                                                              and 120
//   void onAllSoundOff() noexcept                              controller 120: every voice and
//                                                              effect tail silenced at once
//   void onSustainPedal(int value) noexcept                    controller 64
//   void onPressure(int note, float amount) noexcept           0..1; note -1: the channel's
//   void onPitchBend(float position) noexcept                  0 .. 16383/16384, centre 0.5
//   void onProgramChange(int program) noexcept
//   void runDeferredLoad()                                     message thread
//   template <bool Accumulate> void renderOwned(float**, float**, VstInt32) noexcept
//   static constexpr EngineIdentity kIdentity                  the VST 2 face's texts
//   void* chunkRecord() noexcept                                the record getChunk hands out
//   static constexpr int32_t kChunkSize                         its size in bytes
// and may replace (same name in the engine hides the base's):
//   bool passesChannel(int status) const noexcept              the MIDI channel filter
//   int32_t eventOffset(VstInt32 deltaFrames) const noexcept
//   bool takesMessage(int status) const noexcept               beyond notes: which statuses
//   void onClock(int32_t offset, bool stateOwned) noexcept     0xF8
//   void onSystemMessage(int status) noexcept                  other 0xF0 messages taken
//   bool mayRender() const noexcept                            false: the block is refused
//                                                              (by default until started)
//   void onBlockRefused() noexcept                             after a refused block
//
// Threads. The audio thread runs processReplacing / process and processEvents; construction,
// destruction, chunks, program and rate changes and preset loads run on the message thread,
// inside the render guard's exclusive section where they must not overlap a render. A render
// that starts meanwhile outputs silence and holds its events, controllers included, for the
// next render; the audio thread never waits.

#include "engine_framework/BoundedEventQueue.h"
#include "engine_framework/ControllerLearn.h"
#include "engine_framework/ControllerMap.h"
#include "engine_framework/DeferredProgramChange.h"
#include "engine_framework/LiveParameter.h"
#include "engine_framework/ParameterInbox.h"
#include "engine_framework/ParameterRamps.h"
#include "engine_framework/ParameterValue.h"
#include "engine_framework/PresetPosition.h"
#include "engine_framework/PresetTreeListener.h"
#include "engine_framework/RenderGuard.h"
#include "engine_framework/StereoOutputs.h"
#include "engine_framework/TextCopy.h"
#include "engine_framework/VstInstInterface.h"
#include "platform/vst2/AudioEffectX.h"

#include <cstdint>
#include <cstring>
#include <limits>

// What an engine's VST 2 face says about itself: its unique ID, texts and version, its audio
// inputs, and the host capabilities it answers yes to (events, MIDI events, MIDI program
// names, and "1in2out" where the engine takes an audio input); any other capability is no.
struct EngineIdentity
{
    VstInt32 uniqueId;
    const char* effectName;
    const char* product;
    const char* vendor;
    VstInt32 vendorVersion;
    VstInt32 inputs;
    bool oneInTwoOut;
    bool mono; // canMono's answer

    VstInt32 answerCanDo(const char* text) const noexcept
    {
        if (text == nullptr)
            return kVstCanDoNo;
        for (const char* yes : {"receiveVstEvents", "receiveVstMidiEvent", "midiProgramNames"})
            if (std::strcmp(text, yes) == 0)
                return kVstCanDoYes;
        return oneInTwoOut && std::strcmp(text, "1in2out") == 0 ? kVstCanDoYes : kVstCanDoNo;
    }
};

template <class Engine>
class EnginePlugin : public AudioEffectX, public PresetTreeListener, public VstInstInterface
{
public:
    static constexpr int32_t kEventQueueSize = 128;
    static constexpr int32_t kRampCount = 128;
    static constexpr int32_t kLearnListSize = 16;
    // How often a load a MIDI program change left pending is looked for (where the engine
    // file has a message loop).
    static constexpr int kLoadPollIntervalMs = 20;
    // A 7-bit MIDI value's step, the float of 1/127.
    static constexpr float kInverse127 = 1.0f / 127.0f;
    // The tempo (beats a minute) an engine plays at until the host or MIDI clock gives one.
    static constexpr double kDefaultTempo = 120.0;

    // What differs between the engines' shared parts.
    struct Setup
    {
        VstInt32 vstParameterCount; // the parameters the VST 2 face announces
        int32_t indexCount;         // the parameter inbox covers indices 0 .. indexCount - 1
        const ControllerMap::Layout& controllerLayout;
        double rampFastRate = 1000.0; // see ParameterRamps
        double rampSlowRate = 125.0;
    };

    EnginePlugin(const EnginePlugin&) = delete;
    EnginePlugin& operator=(const EnginePlugin&) = delete;

    // --- AudioEffectX -------------------------------------------------------------------
    // effIdle (message thread) also runs a load a MIDI program change left pending: inside
    // the player an engine file has no message loop of its own to run it.
    VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                         float opt) override
    {
        if (opcode == effIdle)
        {
            handlePendingLoad();
            return 1;
        }
        return AudioEffectX::dispatcher(opcode, index, value, ptr, opt);
    }
    void resume() override { wantEvents(1); }
    // Audio thread.
    void processReplacing(float** inputs, float** outputs, VstInt32 frames) override
    {
        render<false>(inputs, outputs, frames);
    }
    void process(float** inputs, float** outputs, VstInt32 frames) override
    {
        render<true>(inputs, outputs, frames);
    }
    // Audio thread.
    VstInt32 processEvents(VstEvents* list) override;
    // Any thread.
    void setParameter(VstInt32 index, float value) override
    {
        if (!ParameterValue::admit(value, engine().isNormalised(index)))
            return;
        // The record and the core belong to the render.
        LiveParameter::change(guard, inbox, index, value,
                              [this](int32_t i, float v) noexcept
                              { engine().applyParameter(i, v); });
    }
    // Any thread. A change still posted is what the parameter is about to be.
    float getParameter(VstInt32 index) override
    {
        float posted;
        if (inbox.pendingValue(index, posted))
            return posted;
        return engine().storedValue(index);
    }
    float getVu() override { return 0.5f; }
    // Any thread: the engine's identity table.
    bool getEffectName(char* name) override
    {
        copyText(name, kVstMaxEffectNameLen, Engine::kIdentity.effectName);
        return true;
    }
    bool getProductString(char* text) override
    {
        copyText(text, kVstMaxProductStrLen, Engine::kIdentity.product);
        return true;
    }
    bool getVendorString(char* text) override
    {
        copyText(text, kVstMaxVendorStrLen, Engine::kIdentity.vendor);
        return true;
    }
    VstInt32 getVendorVersion() override { return Engine::kIdentity.vendorVersion; }
    VstInt32 canDo(char* text) override { return Engine::kIdentity.answerCanDo(text); }
    // Indices past the announced ones are set without telling the host, which knows only
    // the announced ones.
    void setParameterAutomated(VstInt32 index, float value) override
    {
        if (index >= getNumParams())
            setParameter(index, value);
        else
            AudioEffectX::setParameterAutomated(index, value);
    }
    // Message thread: the chunk is the live record (see liveChunk).
    VstInt32 getChunk(void** data, bool) override
    {
        return liveChunk(data, engine().chunkRecord(), Engine::kChunkSize);
    }

    // --- PresetTreeListener: a rebuilt tree finds the current preset again by name ------
    void presetTreeReloaded() override { engine().relocateByNames(); }
    void presetTreeBankChanged() override { engine().relocateByNames(); }
    void presetTreePresetChanged() override { engine().relocateByNames(); }

    // --- VstInstInterface ---------------------------------------------------------------
    void setParameterInt(int, int) override {}
    int getParameterInt(int) override { return 0; }
    void assignController(int index, int controller) override
    {
        learn.assign(index, controller);
        controllerMap.changed = true;
    }
    int getAssignedController(int index) override { return learn.assignedController(index); }
    void addLearnParameter(int index) override { learn.addParameter(index); }
    void clearLearnParameters() override { learn.clearParameters(); }
    void clearAllControllers() override
    {
        learn.clearAll();
        controllerMap.changed = true;
    }
    void clearController(int controller) override
    {
        learn.clearController(controller);
        controllerMap.changed = true;
    }
    int reserved15(int) override { return 0; }
    bool beginEdit(int index) override { return AudioEffectX::beginEdit(index); }
    bool endEdit(int index) override { return AudioEffectX::endEdit(index); }
    bool sizeWindow(int width, int height) override
    {
        return AudioEffectX::sizeWindow(width, height);
    }
    bool getHostVendorString(char* text) override
    {
        return AudioEffectX::getHostVendorString(text);
    }

    // --- Deferred program change (message thread) -----------------------------------------
    // Runs the load a MIDI program change asked for: true when one was due.
    bool handlePendingLoad() { return programChange.runPending(); }
    bool hasPendingLoad() const noexcept { return programChange.isPending(); }

    // --- State for the engine object and tests --------------------------------------------
    const ControllerMap& getControllerMap() const noexcept { return controllerMap; }
    float getRampFastFactor() const noexcept { return ramps.getFastFactor(); }
    float getRampSlowFactor() const noexcept { return ramps.getSlowFactor(); }
    int32_t getQueuedEventCount() const noexcept { return events.size(); }
    int64_t getDroppedEventCount() const noexcept { return events.droppedCount(); }
    const PresetPosition& getPresetPosition() const noexcept { return presetPosition; }
    double getTempo() const noexcept { return tempo; }

protected:
    using ExclusiveSection = RenderGuard::ExclusiveSection;

    EnginePlugin(audioMasterCallback hostCallback, const Setup& setup)
        : AudioEffectX(hostCallback, 1, setup.vstParameterCount)
        , inbox(setup.indexCount)
        , controllerMap(setup.controllerLayout)
        , ramps(kRampCount, ControllerMap::controllerCount, setup.rampFastRate, setup.rampSlowRate)
    {
        // Whole-program work starts from the changes posted before it.
        guard.setSectionOpening(
            [](void* self) { static_cast<EnginePlugin*>(self)->takePostedParameters(); }, this);
    }
    ~EnginePlugin() override = default;

    // Message thread, the end of an engine's construction: an instance that loaded no preset
    // starts on the engine's default program (setDefault puts it in the record), sent whole
    // with no render under way; then the pending loads are polled for.
    template <typename SetDefault>
    void endConstruction(bool presetLoaded, SetDefault&& setDefault)
    {
        if (!presetLoaded)
        {
            const ExclusiveSection section(guard);
            setDefault();
            engine().setProgram(0);
        }
        programChange.startPolling(kLoadPollIntervalMs);
    }

    // Message thread, the start of an engine's destructor: no deferred load runs any more, a
    // controller map changed since it was read is saved (saveMap), and the core lets go of
    // what it holds (releaseCore) with no render under way.
    template <typename SaveMap, typename ReleaseCore>
    void shutDown(SaveMap&& saveMap, ReleaseCore&& releaseCore)
    {
        programChange.stopPolling();
        if (controllerMap.changed)
            saveMap();
        const ExclusiveSection section(guard);
        releaseCore();
    }

    Engine& engine() noexcept { return static_cast<Engine&>(*this); }
    const Engine& engine() const noexcept { return static_cast<const Engine&>(*this); }

    // The audio thread at a render's top, or a section: every change posted meanwhile.
    void takePostedParameters() noexcept
    {
        inbox.take([this](int32_t i, float v) noexcept { engine().applyParameter(i, v); });
    }
    // Any thread: the posted changes taken now when no audio runs (a host reading the live
    // record must see them).
    void takePostedWhileNoAudio() noexcept
    {
        LiveParameter::takeWhileNoAudio(
            guard, inbox, [this](int32_t i, float v) noexcept { engine().applyParameter(i, v); });
    }

    // The VST 2 face a host sees (construction): an instrument of two outputs and the
    // identity's inputs, rendering by replacing, programs as chunks, no meters.
    void announceToHost() noexcept
    {
        constexpr const EngineIdentity& identity = Engine::kIdentity;
        setNumInputs(identity.inputs);
        setNumOutputs(2);
        canProcessReplacing(true);
        programsAreChunks(true);
        isSynth(true);
        hasVu(false);
        hasClip(false);
        canMono(identity.mono);
        setUniqueID(identity.uniqueId);
    }

    // getChunk's answer (message thread): the chunk is the live record. Changes still posted
    // reach it within the next render; with no audio running they are taken now, so that the
    // host reads them.
    VstInt32 liveChunk(void** data, void* record, VstInt32 size) noexcept
    {
        if (data == nullptr)
            return 0;
        takePostedWhileNoAudio();
        *data = record;
        return size;
    }

    // A channel message other than a note, on the audio thread with the state owned: handed
    // to the engine's handler of its kind.
    void applyMessage(int status, int data1, int data2) noexcept
    {
        switch (status & 0xF0)
        {
        case 0xB0:
            if (data1 == 64)
                engine().onSustainPedal(data2);
            else
                engine().onController(data1, data2);
            return;
        case 0xA0:
            engine().onPressure(data1, static_cast<float>(data2) * kInverse127);
            return;
        case 0xD0:
            engine().onPressure(-1, static_cast<float>(data1) * kInverse127);
            return;
        case 0xE0:
            engine().onPitchBend(static_cast<float>((data2 << 7) | data1) / 16384.0f);
            return;
        case 0xC0:
            engine().onProgramChange(data1);
            return;
        case 0xF0:
            engine().onSystemMessage(status);
            return;
        default:
            return;
        }
    }

    // Audio thread: the queued events due by position, in order.
    void deliverDue(int32_t at) noexcept
    {
        while (const auto* e = events.nextDue(at))
        {
            if (e->status == 0 && e->note == BoundedEventQueue::kAllSoundOff)
                engine().onAllSoundOff();
            else if (e->status == 0)
                engine().noteEvent(e->note, e->velocity, e->channel);
            else
                applyMessage(e->status, e->note, e->velocity);
        }
    }
    // Audio thread: every event still queued, whatever its offset (an event past the core's
    // last step of the block takes effect from the block's end; dropped, a note-off would
    // leave its note hanging).
    void deliverRest() noexcept { deliverDue(std::numeric_limits<int32_t>::max()); }

    // Audio thread, a MIDI program change: the preset menu (index, standing at current) moves
    // to entry number of the current sub-bank through apply(index, value), armed so that the
    // load it asks for runs on the message thread. False, with nothing armed or moved, when
    // the sub-bank is empty or the menu already stands there.
    template <typename Apply>
    bool moveToProgram(int32_t number, int32_t index, float current, Apply&& apply) noexcept
    {
        float v;
        if (!DeferredProgramChange::menuMove(number, presetPosition.presetCount, current, v))
            return false;
        programChange.arm();
        apply(index, v);
        return true;
    }

    // Audio thread: a controller that drives parameters; learnt when a learn is under way, and
    // the new target of its ramps.
    void takeController(int controller, int value) noexcept
    {
        learn.learn(controller);
        ramps.setTarget(controller, static_cast<float>(value) * kInverse127);
    }

    // Audio thread: one step of the controller ramps, each value to every parameter its
    // controller drives.
    void updateRamps() noexcept
    {
        ramps.update(
            [this](int32_t controller, float value) noexcept
            {
                for (const int32_t p :
                     controllerMap.parametersOfController[static_cast<size_t>(controller)])
                    if (p >= 0)
                        engine().applyParameter(p, value);
            });
    }

    // How the step loop of a block ends.
    enum class StepEnd
    {
        whenCoreStops,    // when a step renders nothing
        atBlockEnd,       // also before a step once the block is full
        whenFullAndNoMore // also after a step that fills the block with nothing more due
    };

    // Audio thread: the block in the core's own steps. Before each step the events due by
    // then and one ramp step; step(position, count, more) renders from position, count
    // frames asked, and sets count to the frames it rendered. The frames rendered.
    template <StepEnd End, typename Step>
    int32_t runSteps(int32_t frames, Step&& step) noexcept
    {
        int32_t at = 0;
        for (;;)
        {
            deliverDue(at);
            updateRamps();
            int count = frames - at;
            int more = 0;
            if (End == StepEnd::atBlockEnd && count <= 0)
                break;
            step(at, count, more);
            if (count <= 0)
                break;
            at += count;
            if (End == StepEnd::whenFullAndNoMore && at >= frames && more == 0)
                break;
        }
        return at;
    }

    // A step for runSteps (audio thread) of a core that renders two channels from a position,
    // as processReplacing / processAccumulating(count, left, right, more).
    template <bool Accumulate, typename Core>
    static auto stereoStep(Core& core, float** outputs) noexcept
    {
        return [&core, outputs](int32_t at, int& count, int& more) noexcept
        {
            if (Accumulate)
                core.processAccumulating(count, outputs[0] + at, outputs[1] + at, more);
            else
                core.processReplacing(count, outputs[0] + at, outputs[1] + at, more);
        };
    }

    // Audio thread: what the core did not deliver stays silent.
    template <bool Accumulate>
    static void silenceRest(float** outputs, int32_t from, int32_t frames) noexcept
    {
        if (Accumulate || from >= frames)
            return;
        for (int c = 0; c < 2; ++c)
            std::memset(outputs[c] + from, 0, static_cast<size_t>(frames - from) * sizeof(float));
    }

    // --- Defaults of the replaceable hooks ------------------------------------------------
    bool passesChannel(int) const noexcept { return true; }
    int32_t eventOffset(VstInt32 deltaFrames) const noexcept { return deltaFrames; }
    bool takesMessage(int status) const noexcept
    {
        const int kind = status & 0xF0;
        return kind == 0xB0 || kind == 0xA0 || kind == 0xD0 || kind == 0xE0 || kind == 0xC0;
    }
    void onClock(int32_t, bool) noexcept {}
    void onSystemMessage(int) noexcept {}
    bool mayRender() const noexcept { return started; }
    void onBlockRefused() noexcept {}

    RenderGuard guard;
    // Changes from threads that do not own the state; taken at the next render's top.
    ParameterInbox inbox;
    BoundedEventQueue events{kEventQueueSize};
    ControllerMap controllerMap;
    ControllerLearn learn{controllerMap, kLearnListSize};
    ParameterRamps ramps;
    DeferredProgramChange programChange{[this] { engine().runDeferredLoad(); }};
    PresetPosition presetPosition;
    // The tempo the engine last took (render, or the start on the message thread).
    double tempo = kDefaultTempo;
    // Set by the engine's start (message thread) once its core is ready to render.
    bool started = false;

private:
    template <bool Accumulate>
    void render(float** inputs, float** outputs, VstInt32 frames) noexcept
    {
        if (frames < 0)
            frames = 0;
        if (!guard.enterRender() || !engine().mayRender() || outputs == nullptr ||
            outputs[0] == nullptr || outputs[1] == nullptr)
        {
            // Whole-program work is under way (or the instance cannot play): the block is
            // silence and the queued events, controllers included, wait for the next render.
            if (!Accumulate)
                zeroStereoOutputs(outputs, frames);
            events.holdForNextBlock();
            engine().onBlockRefused();
            guard.leaveRender();
            return;
        }
        engine().template renderOwned<Accumulate>(inputs, outputs, frames);
        guard.leaveRender();
    }
};

template <class Engine>
VstInt32 EnginePlugin<Engine>::processEvents(VstEvents* list)
{
    if (list == nullptr)
        return 1;
    // Notes are only queued. What changes the record or the core is applied at once when the
    // state is this thread's; while a section is open on another thread it is held in the
    // queue, in order, and applied by the next render that runs.
    const bool stateOwned = guard.enterRender();
    // Changes posted before this list come before its messages.
    if (stateOwned)
        takePostedParameters();
    for (VstInt32 i = 0; i < list->numEvents; ++i)
    {
        const VstEvent* event = vstEventAt(list, i);
        if (event == nullptr || event->type != kVstMidiType)
            continue;
        const auto* midi = reinterpret_cast<const VstMidiEvent*>(event);
        const int status = static_cast<uint8_t>(midi->midiData[0]);
        const int data1 = static_cast<uint8_t>(midi->midiData[1]) & 0x7F;
        const int data2 = static_cast<uint8_t>(midi->midiData[2]) & 0x7F;
        const int channel = status & 0x0F;
        if (!engine().passesChannel(status))
            continue;
        const int32_t offset = engine().eventOffset(midi->deltaFrames);
        const int kind = status & 0xF0;
        if (kind == 0x90 || kind == 0x80)
        {
            // A full queue drops (and counts) the newest event.
            events.push(data1, kind == 0x90 ? data2 : 0, channel, offset);
            continue;
        }
        if (kind == 0xB0 && data1 >= 123)
        {
            events.push(-1, 0, channel, offset);
            continue;
        }
        // All sound off takes its place among the notes: the notes after it still sound.
        if (kind == 0xB0 && data1 == 120)
        {
            events.push(BoundedEventQueue::kAllSoundOff, 0, channel, offset);
            continue;
        }
        if (status == 0xF8)
        {
            engine().onClock(offset, stateOwned);
            continue;
        }
        if (!engine().takesMessage(status))
            continue;
        if (stateOwned)
            applyMessage(status, data1, data2);
        else
            events.pushMessage(status, data1, data2, offset);
    }
    guard.leaveRender();
    return 1;
}
