/*
 * Drives one VST 2 effect from creation to closing and answers the requests it sends back to its
 * host. The constructor loads the build, creates the effect, copies its facts and enters it in the
 * slot table as its last step. HostCallback receives the requests of all the effects, finds the
 * linker that belongs to the calling effect in that table and lets answer turn the request into
 * calls on the owning process. Destruction runs the other way: out of the table first, then close,
 * then unload.
 */
#include "protools_wrapper/CVST2HostLinker.h"

#include "platform/protools/HostServices.h"
#include "platform/protools/ProToolsTypes.h"
#include "protools_wrapper/CVWrapperProcess.h"
#include "protools_wrapper/XVelmoraHelper.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

namespace
{
// One slot of the instance list. A reader increments users, then checks that the slot still
// holds its effect; unregistering clears the effect first and then waits until no reader is
// left, so a reader that got in finishes with a live linker and later ones find nothing.
struct Slot
{
    // The key readers search by; null marks a slot that is free or being cleared.
    std::atomic<AEffect*> effect{nullptr};
    // Written before effect and cleared after it, so a reader that sees the effect also sees its
    // linker.
    std::atomic<CVST2HostLinker*> linker{nullptr};
    // Readers now using the slot; registerLinker reuses a slot only once this is 0.
    std::atomic<int32_t> users{0};
};

std::array<Slot, CVST2HostLinker::kMaxLinkers> slots;
std::mutex registration; // serialises registering and unregistering (host threads)
std::atomic<int32_t> liveLinkers{0};

// Holds a found linker while the callback uses it.
class SlotReader
{
public:
    explicit SlotReader(AEffect* effect) noexcept
    {
        // A null effect would otherwise match the first free slot.
        if (effect == nullptr)
            return;
        for (auto& s : slots)
        {
            // Slots of other effects are passed over without touching their counts, so a search
            // does not hold up their unregistering.
            if (s.effect.load(std::memory_order_acquire) != effect)
                continue;
            s.users.fetch_add(1, std::memory_order_acq_rel);
            if (s.effect.load(std::memory_order_acquire) == effect)
            {
                slot = &s;
                linker = s.linker.load(std::memory_order_acquire);
                return;
            }
            // The count must be given back when the slot has changed hands, or unregisterLinker
            // would wait on it for ever.
            s.users.fetch_sub(1, std::memory_order_acq_rel);
        }
    }
    ~SlotReader()
    {
        if (slot != nullptr)
            slot->users.fetch_sub(1, std::memory_order_acq_rel);
    }
    // A copy would take users down twice for one increment.
    SlotReader(const SlotReader&) = delete;
    SlotReader& operator=(const SlotReader&) = delete;

    CVST2HostLinker* get() const noexcept { return linker; }

private:
    Slot* slot = nullptr;
    CVST2HostLinker* linker = nullptr;
};

constexpr const char* kFallbackName = "Velmora Engine";
constexpr const char* kHostName = "ProTools";
// Includes the terminating zero, so a kept name has at most 31 characters.
constexpr size_t kNameBytes = 32;
// The block size the wrapper states with the sample rate (opcode 43).
constexpr VstIntPtr kStatedBlockSize = 44;
} // namespace

CVST2HostLinker::CVST2HostLinker(const VstDllPath* path, CVWrapperProcess* owner)
{
    name = std::make_unique<char[]>(kNameBytes);
    std::memset(name.get(), 0, kNameBytes);
    helper = std::make_unique<XVelmoraHelper>(this);

    if (!helper->load(path))
        throw CDAEError(PTError::kPlugInNotFound); // members free themselves
    // The effect may call HostCallback from inside this call. It has no slot yet, so it gets the
    // fixed version and name answers and 0 for everything else.
    effect = helper->createEffect(&CVST2HostLinker::HostCallback);
    if (effect == nullptr)
        throw CDAEError(PTError::kNoEffect);

    // Null for the probe of CVWrapperGroup, which is why the cases in answer test it before use.
    process = owner;
    uniqueId = effect->uniqueID;
    inputs = static_cast<int16_t>(effect->numInputs);
    outputs = static_cast<int16_t>(effect->numOutputs);
    parameters = effect->numParams;
    kind = kKind;

    // Has 32 bytes beyond the limit for effect names, so an effect that overruns the limit a
    // little still writes inside the buffer.
    char buffer[kVstMaxEffectNameLen + 32] = {};
    buffer[sizeof(buffer) - 1] = '\0';
    const bool named = dispatch(effGetEffectName, 0, 0, buffer) != 0;
    std::snprintf(name.get(), kNameBytes, "%s", named ? buffer : kFallbackName);

    try
    {
        registerLinker();
    }
    catch (...)
    {
        // The destructor does not run for a constructor that throws, so the effect has to be
        // closed here.
        dispatch(effClose);
        effect = nullptr;
        throw;
    }
    ptRecord("CVST2HostLinker \"%s\" id %d", name.get(), uniqueId);
}

