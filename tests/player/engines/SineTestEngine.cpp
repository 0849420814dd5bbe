// A small engine file for the tests: a sine voice that plays the last note it was given,
// and a log of everything the player did to it.

#include "engine_framework/IVelmoraPlugin.h"
#include "tests/player/engines/TestEngineProtocol.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
// Gives the tests an engine whose sound and call history are predictable. The constructor
// questions the host callback, and after that the player's calls update one log, which tests fetch
// through a private dispatcher opcode. Events come in through the dispatcher and set the current
// note, and the next processReplacing call plays it as a sine, unless a constant output has been
// set. Objects are listed when made and not deleted here, so a log can still be read after its
// engine was closed.
constexpr double kTwoPi = 2.0 * 3.14159265358979323846;

class SineTestEngine final : public IVelmoraPlugin
{
public:
    // Calls the host at once, so the callback must be non-null and ready to answer before
    // main_plugin returns.
    explicit SineTestEngine(audioMasterCallback host)
    {
        log.hostVersion = host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f);
        log.hostId = host(nullptr, audioMasterCurrentId, 0, 0, nullptr, 0.0f);
        log.vendorResult = host(nullptr, audioMasterGetVendorString, 0, 0, log.vendor, 0.0f);
        log.timeRecord = host(nullptr, audioMasterGetTime, 0, 0, nullptr, 0.0f);
    }

    // Answering 0 for everything but type 5 lets a test tell a proxy's own answer from one passed
    // on from the engine.
    int getPerfParamInfo(int type) override { return type == 5 ? -1 : 0; }
    int getPerfParam(int type) override { return type >= 0 && type < 8 ? log.perfValues[type] : 0; }
    void setPerfParam(int type, int value) override
    {
        if (type >= 0 && type < 8)
            log.perfValues[type] = value;
    }
    void reserved3(int, int) override {}

    VstIntPtr dispatcher(int opcode, int, VstIntPtr, void* ptr, float opt) override
    {
        switch (opcode)
        {
        case effClose:
            ++log.closeCount;
            return 0;
        case effProcessEvents:
            record(static_cast<const VstEvents*>(ptr));
            return 1;
        case kTestEngineGetLog:
            // The address travels as an integer and points into this object, so the caller sees
            // later changes without asking again.
            return reinterpret_cast<VstIntPtr>(&log);
        case kTestEngineSetConstant:
            // The value comes in the float argument; 0 switches back to the sine voice.
            constant = opt;
            return 0;
        default:
            return 0;
        }
    }

    void processReplacing(float**, float** outputs, int frames) override
    {
        // The counter goes on past the array's end, so numCalls can be larger than the number of
        // stored frame counts.
        if (log.numCalls < TestEngineLog::kMaxCalls)
            log.callFrames[log.numCalls] = frames;
        ++log.numCalls;
        // Until a rate has been set the voice runs at 44100.
        const double rate = log.sampleRate > 0.0f ? log.sampleRate : 44100.0;
        for (int i = 0; i < frames; ++i)
        {
            float v = 0.0f;
            if (constant != 0.0f)
                v = constant;
            else if (note >= 0)
            {
                // Equal temperament around note 69: note 60 gives 440 * 2^(-9/12), about 261.6 Hz.
                const double hz = 440.0 * std::pow(2.0, (note - 69) / 12.0);
                v = static_cast<float>(0.25 * std::sin(phase));
                // The phase carries over between calls, so a note stays continuous across the
                // proxy's 44-frame slices. One subtraction is enough to wrap it while the step
                // stays below a full turn, that is, while hz is below the rate.
                phase += kTwoPi * hz / rate;
                if (phase > kTwoPi)
                    phase -= kTwoPi;
            }
            outputs[0][i] = v;
            outputs[1][i] = v;
        }
    }

    void setSampleRate(float rate) override { log.sampleRate = rate; }
    void setParameter(int index, float value) override
    {
        // Counted before the range check, so a call with a bad index is still visible to a test.
        ++log.numParameterSets;
        if (index >= 0 && index < TestEngineLog::kNumParameters)
            log.parameters[index] = value;
    }
    float getParameter(int index) override
    {
        return index >= 0 && index < TestEngineLog::kNumParameters ? log.parameters[index] : 0.0f;
    }
    // This is only the reported number. Setting and reading are limited by kNumParameters instead,
    // and the proxy tests use indices such as 2105.
    int getNumParameters() override { return 200; }
    // Nine bytes are eight characters and the terminator, enough for "P2105"; a longer name is
    // cut.
    void getParameterName(int index, char* text) override { std::snprintf(text, 9, "P%d", index); }
    void getParameterLongName(int index, char* text) override
    {
        std::snprintf(text, 256, "Test Param %d", index);
    }
    bool isFactoryBank(int bank) override { return bank != 1; }
    int getNumBanks() override { return 2; }
    int getNumSubBanks(int bank) override { return bank >= 0 && bank < 2 ? 3 : 0; }
    int getNumPresets(int, int) override { return 4; }
    void getBankName(char* text, int bank) override { std::snprintf(text, 256, "Bank %d", bank); }
    void getSubBankName(char* text, int bank, int subBank) override
    {
        std::snprintf(text, 256, "Sub %d.%d", bank, subBank);
    }
    void getPresetName(char* text, int bank, int subBank, int preset) override
    {
        std::snprintf(text, 256, "Preset %d.%d.%d", bank, subBank, preset);
    }
    void selectPreset(int bank, int subBank, int preset) override
    {
        // Only the choice is recorded and no parameter changes, so a test can plant a parameter
        // value before the proxy loads a preset.
        log.selectedBank = bank;
        log.selectedSubBank = subBank;
        log.selectedPreset = preset;
    }
    void selectPresetByName(const char* name) override
    {
        // A name longer than the field is cut but still terminated.
        std::snprintf(log.selectedName, sizeof log.selectedName, "%s", name);
    }
    bool getVoiceMode(int* voices, bool* unison) override
    {
        *voices = 8;
        *unison = false;
        return false;
    }
    int isParameterOffered(int) override { return 1; }
    void reserved23() override {}
    int resetParameters() override { return 3; }
    int checkParameters() override { return 2; }
    int checkState(bool reset, bool check) override
    {
        ++log.checkStateCalls;
        log.lastCheckReset = reset;
        // The log names this argument by its use in the tests: the proxy passes whether the preset
        // type is melodic.
        log.lastCheckMelodic = check;
        return 0;
    }

