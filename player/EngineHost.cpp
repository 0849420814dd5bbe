#include "player/EngineHost.h"

#include "platform/Folders.h"
#include "platform/LibraryFileCheck.h"
#include "platform/Registry.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace EngineHost
{
namespace
{
std::atomic<double> playerTempo{0.0};
std::atomic<double> lastSampleRate{0.0};

// Each thread gets its own copy of the time record, so that an engine asking from the
// audio thread and another asking from the message thread never write the same memory.
// The record a caller receives stays valid until that thread asks again. In the initial-exec
// model, so that the audio thread's first ask allocates nothing (the plug-in is loaded at run
// time, where the default model allocates a thread's block on its first touch).
[[gnu::tls_model("initial-exec")]] thread_local VstTimeInfo timeRecord{};

// Engine files are never unloaded, and the engine objects they make live as long: the
// lists only keep their handles and objects reachable.
std::mutex libraryListLock;
std::vector<juce::DynamicLibrary*>& loadedLibraries()
{
    static auto* libraries = new std::vector<juce::DynamicLibrary*>();
    return *libraries;
}

std::vector<IVelmoraPlugin*>& engineFileObjects()
{
    static auto* objects = new std::vector<IVelmoraPlugin*>();
    return *objects;
}
} // namespace

VstIntPtr hostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void* ptr, float)
{
    switch (opcode)
    {
    case audioMasterVersion:
        return kHostVersion;
    case audioMasterCurrentId:
        return kPlayerPluginId;
    case audioMasterGetTime:
    {
        const double tempo = playerTempo.load(std::memory_order_relaxed);
        if (tempo <= 0.0)
            return 0;
        timeRecord = VstTimeInfo{};
        timeRecord.sampleRate = lastSampleRate.load(std::memory_order_relaxed);
        timeRecord.tempo = tempo;
        timeRecord.flags = kVstTempoValid;
        return reinterpret_cast<VstIntPtr>(&timeRecord);
    }
    case audioMasterGetVendorString:
        if (ptr != nullptr)
            std::memcpy(ptr, kVendorString, std::strlen(kVendorString) + 1);
        return 0;
    default:
        return 0;
    }
}

void setTempo(double beatsPerMinute) noexcept
{
    playerTempo.store(beatsPerMinute, std::memory_order_relaxed);
}

double getTempo() noexcept
{
    return playerTempo.load(std::memory_order_relaxed);
}

void setSampleRate(double rate) noexcept
{
    lastSampleRate.store(rate, std::memory_order_relaxed);
}

double getSampleRate() noexcept
{
    return lastSampleRate.load(std::memory_order_relaxed);
}

juce::File installationFolder()
{
    const auto value = Registry::readString(RegistryHive::LocalMachine,
                                            "SOFTWARE\\Velmora\\Wavorium", "installdir");
    if (!value || value->empty())
        return {};
    const juce::String path = juce::String::fromUTF8(value->c_str());
    // A folder that does not fit the installation buffer cannot be read; cutting it would
    // name some other folder.
    if (!juce::File::isAbsolutePath(path) || !Folders::fitsPathBuffer(path))
        return {};
    return juce::File(path);
}

juce::File engineFilePath(const juce::String& fileName)
{
    const auto folder = installationFolder();
    if (folder == juce::File())
        return {};
    return folder.getChildFile("database").getChildFile(fileName);
}

int32_t loadEngineLibrary(const juce::String& fileName, IVelmoraPlugin*& engine)
{
    engine = nullptr;

    // Without a known installation there is no path worth trying: a guessed one could load
    // whatever library happens to lie there.
    const auto path = engineFilePath(fileName);
    if (path == juce::File() || !path.existsAsFile())
        return kLoadLibraryMissing;

    // A damaged file is an engine that cannot be loaded, as a missing one: the loader
    // itself would end the process on it (see LibraryFileCheck).
    const auto problem = LibraryFileCheck::problemWith(path);
    if (problem.isNotEmpty())
    {
        std::printf("Engine file %s not loaded: %s\n", path.getFullPathName().toRawUTF8(),
                    problem.toRawUTF8());
        return kLoadLibraryMissing;
    }

    auto library = std::make_unique<juce::DynamicLibrary>();
    if (!library->open(path.getFullPathName()))
        return kLoadLibraryMissing;

    auto* entry = reinterpret_cast<MainPluginEntry>(library->getFunction(kMainPluginEntryName));

    {
        const std::lock_guard<std::mutex> lock(libraryListLock);
        loadedLibraries().push_back(library.release());
    }

    if (entry == nullptr)
        return kLoadEntryMissing;

    engine = entry(&hostCallback);
    if (engine == nullptr)
        return kLoadNoEngineObject;
    const std::lock_guard<std::mutex> lock(libraryListLock);
    engineFileObjects().push_back(engine);
    return kLoadOk;
}
} // namespace EngineHost