CVST2HostLinker::~CVST2HostLinker()
{
    // Comes first: once it returns, callbacks made while the effect closes find no linker and get
    // 0 instead of reaching a half-destroyed object.
    unregisterLinker();
    if (effect != nullptr)
    {
        try
        {
            dispatch(effClose);
        }
        catch (...)
        {
            // A failing close must not keep the library loaded or the instance alive.
        }
        effect = nullptr;
    }
    // Only after effClose, whose code lives in the library being unloaded.
    if (helper != nullptr)
        helper->unload();
    helper.reset();
    name.reset();
}

void CVST2HostLinker::registerLinker()
{
    std::lock_guard<std::mutex> lock(registration);
    for (int32_t i = 0; i < kMaxLinkers; ++i)
    {
        auto& s = slots[static_cast<size_t>(i)];
        // A cleared slot can still be counted for a moment by a reader about to recheck it; such a
        // slot is skipped.
        if (s.effect.load() == nullptr && s.users.load() == 0)
        {
            s.linker.store(this, std::memory_order_release);
            s.effect.store(effect, std::memory_order_release);
            slot = i;
            liveLinkers.fetch_add(1);
            return;
        }
    }
    // With kMaxLinkers at 256, a 257th live linker ends here and its constructor fails.
    throw CDAEError(PTError::kOutOfMemory);
}

// Must not run inside a callback of the same effect: the reader further up the stack would keep
// users above 0 and the wait would never end.
void CVST2HostLinker::unregisterLinker() noexcept
{
    if (slot < 0)
        return;
    std::lock_guard<std::mutex> lock(registration);
    auto& s = slots[static_cast<size_t>(slot)];
    s.effect.store(nullptr, std::memory_order_release);
    while (s.users.load(std::memory_order_acquire) != 0)
        std::this_thread::yield();
    s.linker.store(nullptr, std::memory_order_release);
    slot = -1;
    liveLinkers.fetch_sub(1);
}

int32_t CVST2HostLinker::liveCount() noexcept
{
    return liveLinkers.load();
}

// Without an effect the result is 0, the same as from an effect that does not handle the opcode.
VstIntPtr CVST2HostLinker::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                    float opt)
{
    if (effect == nullptr || effect->dispatcher == nullptr)
        return 0;
    return effect->dispatcher(effect, opcode, index, value, ptr, opt);
}

// The index is not checked against parameters, because setExtraValue uses indices far beyond that
// count.
void CVST2HostLinker::setParameter(int32_t index, float value) noexcept
{
    if (effect != nullptr && effect->setParameter != nullptr)
        effect->setParameter(effect, index, value);
}

// The value is not scaled to 0..1: slot 3 with value -1 sets parameter 100003 to -1.0.
void CVST2HostLinker::setExtraValue(int32_t slotIndex, int32_t value) noexcept
{
    setParameter(kExtraValueBase + slotIndex, static_cast<float>(value));
}

void CVST2HostLinker::openEditor(void* hostWindow)
{
    ERect* rect = nullptr;
    dispatch(effEditGetRect, 0, 0, &rect);
    if (rect == nullptr)
        return; // an effect without an editor: nothing to embed
    // Copied because the rectangle belongs to the effect, which may change it in a later call.
    const ERect r = *rect;
    const PTNativeWindow parent = ptDigiExtNativeWindow(hostWindow);
    if (parent == 0)
        return;
    auto& window = helper->openEditorWindow();
    try
    {
        window.attach(parent);
        const PTNativeWindow child = window.createChild(r.left, r.top, r.right, r.bottom);
        dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(child));
    }
    catch (...)
    {
        // Without a window isEditorOpen reports false and a later closeEditor does nothing. The
        // error goes on to SetViewPort, which returns its code.
        helper->closeEditorWindow();
        throw;
    }
}

