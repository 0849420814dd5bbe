#pragma once

// Engine F's engine object: the engine interface the player drives, over the VST 2 shell
// (JuceVSTWrapper in its engine F form) and the plug-in filter the shell owns.
//
// Engine F's message thread: the engine file carries its own copy of the GUI library, whose
// message loop runs on a thread of its own (PluginMessageThread), started with the first
// engine object and stopped with the last. The filter, its timer and the shell are created
// and destroyed there, and every call that edits assignments or presets runs there: a
// call from another thread waits for it. A parameter set never waits, from any thread:
// the filter posts it and its next render takes it (or its message thread, while no audio
// runs). Reads (parameters, names, voice mode) run on the caller's thread.
//
// After the close opcode the shell and the filter are gone and every later call does
// nothing (reads answer 0 or an empty text); only the destructor remains.

#include "engine_framework/IVelmoraPlugin.h"
#include "engines/meridan/plugin/MeridanAudioFilter.h"
#include "plugin_filter/JuceVSTWrapper.h"
#include "plugin_filter/PluginMessageThread.h"

namespace meridan
{
class Meridan6Lib final : public IVelmoraPlugin
{
public:
    static constexpr int kNumParameters = 1010;

    // Any thread but the audio thread: builds the filter and the shell on the message
    // thread. isUsable() tells whether the filter initialised.
    Meridan6Lib(audioMasterCallback host, const VelmoraFindFolder& folder);
    ~Meridan6Lib() override;

    bool isUsable() const noexcept { return filter != nullptr; }
    MeridanAudioFilter* getFilter() const noexcept { return filter; }

    int getPerfParamInfo(int type) override;
    int getPerfParam(int type) override;
    void setPerfParam(int type, int value) override;
    void reserved3(int, int) override {}
    VstIntPtr dispatcher(int opcode, int index, VstIntPtr value, void* ptr, float opt) override;
    void processReplacing(float** inputs, float** outputs, int frames) override;
    void setSampleRate(float rate) override;
    void setParameter(int index, float value) override;
    float getParameter(int index) override;
    int getNumParameters() override { return kNumParameters; }
    void getParameterName(int index, char* text) override;
    void getParameterLongName(int index, char* text) override;
    bool isFactoryBank(int) override { return true; }
    int getNumBanks() override { return 1; }
    int getNumSubBanks(int) override { return 1; }
    int getNumPresets(int, int) override;
    void getBankName(char* text, int index) override;
    void getSubBankName(char* text, int index, int) override;
    void getPresetName(char* text, int index, int mode, int) override;
    void selectPreset(int, int, int) override {}
    void selectPresetByName(const char* name) override;
    bool getVoiceMode(int* voices, bool* unison) override;
    int isParameterOffered(int) override { return 1; }
    void reserved23() override {}
    int resetParameters() override;
    int checkParameters() override;
    int checkState(bool reset, bool check) override;

private:
    static void copyText(const juce::String& text, char* dest);
    // Multi number index of the multi filter manager's list, or null. Message thread.
    VelmoraPreset* multiAt(int index);

    juce::SharedResourcePointer<PluginMessageThread> messageThread;
    JuceVSTWrapper* shell = nullptr;
    MeridanAudioFilter* filter = nullptr;
};
} // namespace meridan
