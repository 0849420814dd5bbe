#pragma once

// What the Pro Tools host offers a plug-in beside the plug-in library: the DigiExt entries
// the wrapper calls by ordinal (7: the native handle of a plug-in window, 521: the host's
// tick value), the tempo interface (version 5 gives the tempo only, version 6 also the meter
// and the click scale), the window layer, and the record of library calls.
//
// The host fills one PTHostServices and hands it to the plug-in file's WinPlugInOpen; the
// library inside the file keeps the pointer until WinPlugInClose. A host's services live as
// long as the plug-in file is open. Every member may be null: the library then behaves as a
// host without that service would (no window, no tempo, tick 0).

#include "platform/protools/WindowLayer.h"

#include <cstdint>

// DigiExt ordinals and the forms of their entries.
namespace DigiExtOrdinal
{
constexpr int32_t kGetNativeWindow = 7;
constexpr int32_t kGetTickValue = 521;
} // namespace DigiExtOrdinal

// Ordinal 7: the native window of the host's plug-in window object (0 for none).
using DigiExtGetNativeWindowProc = PTNativeWindow (*)(void* hostWindow);
// Ordinal 521: the host's tick value (it advances on the host's user-interface clock).
using DigiExtGetTickValueProc = uint32_t (*)();

// The host's tempo, in the form of the version it reports. Host threads (the library's
// audio thread among them) read it; the host keeps it valid while a plug-in file is open.
class ITempoInterface
{
public:
    virtual ~ITempoInterface() = default;
    virtual int32_t GetVersion() const = 0;
    // Beats per minute (every version).
    virtual double GetTempo() const = 0;
    // Version 6 and later: the meter's denominator, and the click value c and beat value a
    // that scale the tempo to the beat the session counts (c / a).
    virtual int32_t GetMeterDenominator() const = 0;
    virtual void GetClickScale(int32_t& clickValue, int32_t& beatValue) const = 0;
};

struct PTHostServices
{
    // DigiExt entry by ordinal; null for an ordinal the host does not have.
    void* (*digiExtEntry)(int32_t ordinal) = nullptr;
    ITempoInterface* tempo = nullptr;
    PTWindowLayer* windows = nullptr;
    // The host program's module handle (used for window classes).
    uintptr_t hostModule = 0;
    // Where the library's calls are recorded (any thread but the audio thread).
    void (*record)(void* context, const char* text) = nullptr;
    void* recordContext = nullptr;
};

// The services the plug-in file was opened with; null before WinPlugInOpen.
const PTHostServices* ptHostServices() noexcept;
void ptSetHostServices(const PTHostServices* services) noexcept;

// The DigiExt entries through the services (0 when missing).
PTNativeWindow ptDigiExtNativeWindow(void* hostWindow) noexcept;
uint32_t ptDigiExtTickValue() noexcept;

// Records one library call in printf form (bounded to 512 bytes). Never on the audio thread.
void ptRecord(const char* format, ...) __attribute__((format(printf, 1, 2)));