void CVST2HostLinker::closeEditor()
{
    // Also makes a second close harmless: effEditClose is sent once for each opened window.
    if (helper->getEditorWindow() == nullptr)
        return;
    // The editor first lets go of its window, while the window it sits in still exists: an
    // X11 editor that destroys its own window inside an already destroyed parent gets a
    // fatal protocol error.
    dispatch(effEditClose);
    helper->closeEditorWindow();
}

bool CVST2HostLinker::isEditorOpen() const noexcept
{
    return helper != nullptr && helper->getEditorWindow() != nullptr;
}

VstIntPtr CVST2HostLinker::HostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                        VstIntPtr value, void* ptr, float opt)
{
    // These answers need no linker, so they work while the effect is still being created.
    switch (opcode)
    {
    case audioMasterVersion:
        return 2;
    case audioMasterGetVendorString:
    case audioMasterGetProductString:
        if (ptr != nullptr)
            std::memcpy(ptr, kHostName, std::strlen(kHostName) + 1);
        return 1;
    default:
        break;
    }
    // Lives until answer has returned, which keeps unregisterLinker waiting and the linker alive.
    SlotReader reader(effect);
    CVST2HostLinker* linker = reader.get();
    if (linker == nullptr)
        return 0;
    return linker->answer(opcode, index, value, ptr, opt);
}

VstIntPtr CVST2HostLinker::answer(VstInt32 opcode, VstInt32 index, VstIntPtr /*value*/,
                                  void* /*ptr*/, float opt)
{
    switch (opcode)
    {
    case audioMasterAutomate:
        if (process != nullptr && index >= 0)
            process->SetControlValueNormalized(index + CVWrapperProcess::kFirstParameterControl,
                                               opt);
        return 0;
    case audioMasterIdle:
        if (process != nullptr)
            process->DoIdle();
        return 0;
    case audioMasterGetTime:
    {
        // Cleared for each request, so flags stay 0 when no tempo is known. The effect gets a
        // pointer to this record, whose contents last until its next request.
        timeInfo = VstTimeInfo{};
        if (process != nullptr)
        {
            timeInfo.sampleRate = process->GetSampleRate();
            int32_t tempo = 0;
            if (process->getTempo(&tempo))
            {
                timeInfo.tempo = tempo;
                timeInfo.flags = kVstTempoValid;
            }
        }
        return reinterpret_cast<VstIntPtr>(&timeInfo);
    }
    case audioMasterGetSampleRate:
    {
        if (process == nullptr)
            return 0;
        const double rate = process->GetSampleRate();
        // Calls back into the effect while it is still inside its own request, so its dispatcher
        // must allow re-entry. The rate is returned as a whole number.
        dispatch(effSetBlockSizeAndSampleRate, 0, kStatedBlockSize, nullptr,
                 static_cast<float>(rate));
        return static_cast<VstIntPtr>(rate);
    }
    case audioMasterUpdateDisplay:
        if (process != nullptr && effect->getParameter != nullptr)
            for (int32_t i = 0; i < parameters; ++i)
            {
                // There can be fewer controls than parameters, since the process makes none for a
                // parameter that cannot be automated; numbers past the last control are skipped.
                const int32_t control = i + CVWrapperProcess::kFirstParameterControl;
                if (control <= process->GetNumControls())
                    process->SetControlValueNormalized(control, effect->getParameter(effect, i));
            }
        return 0;
    case audioMasterBeginEdit:
        if (process != nullptr)
            process->touchControl(index + CVWrapperProcess::kFirstParameterControl);
        return 0;
    case audioMasterEndEdit:
        if (process != nullptr)
            process->releaseControl(index + CVWrapperProcess::kFirstParameterControl);
        return 0;
    default:
        return 0;
    }
}
