#pragma once

// solvaneLib: engine A's engine object, the face "solvane.dll" hands to the player. It owns
// one Solvane and forwards the engine interface to it, with engine A's own answers for the
// five performance settings, the parameter count, the voice mode and the two matrix fix-ups
// (the modulation wheel and the LFO wired into a preset that does not use them).
//
// Threads: processReplacing and dispatcher with MIDI events on the audio thread; the rest on
// the message thread, as the engine interface states.

#include "engine_framework/IVelmoraPlugin.h"

namespace solvane
{
class Solvane;

class solvaneLib final : public IVelmoraPlugin
{
public:
    static constexpr int kParameterCount = 152;
    static constexpr int kBendRangeInfo = 3072;
    static constexpr int kPolyModeInfo = 7;
    static constexpr int kStepMask = 0x1FBBFC00;

    explicit solvaneLib(audioMasterCallback hostCallback);
    ~solvaneLib() override;

    solvaneLib(const solvaneLib&) = delete;
    solvaneLib& operator=(const solvaneLib&) = delete;

    // The entry's work: the engine object, or null when it or its instance cannot be made.
    static IVelmoraPlugin* create(audioMasterCallback hostCallback) noexcept;

    int getPerfParamInfo(int type) override;
    int getPerfParam(int type) override;
    void setPerfParam(int type, int value) override;
    void reserved3(int, int) override {}
    VstIntPtr dispatcher(int opcode, int index, VstIntPtr value, void* ptr, float opt) override;
    void processReplacing(float** inputs, float** outputs, int frames) override;
    void setSampleRate(float rate) override;
    void setParameter(int index, float value) override;
    float getParameter(int index) override;
    int getNumParameters() override { return kParameterCount; }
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
    int isParameterOffered(int) override { return 1; } // every parameter is offered
    void reserved23() override {}
    int resetParameters() override;
    int checkParameters() override;
    int checkState(bool reset, bool check) override;

    Solvane* getInstance() const noexcept { return instance; }

private:
    bool isLineFree(int line);
    bool canAddLines(int a, int b, int freeNeeded);
    void addLine(int input, int output, float amount);

    Solvane* instance = nullptr;
};

} // namespace solvane
