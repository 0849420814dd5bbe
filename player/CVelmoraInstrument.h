#pragma once

// An engine proxy: the player's handle on one engine object. It loads the engine, maps the
// player's 17 performance parameters onto the engine's own parameters, hands it presets,
// feeds it MIDI at sample offsets and renders it in sub-blocks of 44 samples.
//
// Threads: render, sendMidiEvent and setParameter may run on the audio thread (the last
// also on host threads); everything else runs on the message thread. The proxy takes no
// lock: the filter's callback lock orders rendering against engine switches.

#include "engine_framework/IVelmoraPlugin.h"
#include "player/CPluginTraits.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

// Where controller events the engine must not see go: the MIDI manager, which sets the
// player parameter assigned to that controller. Audio thread, during rendering.
class ControllerEventSink
{
public:
    virtual void applyControllerValue(const juce::MidiMessage& controller) noexcept = 0;

protected:
    ~ControllerEventSink() = default;
};

// A preset's place in its engine: the bank tree indexes for engines 0 to 5, the preset's
// "idj" text for engine F (which selects by name), and its "preset_type" attribute, which
// decides whether the engine applies its melodic defaults.
struct PresetLocation
{
    int32_t bank = 0;
    int32_t subBank = 0;
    int32_t preset = 0;
    std::string name;
    juce::String presetType;
};

class CVelmoraInstrument : public IPerfParam
{
public:
    static constexpr int kSubBlockSize = 44;
    static constexpr int kNameBufferSize = IVelmoraPlugin::kTextBufferSize;

    // The performance-setting operations (types as the engine interface defines them).
    int getPerfParamInfo(int type) override;
    int getPerfParam(int type) override;
    void setPerfParam(int type, int value) override;

    // Closes the engine through its dispatcher; the engine object itself stays allocated
    // (its close deletes its plug-in instance), as engines expect.
    virtual ~CVelmoraInstrument();

    virtual int32_t getEngineId() const = 0;
    virtual juce::String getEngineName() const;
    virtual void onCreated() {}
    // Creates the engine object; 0 on success, else -3, -4 or -5.
    virtual int32_t load() = 0;
    virtual void setSampleRate(float rate);
    virtual void resetParameterMapping();
    virtual void setParameter(int32_t performanceIndex, float value);
    virtual float getParameter(int32_t performanceIndex);
    virtual void afterPresetLoaded() {}
    virtual void setTune(float userTune) = 0;
    virtual float getTune();
    virtual int32_t getNumEngineParameters();
    virtual int32_t getEngineFlag();
    virtual juce::String getParameterShortName(int32_t index, bool direct);
    virtual juce::String getParameterLongName(int32_t index, bool direct);
    virtual void setParameterMapping(int32_t performanceIndex, int32_t engineParameter);
    virtual bool isFactoryBank(int32_t bank);
    virtual int32_t getNumBanks();
    virtual int32_t getNumSubBanks(int32_t bank);
    virtual int32_t getNumPresets(int32_t bank, int32_t subBank);
    virtual juce::String getBankName(int32_t bank);
    virtual juce::String getSubBankName(int32_t bank, int32_t subBank);
    virtual juce::String getPresetName(int32_t bank, int32_t subBank, int32_t preset);
    // Selects the preset in the engine, takes the engine's tune as the new tune base and
    // runs the engine's parameter fix-ups (melodic presets get the melodic check).
    virtual void loadPreset(const PresetLocation& location);
    virtual void getVoiceMode(int32_t* voiceCount, bool* unison);
    virtual bool isFullPlugin() { return false; }
    virtual void reservedHook() {}
    // 0 when no engine is loaded.
    virtual VstIntPtr dispatcher(int32_t opcode, int32_t index, VstIntPtr value, void* ptr,
                                 float opt);
    // Nothing when no engine is loaded.
    virtual void processReplacing(float** inputs, float** outputs, int32_t frames);
    // Message thread: gives the engine its idle (effIdle), where it runs what it deferred to
    // the message thread, such as the preset load a MIDI program change asked for. An engine
    // file inside the player has no message loop of its own to run it; the player idles
    // every engine it holds. Without an engine nothing happens.
    virtual void idle();

    // Renders one host block into output (two channels), adding when accumulate is set,
    // with this block's events (in time order) delivered at their offsets inside each
    // 44-sample sub-block. Audio thread; allocates nothing.
    void render(juce::AudioSampleBuffer& output, bool accumulate, const juce::MidiBuffer& events,
                ControllerEventSink* controllers) noexcept;

    // One event to the engine as a one-event list at the given offset, except controllers
    // other than 64 and 120-127, which go to the controller sink instead. Audio thread.
    void sendMidiEvent(const juce::uint8* data, int numBytes, int offset,
                       ControllerEventSink* controllers) noexcept;

    // True for the preset types whose engines get the melodic check after loading.
    static bool isMelodicPresetType(const juce::String& presetType);

    IVelmoraPlugin* getEngine() const noexcept { return engine; }
    // The map as it is now, entry by entry.
    PerformanceMap getPerformanceMap() const noexcept;
    float getTuneBase() const noexcept { return tuneBase; }

protected:
    explicit CVelmoraInstrument(const PerformanceMap& defaultMap);

    // Selects the preset in the engine (engine F overrides it to select by name).
    virtual void selectPresetInEngine(const PresetLocation& location);
    virtual int32_t getTuneParameter() const = 0;

    IVelmoraPlugin* engine = nullptr;

    // Set by the proxies of the compiled-in engine, whose engine objects this program made
    // itself and deletes after closing them; engine files keep theirs for the process.
    bool ownsEngineObject = false;
    // The message thread installs a preset's mapping while the host's threads and the audio
    // thread map their parameters through it: each entry is read and written whole.
    std::array<std::atomic<int32_t>, kNumPerformanceParameters> performanceMap{};
    float tuneBase = 0.5f;

    // The engine parameter a performance parameter maps to; -1 for none.
    int32_t mappedParameter(int32_t performanceIndex) const noexcept;

private:
    const PerformanceMap& defaultPerformanceMap;

    JUCE_DECLARE_NON_COPYABLE(CVelmoraInstrument)
};
