#pragma once

// The extended plug-in class of the format's version 2: events, time information, pins,
// categories, identity strings, can-do queries and the host calls that go with them.
// Dispatcher opcodes from effProcessEvents on are routed here; the rest go to
// AudioEffect. Pointer arguments are checked before any virtual is called (see
// AudioEffect.h for the rules the base keeps at the host boundary).

#include "platform/vst2/AudioEffect.h"

class AudioEffectX : public AudioEffect
{
public:
    AudioEffectX(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams);
    ~AudioEffectX() override = default;

    VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                         float opt) override;

    // Asks the host for MIDI events when the effect is a synth (older hosts need it).
    void resume() override;

    // --- Operations the host reaches through the dispatcher -------------------------
    // Events of one block, before its processing call; answers 1 when taken. The list and
    // its entries come from the host: a null entry or an unknown type must be skipped.
    virtual VstInt32 processEvents(VstEvents* /*events*/) { return 0; }
    virtual bool canParameterBeAutomated(VstInt32 /*index*/) { return true; }
    // A null text asks whether the conversion is offered at all.
    virtual bool string2parameter(VstInt32 /*index*/, char* /*text*/) { return false; }
    virtual VstInt32 getNumCategories() { return 1; }
    virtual bool getProgramNameIndexed(VstInt32 /*category*/, VstInt32 /*index*/, char* /*text*/)
    {
        return false;
    }
    virtual bool copyProgram(VstInt32 /*destination*/) { return false; }
    virtual bool getInputProperties(VstInt32 /*index*/, VstPinProperties* /*properties*/)
    {
        return false;
    }
    virtual bool getOutputProperties(VstInt32 /*index*/, VstPinProperties* /*properties*/)
    {
        return false;
    }
    virtual VstPlugCategory getPlugCategory();
    virtual bool setBypass(bool /*onOff*/) { return false; }
    virtual bool getEffectName(char* /*name*/) { return false; }
    virtual bool getVendorString(char* /*text*/) { return false; }
    virtual bool getProductString(char* /*text*/) { return false; }
    virtual VstInt32 getVendorVersion() { return 0; }
    virtual VstIntPtr vendorSpecific(VstInt32 /*index*/, VstIntPtr /*value*/, void* /*ptr*/,
                                     float /*opt*/)
    {
        return 0;
    }
    // kVstCanDoYes, kVstCanDoNo or kVstCanDoUnknown.
    virtual VstInt32 canDo(char* /*text*/) { return kVstCanDoUnknown; }
    // Samples of sound after the input stops; 0 = unknown, 1 = none.
    virtual VstInt32 getTailSize() { return 0; }
    virtual bool setViewPosition(VstInt32 /*x*/, VstInt32 /*y*/) { return false; }
    // True when the editor needs the computer keyboard (effKeysRequired answers 0 then).
    virtual bool keysRequired() { return false; }
    virtual VstInt32 getVstVersion() { return kVstVersion; }
    virtual VstInt32 getMidiProgramName(VstInt32 /*channel*/, MidiProgramName* /*name*/)
    {
        return 0;
    }
    virtual VstInt32 getCurrentMidiProgram(VstInt32 /*channel*/, MidiProgramName* /*current*/)
    {
        return -1;
    }
    virtual bool beginSetProgram() { return false; }
    virtual bool endSetProgram() { return false; }
    virtual VstInt32 startProcess() { return 0; }
    virtual VstInt32 stopProcess() { return 0; }
    virtual bool setProcessPrecision(VstInt32 /*precision*/) { return false; }
    virtual VstInt32 getNumMidiInputChannels() { return 0; }
    virtual VstInt32 getNumMidiOutputChannels() { return 0; }
    // Stores both without calling setSampleRate or setBlockSize (the format's default).
    virtual void setBlockSizeAndSampleRate(VstInt32 newBlockSize, float newSampleRate)
    {
        blockSize = newBlockSize;
        sampleRate = newSampleRate;
    }

    // --- Host calls -------------------------------------------------------------------
    // The host's transport for this block, or null; filter: the kVst...Valid flags wanted.
    // The record belongs to the host and is valid until the next host call.
    virtual VstTimeInfo* getTimeInfo(VstInt32 filter);
    virtual bool sendVstEventsToHost(VstEvents* events);
    // Asks the host for MIDI events (older hosts need it at resume).
    virtual bool wantEvents(VstInt32 filter = 1);
    // Ask the host; keep and answer the stored value when it gives none.
    virtual float updateSampleRate();
    virtual VstInt32 updateBlockSize();
    virtual VstInt32 canHostDo(char* text);
    // text: at least kVstMaxVendorStrLen + 1 bytes (product likewise).
    virtual bool getHostVendorString(char* text);
    virtual bool getHostProductString(char* text);
    virtual VstInt32 getHostVendorVersion();
    virtual bool sizeWindow(VstInt32 width, VstInt32 height);
    virtual bool updateDisplay();
    virtual bool ioChanged();
    virtual VstInt32 getInputLatency();
    virtual VstInt32 getOutputLatency();
    virtual VstInt32 getCurrentProcessLevel();
};
