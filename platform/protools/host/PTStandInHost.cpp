/*
 * Plays the host's side for one plug-in group, taken either from a loaded file or from a factory
 * linked into the program. Both ways of opening hand over the address of the service table before
 * the group is made. Instances then come from type 0, take MIDI, render into buffers kept here,
 * and pass their settings in and out as byte records. Teardown has to run in order: processes
 * first, then the group, then the library that holds their code.
 */
#include "platform/protools/host/PTStandInHost.h"

#include "platform/protools/PlugInEntry.h"

#include <atomic>
#include <dlfcn.h>

namespace
{
// The DigiExt entries are plain functions with no context argument, so the tick they read sits at
// file scope. It runs on across hosts: a second host in the same process starts at the tick the
// first one left.
std::atomic<uint32_t> hostTick{1};

// DigiExt ordinal 7.
PTNativeWindow digiExtGetNativeWindow(void* hostWindow)
{
    // The cast is unchecked, so the pointer must be a PTHostWindow such as makeWindow returns.
    // Null gives the native window 0.
    return hostWindow != nullptr ? static_cast<PTHostWindow*>(hostWindow)->native : 0;
}

// DigiExt ordinal 521.
uint32_t digiExtGetTickValue()
{
    return hostTick.load();
}
} // namespace

// The service table points into this object (the tempo, the log context and, by default, the
// window layer), so the host must outlive every use the plug-in makes of the table.
PTStandInHost::PTStandInHost(PTWindowLayer* windowLayer)
    : windows(windowLayer != nullptr ? windowLayer : &ownLayer)
{
    services.digiExtEntry = &PTStandInHost::digiExtEntry;
    services.tempo = &tempoInterface;
    services.windows = windows;
    // A null name asks dlopen for the main program's own handle. It is counted like any other,
    // hence the dlclose in the destructor.
    services.hostModule = reinterpret_cast<uintptr_t>(dlopen(nullptr, RTLD_NOW));
    services.record = &PTStandInHost::record;
    services.recordContext = this;
}

PTStandInHost::~PTStandInHost()
{
    // Deleting from the back means erase has nothing to shift.
    while (!instances.empty())
        deleteInstance(instances.size() - 1);
    // The group's destructor is code inside the library, so it must run before the file is
    // unloaded.
    group.reset();
    if (library != nullptr)
    {
        // A library still held here has been through WinPlugInOpen, because open drops it on each
        // earlier failure. The close call is therefore owed even when NewPlugIn made no group.
        if (auto close =
                reinterpret_cast<PTWinPlugInCloseProc>(library->getFunction("WinPlugInClose")))
            close();
        library.reset();
    }
    // A linked plug-in had no WinPlugInOpen call, so withdrawing the services pointer is all there
    // is to undo.
    if (linkedOpen)
        ptSetHostServices(nullptr);
    if (services.hostModule != 0)
        dlclose(reinterpret_cast<void*>(services.hostModule));
}

void* PTStandInHost::digiExtEntry(int32_t ordinal)
{
    switch (ordinal)
    {
    case DigiExtOrdinal::kGetNativeWindow:
        return reinterpret_cast<void*>(&digiExtGetNativeWindow);
    case DigiExtOrdinal::kGetTickValue:
        return reinterpret_cast<void*>(&digiExtGetTickValue);
    default:
        return nullptr;
    }
}

void PTStandInHost::record(void* context, const char* text)
{
    auto* host = static_cast<PTStandInHost*>(context);
    // Calls can arrive from several plug-in threads. The text is copied into the log, so the
    // caller may reuse its buffer afterwards.
    std::lock_guard<std::mutex> lock(host->logLock);
    host->log.emplace_back(text);
}

std::vector<std::string> PTStandInHost::calls() const
{
    std::lock_guard<std::mutex> lock(logLock);
    return log;
}

void PTStandInHost::clearCalls()
{
    std::lock_guard<std::mutex> lock(logLock);
    log.clear();
}

