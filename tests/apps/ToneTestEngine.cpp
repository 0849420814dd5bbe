// An engine file for the program's end-to-end test: a sine that sounds from the moment the
// engine is made, with no note needed (the program under test takes MIDI only from
// hardware ports, which a test machine lacks), so that what reaches the audio device tells
// which engine rendered it.
//
// The test configures each copy through a file beside it: "<engine file>.tone" holds the
// frequency in Hz (440 when absent). When the player closes the engine it writes what it
// saw to "<engine file>.log", one key=value per line; the program runs in another process,
// so a file is the only way back to the test.

#include "engine_framework/IVelmoraPlugin.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>

namespace
{
constexpr double kTwoPi = 2.0 * 3.14159265358979323846;
constexpr float kAmplitude = 0.25f;
constexpr double kDefaultHz = 440.0;

std::string ownFilePath()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ownFilePath), &info) == 0 || info.dli_fname == nullptr)
        return {};
    return info.dli_fname;
}

double readFrequency(const std::string& path)
{
    double hz = kDefaultHz;
    if (std::FILE* f = std::fopen(path.c_str(), "r"))
    {
        double read = 0.0;
        if (std::fscanf(f, "%lf", &read) == 1 && read > 0.0 && read < 20000.0)
            hz = read;
        std::fclose(f);
    }
    return hz;
}

class ToneTestEngine final : public IVelmoraPlugin
{
public:
    ToneTestEngine(audioMasterCallback host, std::string file)
        : enginePath(std::move(file))
        , frequency(readFrequency(enginePath + ".tone"))
    {
        hostVersion = host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f);
        hostId = host(nullptr, audioMasterCurrentId, 0, 0, nullptr, 0.0f);
        host(nullptr, audioMasterGetVendorString, 0, 0, vendor, 0.0f);
        vendor[sizeof vendor - 1] = 0;
    }

    int getPerfParamInfo(int) override { return 0; }
    int getPerfParam(int) override { return 0; }
    void setPerfParam(int, int) override {}
    void reserved3(int, int) override {}

    VstIntPtr dispatcher(int opcode, int, VstIntPtr, void* ptr, float) override
    {
        switch (opcode)
        {
        case effClose:
            ++closeCount;
            writeLog();
            return 0;
        case effProcessEvents:
            if (ptr != nullptr)
                events.fetch_add(static_cast<const VstEvents*>(ptr)->numEvents,
                                 std::memory_order_relaxed);
            return 1;
        default:
            return 0;
        }
    }

    void processReplacing(float**, float** outputs, int frames) noexcept override
    {
        const float rate = sampleRate.load(std::memory_order_relaxed);
        const double step = kTwoPi * frequency / (rate > 0.0f ? rate : 44100.0);
        for (int i = 0; i < frames; ++i)
        {
            const auto v = static_cast<float>(kAmplitude * std::sin(phase));
            phase += step;
            if (phase > kTwoPi)
                phase -= kTwoPi;
            outputs[0][i] = v;
            outputs[1][i] = v;
        }
        calls.fetch_add(1, std::memory_order_relaxed);
        renderedFrames.fetch_add(frames > 0 ? frames : 0, std::memory_order_relaxed);
    }

    void setSampleRate(float rate) override { sampleRate.store(rate); }
    void setParameter(int, float) override {}
    float getParameter(int) override { return 0.0f; }
    int getNumParameters() override { return 200; }
    void getParameterName(int index, char* text) override { std::snprintf(text, 9, "T%d", index); }
    void getParameterLongName(int index, char* text) override
    {
        std::snprintf(text, 256, "Tone Param %d", index);
    }
    bool isFactoryBank(int) override { return true; }
    int getNumBanks() override { return 1; }
    int getNumSubBanks(int bank) override { return bank == 0 ? 1 : 0; }
    int getNumPresets(int, int) override { return 1; }
    void getBankName(char* text, int) override { std::snprintf(text, 256, "Tone bank"); }
    void getSubBankName(char* text, int, int) override { std::snprintf(text, 256, "Tone"); }
    void getPresetName(char* text, int, int, int) override { std::snprintf(text, 256, "Tone"); }
    void selectPreset(int, int, int) override {}
    void selectPresetByName(const char*) override {}
    bool getVoiceMode(int* voices, bool* unison) override
    {
        *voices = 1;
        *unison = false;
        return false;
    }
    int isParameterOffered(int) override { return 0; }
    void reserved23() override {}
    int resetParameters() override { return 0; }
    int checkParameters() override { return 0; }
    int checkState(bool, bool) override { return 0; }

private:
    // Message thread, at close: written beside and renamed, so the test never reads half.
    void writeLog() const
    {
        const std::string path = enginePath + ".log";
        const std::string temporary = path + ".tmp";
        std::FILE* f = std::fopen(temporary.c_str(), "w");
        if (f == nullptr)
            return;
        std::fprintf(f, "frequency=%.3f\n", frequency);
        std::fprintf(f, "sampleRate=%.1f\n", static_cast<double>(sampleRate.load()));
        std::fprintf(f, "calls=%lld\n", static_cast<long long>(calls.load()));
        std::fprintf(f, "frames=%lld\n", static_cast<long long>(renderedFrames.load()));
        std::fprintf(f, "events=%lld\n", static_cast<long long>(events.load()));
        std::fprintf(f, "hostVersion=%lld\n", static_cast<long long>(hostVersion));
        std::fprintf(f, "hostId=%lld\n", static_cast<long long>(hostId));
        std::fprintf(f, "vendor=%s\n", vendor);
        std::fprintf(f, "closeCount=%d\n", closeCount);
        const bool ok = std::fclose(f) == 0;
        if (ok)
            std::rename(temporary.c_str(), path.c_str());
        else
            std::remove(temporary.c_str());
    }

    const std::string enginePath;
    const double frequency;
    std::atomic<float> sampleRate{0.0f};
    double phase = 0.0;
    std::atomic<long long> calls{0}, renderedFrames{0}, events{0};
    VstIntPtr hostVersion = 0, hostId = 0;
    char vendor[kVstMaxVendorStrLen + 1] = {};
    int closeCount = 0;
};
} // namespace

// Called by the player on its message thread. The engine contract has the player close
// engines without deleting them; the object lives on with the process.
extern "C" __attribute__((visibility("default"))) IVelmoraPlugin*
main_plugin(audioMasterCallback host)
{
    return new ToneTestEngine(host, ownFilePath());
}
