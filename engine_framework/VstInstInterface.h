#pragma once

// The instrument-side face of every engine plug-in class: what the framework and the
// engine's own code reach besides the VST 2 operations (parameters as integers, notes, texts,
// MIDI learn and controller assignment, host calls). 22 operations in this order.
//
// Texts returned as pointers live in the instance's internal buffer, valid until the next
// text call. Threads: noteEvent on the audio thread; the rest on the message thread.

class SessionPaths;

class VstInstInterface
{
public:
    virtual ~VstInstInterface() = default;

    virtual void setParameter(int index, float value) = 0;
    virtual void setParameterAutomated(int index, float value) = 0;
    virtual float getParameter(int index) = 0;
    virtual void setParameterInt(int index, int value) = 0;
    virtual int getParameterInt(int index) = 0;
    virtual void noteEvent(int note, int velocity, int channel) = 0;
    virtual const char* getParameterDisplay(int index) = 0;
    virtual const char* getParameterLongName(int index) = 0;
    virtual void assignController(int index, int controller) = 0;
    virtual int getAssignedController(int index) = 0;
    virtual void addLearnParameter(int index) = 0;
    virtual void clearLearnParameters() = 0;
    virtual void clearAllControllers() = 0;
    virtual void clearController(int controller) = 0;
    virtual bool isParameterValid(int index) = 0;
    virtual int reserved15(int) = 0;
    // These five keep the VST 2 base's forms, so that one operation of the plug-in class
    // answers both faces.
    virtual bool beginEdit(int index) = 0;
    virtual bool endEdit(int index) = 0;
    virtual bool sizeWindow(int width, int height) = 0;
    virtual bool getVendorString(char* text) = 0;
    virtual bool getHostVendorString(char* text) = 0;
    virtual const SessionPaths* getSessionPaths() = 0;
};
