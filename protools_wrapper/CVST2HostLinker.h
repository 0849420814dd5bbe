#pragma once

// One VST 2 effect of the player's VST build, driven for one Pro Tools instance (or for the
// probe of the type registration): loads the build, creates the effect through its entry
// `main` with HostCallback, keeps its facts, and closes and unloads it again.
//
// Live linkers are kept in a process-wide list that HostCallback searches by effect. The
// effect may call back on any thread, the audio thread included, while instances come and
// go: the list is a fixed table of slots read without a lock (a reader counts itself into
// the slot it found; unregistering clears the slot and waits for its readers), and only
// registration and unregistration (host threads) take a lock between themselves. Each
// linker has its own time record, so instances on different threads never share one.

#include "platform/vst2/VstAbi.h"
#include "protools_wrapper/VstDllPath.h"

#include <cstdint>
#include <memory>

class CVWrapperProcess;
class XVelmoraHelper;

class CVST2HostLinker
{
public:
    static constexpr VstInt32 kKind = vstFourCC('V', 'S', 'T', 'w');
    static constexpr int32_t kExtraValueBase = 100000;
    static constexpr int32_t kMaxLinkers = 256;

    // Loads and creates (throws CDAEError -7055 when the build or its entry cannot be
    // loaded, -7054 when the entry makes no effect). Host user-interface thread.
    CVST2HostLinker(const VstDllPath* path, CVWrapperProcess* process);
    virtual ~CVST2HostLinker();
    CVST2HostLinker(const CVST2HostLinker&) = delete;
    CVST2HostLinker& operator=(const CVST2HostLinker&) = delete;

    // Editor (host user-interface thread): see CVWrapperProcess::SetViewPort.
    void openEditor(void* hostWindow);
    // Sends opcode 15 (editor close), then destroys the editor host window.
    void closeEditor();
    bool isEditorOpen() const noexcept;

    void setParameter(int32_t index, float value) noexcept;
    // The effect's parameter 100000 + slot, the value as a float.
    void setExtraValue(int32_t slot, int32_t value) noexcept;
    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
                       void* ptr = nullptr, float opt = 0.0f);

    AEffect* getEffect() const noexcept { return effect; }
    int16_t getInputs() const noexcept { return inputs; }
    int16_t getOutputs() const noexcept { return outputs; }
    int32_t getParameters() const noexcept { return parameters; }
    int32_t getUniqueId() const noexcept { return uniqueId; }
    int32_t getKind() const noexcept { return kind; }
    const char* getName() const noexcept { return name.get(); }

    // Effect's threads: the VST 2 host callback of every linker's effect.
    static VstIntPtr HostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                  void* ptr, float opt);
    // Live linkers (for tests).
    static int32_t liveCount() noexcept;

private:
    VstIntPtr answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);
    void registerLinker();
    void unregisterLinker() noexcept;

    AEffect* effect = nullptr;
    CVWrapperProcess* process = nullptr;
    int16_t inputs = 0;
    int16_t outputs = 0;
    int32_t parameters = 0;
    int32_t uniqueId = 0;
    int32_t kind = kKind;
    std::unique_ptr<XVelmoraHelper> helper;
    std::unique_ptr<char[]> name;
    VstTimeInfo timeInfo{};
    int32_t slot = -1;
};