bool PTStandInHost::open(const juce::File& plugInFile, std::string& error)
{
    library = std::make_unique<juce::DynamicLibrary>();
    if (!library->open(plugInFile.getFullPathName()))
    {
        const char* why = dlerror();
        error = "cannot load " + plugInFile.getFullPathName().toStdString() + ": " +
                (why != nullptr ? why : "unknown reason");
        library.reset();
        return false;
    }
    auto describe = reinterpret_cast<PTGetRoutineDescriptorProc>(
        library->getFunction("_PI_GetRoutineDescriptor"));
    auto openEntry = reinterpret_cast<PTWinPlugInOpenProc>(library->getFunction("WinPlugInOpen"));
    auto newPlugIn = reinterpret_cast<PTNewPlugInProc>(library->getFunction("NewPlugIn"));
    // WinPlugInClose is only needed at teardown, but it is checked now so that a file that could
    // not be closed properly is never opened.
    if (describe == nullptr || openEntry == nullptr || newPlugIn == nullptr ||
        library->getFunction("WinPlugInClose") == nullptr)
    {
        error = "not a plug-in file of the library (an export is missing)";
        library.reset();
        return false;
    }
    // The descriptor and the symbol table must lead to the same function.
    if (describe(PTRoutine::kNewPlugIn) != reinterpret_cast<void*>(newPlugIn))
    {
        error = "the routine descriptor does not name NewPlugIn";
        library.reset();
        return false;
    }
    openEntry(0, &services);
    group.reset(newPlugIn());
    if (group == nullptr)
    {
        error = "NewPlugIn made no group";
        return false;
    }
    return true;
}

bool PTStandInHost::openLinked(CEffectGroup* (*newPlugIn)(), std::string& error)
{
    ptSetHostServices(&services);
    linkedOpen = true;
    group.reset(newPlugIn());
    if (group == nullptr)
    {
        error = "the factory made no group";
        return false;
    }
    return true;
}

int32_t PTStandInHost::registerTypes()
{
    return group != nullptr ? group->RegisterEffectTypes() : PTError::kBadParameter;
}

CEffectType* PTStandInHost::getType(size_t index) const
{
    if (group == nullptr || index >= group->GetNumEffectTypes())
        return nullptr;
    return group->GetEffectType(index);
}

// Sets the caller's pointer to null first, so it stays null on each error return. The instance
// joins the list only after Initialize has succeeded.
int32_t PTStandInHost::createInstance(Instance** created, int32_t inputs, int32_t outputs)
{
    if (created != nullptr)
        *created = nullptr;
    CEffectType* type = getType(0);
    if (type == nullptr)
        return PTError::kBadParameter;
    CEffectProcess* process = nullptr;
    if (const int32_t result = type->NewInstance(&process, inputs, outputs); result != 0)
        return result;
    if (const int32_t result = process->Initialize(); result != 0)
    {
        // No Instance holds the process yet, so it has to be deleted by hand.
        delete process;
        return result;
    }
    auto i = std::make_unique<Instance>();
    i->process = process;
    i->inputs.assign(static_cast<size_t>(std::max(inputs, 0)), {});
    i->outputs.assign(static_cast<size_t>(std::max(outputs, 0)), {});
    instances.push_back(std::move(i));
    // The list holds pointers to separately allocated instances, so this address stays valid when
    // the vector grows.
    if (created != nullptr)
        *created = instances.back().get();
    return PTError::kNone;
}

// Deletes the process explicitly, as Instance holds it by raw pointer. Later instances move down:
// after deleting index 0 of three, the old 1 and 2 are 0 and 1.
void PTStandInHost::deleteInstance(size_t index)
{
    if (index >= instances.size())
        return;
    delete instances[index]->process;
    instances.erase(instances.begin() + static_cast<std::ptrdiff_t>(index));
}

void PTStandInHost::setSampleRate(Instance& i, double rate)
{
    i.process->SetSampleRate(rate);
}

