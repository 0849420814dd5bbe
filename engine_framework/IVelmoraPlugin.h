#pragma once

// The engine interface: the one face through which the player drives every engine.
//
// Engine files are separate deliverables loaded at run time (and engine D comes from
// outside this tree), so this is a binary contract: the virtual operations below are
// declared in exactly this order, the classes have no data members, and nothing else may
// be added. IPerfParam carries the first three operations (a preset's performance
// settings) and has no virtual destructor; the destructor of IVelmoraPlugin is its last
// operation.
//
// Text arguments are caller-supplied buffers (the player passes kTextBufferSize bytes)
// that receive a zero-terminated string.
//
// Threads: processReplacing and dispatcher with MIDI events (opcode 25) come from the audio
// thread; everything else from the message thread.

#include "platform/vst2/VstAbi.h"

#include <cstdint>

class IPerfParam
{
public:
    // Performance types 1 to 5: pitch-bend range, poly mode, polyphony, sequencer step
    // size, tempo sync. Any other type describes as 0, reads as 0 and is ignored when set.
    virtual int getPerfParamInfo(int type) = 0;
    virtual int getPerfParam(int type) = 0;
    virtual void setPerfParam(int type, int value) = 0;

protected:
    // Never deleted through this face; engines delete through IVelmoraPlugin.
    ~IPerfParam() = default;
};

class IVelmoraPlugin : public IPerfParam
{
public:
    static constexpr int kTextBufferSize = 256;

    virtual void reserved3(int, int) = 0;
    // Passes the arguments to the engine instance's VST 2 dispatcher; after opcode 1
    // (close) only the destructor may still be called.
    virtual VstIntPtr dispatcher(int opcode, int index, VstIntPtr value, void* ptr, float opt) = 0;
    virtual void processReplacing(float** inputs, float** outputs, int frames) = 0;
    virtual void setSampleRate(float rate) = 0;
    virtual void setParameter(int index, float value) = 0;
    virtual float getParameter(int index) = 0;
    virtual int getNumParameters() = 0;
    virtual void getParameterName(int index, char* text) = 0;
    virtual void getParameterLongName(int index, char* text) = 0;
    virtual bool isFactoryBank(int bank) = 0;
    virtual int getNumBanks() = 0;
    virtual int getNumSubBanks(int bank) = 0;
    virtual int getNumPresets(int bank, int subBank) = 0;
    virtual void getBankName(char* text, int bank) = 0;
    virtual void getSubBankName(char* text, int bank, int subBank) = 0;
    virtual void getPresetName(char* text, int bank, int subBank, int preset) = 0;
    virtual void selectPreset(int bank, int subBank, int preset) = 0;
    virtual void selectPresetByName(const char* name) = 0;
    virtual bool getVoiceMode(int* voices, bool* unison) = 0;
    // Non-zero when the engine offers parameter index to the player (slot 22).
    virtual int isParameterOffered(int index) = 0;
    virtual void reserved23() = 0;
    virtual int resetParameters() = 0;
    virtual int checkParameters() = 0;
    virtual int checkState(bool reset, bool check) = 0;
    virtual ~IVelmoraPlugin() = default;
};

// The entry every engine file exports: creates the engine's object for the given host
// callback, or answers null when it cannot. Called on the message thread.
using MainPluginEntry = IVelmoraPlugin* (*)(audioMasterCallback hostCallback);

// The exported symbol's name.
inline constexpr const char* kMainPluginEntryName = "main_plugin";
