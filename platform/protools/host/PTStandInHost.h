#pragma once

// A small stand-in for the Pro Tools host, for tests and scripts: it opens a plug-in file
// built on the library (WinPlugInOpen with its services, NewPlugIn), registers the group's
// effect types, creates and initialises instances, renders blocks with MIDI through each
// instance's buffered node, moves controls, saves and restores the settings chunk, gives an
// instance a window for its editor and idles it on its tick.
//
// Its services: DigiExt entries 7 and 521 (native window of a host window object, the tick
// the host advances), a tempo interface of version 5 or 6, a window layer (recording, or X11
// when the host is given one), and the record of every library call.
//
// One host at a time per process (the DigiExt entries read it). All calls from one thread,
// which stands for both the host's user-interface and audio threads.

#include "platform/protools/EffectGroup.h"
#include "platform/protools/HostServices.h"
#include "platform/protools/RecordingWindowLayer.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The host's tempo, in version 5 or 6 form.
class PTStandInTempo : public ITempoInterface
{
public:
    int32_t version = 6;
    double tempo = 120.0;
    int32_t meterDenominator = 4;
    int32_t clickValue = 1;
    int32_t beatValue = 1;

    int32_t GetVersion() const override { return version; }
    double GetTempo() const override { return tempo; }
    int32_t GetMeterDenominator() const override { return meterDenominator; }
    void GetClickScale(int32_t& c, int32_t& a) const override
    {
        c = clickValue;
        a = beatValue;
    }
};

// A host plug-in window object: what the library hands a process as its editor window.
struct PTHostWindow
{
    PTNativeWindow native = 0;
};

class PTStandInHost
{
public:
    struct Instance
    {
        CEffectProcess* process = nullptr;
        std::vector<std::vector<float>> inputs, outputs;
        std::vector<float*> inputPointers, outputPointers;
    };

    // windows: the layer the plug-in gets (null: the host's own recording layer).
    explicit PTStandInHost(PTWindowLayer* windows = nullptr);
    ~PTStandInHost(); // ends every instance, deletes the group, closes the file

    // Opens the plug-in file and takes its group; false with a reason in error.
    bool open(const juce::File& plugInFile, std::string& error);
    // For a plug-in linked into the host's own program (tests): the group factory itself.
    bool openLinked(CEffectGroup* (*newPlugIn)(), std::string& error);
    // The group's types (0 or the error code the plug-in reported).
    int32_t registerTypes();
    CEffectGroup* getGroup() const noexcept { return group.get(); }
    CEffectType* getType(size_t index = 0) const;

    // A new initialised instance of type 0 (0 or the error code); the host keeps it.
    int32_t createInstance(Instance** created, int32_t inputs = 2, int32_t outputs = 2);
    size_t numInstances() const noexcept { return instances.size(); }
    Instance& instance(size_t index) { return *instances.at(index); }
    void deleteInstance(size_t index);

    void setSampleRate(Instance& i, double rate);
    // Renders one block (inputs silent); the outputs stay in the instance until the next.
    void render(Instance& i, int32_t samples);
    bool addMidi(Instance& i, int32_t samplePosition, uint8_t status, uint8_t data1, uint8_t data2);
    void setControlNormalized(Instance& i, int32_t control, double position);

    // The settings chunk of id (the whole record), or empty with the error code.
    std::vector<unsigned char> saveChunk(Instance& i, PTFourCC id, int32_t& result);
    int32_t restoreChunk(Instance& i, PTFourCC id, const std::vector<unsigned char>& record);

    // Editor: a window object the host gives the process (SetViewPort), and the host's tick.
    PTHostWindow& makeWindow(PTNativeWindow native);
    void advanceTick() noexcept;
    uint32_t tick() const noexcept;

    PTStandInTempo& tempo() noexcept { return tempoInterface; }
    PTWindowLayer& windowLayer() noexcept { return *windows; }
    RecordingWindowLayer& recordingLayer() noexcept { return ownLayer; }
    // The library's recorded calls so far (from every thread but the audio thread).
    std::vector<std::string> calls() const;
    void clearCalls();
    const PTHostServices& getServices() const noexcept { return services; }

private:
    static void record(void* context, const char* text);
    static void* digiExtEntry(int32_t ordinal);

    RecordingWindowLayer ownLayer;
    PTWindowLayer* windows;
    PTStandInTempo tempoInterface;
    PTHostServices services;
    std::unique_ptr<juce::DynamicLibrary> library;
    std::unique_ptr<CEffectGroup> group;
    std::vector<std::unique_ptr<Instance>> instances;
    std::vector<std::unique_ptr<PTHostWindow>> hostWindows;
    mutable std::mutex logLock;
    std::vector<std::string> log;
    bool linkedOpen = false;
};