void PTStandInHost::render(Instance& i, int32_t samples)
{
    const auto n = static_cast<size_t>(std::max(samples, 0));
    i.inputPointers.clear();
    i.outputPointers.clear();
    // assign may move a channel's storage, so the pointer lists are rebuilt for each block. A side
    // without channels is passed as null.
    for (auto& ch : i.inputs)
    {
        ch.assign(n, 0.0f);
        i.inputPointers.push_back(ch.data());
    }
    for (auto& ch : i.outputs)
    {
        ch.assign(n, 0.0f);
        i.outputPointers.push_back(ch.data());
    }
    i.process->RenderCycle(i.inputPointers.empty() ? nullptr : i.inputPointers.data(),
                           i.outputPointers.empty() ? nullptr : i.outputPointers.data(), samples);
}

// Queues the event on the first MIDI node, so it must come before the render that should play it.
// A process without nodes gives false.
bool PTStandInHost::addMidi(Instance& i, int32_t samplePosition, uint8_t status, uint8_t data1,
                            uint8_t data2)
{
    const auto& nodes = i.process->GetMIDINodes();
    if (nodes.empty())
        return false;
    PTMIDIEvent e;
    e.samplePosition = samplePosition;
    e.data[0] = status;
    e.data[1] = data1;
    e.data[2] = data2;
    return nodes.front()->AddEvent(e);
}

void PTStandInHost::setControlNormalized(Instance& i, int32_t control, double position)
{
    i.process->SetControlValueNormalized(control, position);
}

std::vector<unsigned char> PTStandInHost::saveChunk(Instance& i, PTFourCC id, int32_t& result)
{
    // The chunk may grow between the size request and the copy: ask again once.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        int32_t size = 0;
        // A failing size request ends the save at once; only a failing GetChunk leads to the
        // second attempt. If that fails too, its code stays in result.
        result = i.process->GetChunkSize(id, &size);
        if (result != 0)
            return {};
        if (size < SFicPlugInChunk::kHeaderBytes)
        {
            result = PTError::kBadParameter;
            return {};
        }
        PlugInChunkBuffer buffer(static_cast<size_t>(size));
        buffer.record()->fVersion = SFicPlugInChunk::kLibraryVersion;
        buffer.record()->fChunkID = id;
        result = i.process->GetChunk(id, buffer.record());
        if (result == 0)
        {
            // The plug-in may write less than it announced, but not more: with 500 bytes
            // announced, an fSize of 501 is refused. The record is then cut to what was written.
            const int32_t written = buffer.record()->fSize;
            if (written < SFicPlugInChunk::kHeaderBytes || written > size)
            {
                result = PTError::kBadParameter;
                return {};
            }
            auto bytes = buffer.raw();
            bytes.resize(static_cast<size_t>(written));
            // The library's own record of what it holds.
            reinterpret_cast<SFicPlugInChunk*>(bytes.data())->fRecordBytes = written;
            return bytes;
        }
    }
    return {};
}

int32_t PTStandInHost::restoreChunk(Instance& i, PTFourCC id,
                                    const std::vector<unsigned char>& record)
{
    PlugInChunkBuffer buffer(record.size());
    std::copy(record.begin(), record.end(), buffer.raw().begin());
    auto* r = buffer.record();
    // The library knows how many bytes it read; the rest of the header is as stored.
    r->fRecordBytes = static_cast<int32_t>(record.size());
    // A record this short may not contain a whole fSize, so the field is set from the real length:
    // 3 bytes give fSize 3.
    if (record.size() < SFicPlugInChunk::kHeaderBytes)
        r->fSize = static_cast<int32_t>(record.size());
    return i.process->SetChunk(id, r);
}

// Each window is allocated on its own, so the returned reference holds while more are added, until
// the host is destroyed.
PTHostWindow& PTStandInHost::makeWindow(PTNativeWindow native)
{
    hostWindows.push_back(std::make_unique<PTHostWindow>());
    hostWindows.back()->native = native;
    return *hostWindows.back();
}

void PTStandInHost::advanceTick() noexcept
{
    hostTick.fetch_add(1);
}

uint32_t PTStandInHost::tick() const noexcept
{
    return hostTick.load();
}