private:
    // Logs each event and then applies it to the voice. The proxy sends events before the
    // processReplacing call they belong to, so the numCalls stored here is the index of the call
    // that follows: an event at 99 in a block of 100 is stored with index 2, after two finished
    // calls.
    void record(const VstEvents* list)
    {
        if (list == nullptr)
            return;
        for (int i = 0; i < list->numEvents; ++i)
        {
            const auto* e = reinterpret_cast<const VstMidiEvent*>(vstEventAt(list, i));
            // Events beyond the array are still counted and still played, just not stored.
            if (log.numEvents < TestEngineLog::kMaxEvents)
            {
                auto& out = log.events[log.numEvents];
                out.callIndex = log.numCalls;
                out.type = e->type;
                out.byteSize = e->byteSize;
                out.deltaFrames = e->deltaFrames;
                out.eventsInList = list->numEvents;
                for (int b = 0; b < 3; ++b)
                    out.bytes[b] = static_cast<uint8_t>(e->midiData[b]);
            }
            ++log.numEvents;

            // Masking off the low four bits drops the channel, so the voice reacts to every
            // channel.
            const int status = static_cast<uint8_t>(e->midiData[0]) & 0xF0;
            const int data1 = static_cast<uint8_t>(e->midiData[1]);
            const int data2 = static_cast<uint8_t>(e->midiData[2]);
            // A note-on with velocity 0 counts as a note-off. A note-off matters only for the note
            // now playing: after 60 and then 62, releasing 60 leaves 62 sounding. Controller 123
            // silences whatever plays.
            if (status == 0x90 && data2 > 0)
                note = data1;
            else if ((status == 0x80 || (status == 0x90 && data2 == 0)) && data1 == note)
                note = -1;
            else if (status == 0xB0 && data1 == 123)
                note = -1;
        }
    }

    TestEngineLog log;
    // -1 means that no note sounds; 0 can't serve for that because it is a valid note number.
    int note = -1;
    double phase = 0.0;
    float constant = 0.0f;
};
// Every engine object this file made. The player closes engines but, as the engine
// contract has it, never deletes their objects; keeping them listed lets the tests read a
// closed engine's log and keeps the leak checker quiet about objects that live on by design.
constexpr int kMaxEngines = 4096;
SineTestEngine* madeEngines[kMaxEngines] = {};
int numMadeEngines = 0;
} // namespace

// Called by the player on its message thread.
extern "C" __attribute__((visibility("default"))) IVelmoraPlugin*
main_plugin(audioMasterCallback host)
{
    auto* engine = new SineTestEngine(host);
    // An engine made after the list is full still works and is returned; it just isn't listed.
    if (numMadeEngines < kMaxEngines)
        madeEngines[numMadeEngines++] = engine;
    return engine;
}
