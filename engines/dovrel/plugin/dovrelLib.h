#pragma once

// dovrelLib: engine E's engine object, the compiled-in counterpart of an engine file's
// main_plugin. It owns one Dovrel instance and forwards each operation of the engine
// interface to it (its parameters, bank tree and preset selection). Both models share this
// code; each object has its own instance, bank tree and parameter set.
//
// After dispatcher opcode 1 (close) the instance is gone and only the destructor may still
// be called; every other operation then answers as for a missing engine (0, empty texts).
//
// Threads: processReplacing and dispatcher with MIDI events (opcode 25) on the audio thread;
// everything else on the message thread.

#include "engine_framework/IVelmoraPlugin.h"

#include <memory>

class SessionPaths;

namespace dovrel
{
class Dovrel;

enum class DovrelModel
{
    model3,
    modelQX
};

class dovrelLib final : public IVelmoraPlugin
{
public:
    static constexpr int announcedParameterCount = 156;

    // paths: the proxy's store settings for its model; they must outlive the object. Null
    // gives the instance its own QX settings.
    dovrelLib(audioMasterCallback hostCallback, const SessionPaths* paths);
    // As above, the object keeping the settings.
    dovrelLib(audioMasterCallback hostCallback, std::unique_ptr<SessionPaths> ownedPaths);
    ~dovrelLib() override;

    dovrelLib(const dovrelLib&) = delete;
    dovrelLib& operator=(const dovrelLib&) = delete;

    int getPerfParamInfo(int type) override;
    int getPerfParam(int type) override;
    void setPerfParam(int type, int value) override;
    void reserved3(int, int) override {}
    VstIntPtr dispatcher(int opcode, int index, VstIntPtr value, void* ptr, float opt) override;
    void processReplacing(float** inputs, float** outputs, int frames) override;
    void setSampleRate(float rate) override;
    void setParameter(int index, float value) override;
    float getParameter(int index) override;
    int getNumParameters() override { return announcedParameterCount; }
    void getParameterName(int index, char* text) override;
    void getParameterLongName(int index, char* text) override;
    bool isFactoryBank(int bank) override;
    int getNumBanks() override;
    int getNumSubBanks(int bank) override;
    int getNumPresets(int bank, int subBank) override;
    void getBankName(char* text, int bank) override;
    void getSubBankName(char* text, int bank, int subBank) override;
    void getPresetName(char* text, int bank, int subBank, int preset) override;
    void selectPreset(int bank, int subBank, int preset) override;
    void selectPresetByName(const char*) override {}
    bool getVoiceMode(int* voices, bool* unison) override;
    int isParameterOffered(int) override { return 1; }
    void reserved23() override {}
    int resetParameters() override;
    int checkParameters() override;
    int checkState(bool reset, bool check) override;

    // The instance, null after close (or when it could not be built).
    Dovrel* getInstance() const noexcept { return instance; }

private:
    std::unique_ptr<SessionPaths> ownedPaths;
    Dovrel* instance = nullptr;
};

// The store settings of a model: identifier, tag "DOVREL", the model's registry key
// ("Software\Velmora\Wavorium\Dovrel3" or "...\DovrelQX"), the not-installed message, the
// bank file type and the file codes.
std::unique_ptr<SessionPaths> makeDovrelSessionPaths(DovrelModel model);

// The engine object for a model, keeping its own store settings; null when the engine
// cannot be built (the player then reports load result -5). Message thread.
IVelmoraPlugin* createDovrelLib(DovrelModel model, audioMasterCallback hostCallback);
// The same with settings the caller built (for instance from its own record).
IVelmoraPlugin* createDovrelLib(audioMasterCallback hostCallback,
                                std::unique_ptr<SessionPaths> paths);
} // namespace dovrel
