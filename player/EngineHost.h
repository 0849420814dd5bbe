#pragma once

// The host side every engine object sees: the engine host callback handed to main_plugin,
// the time record it answers with, and the loading of engine files from the installation's
// "database" folder.
//
// Engine files stay loaded until the process ends: engines keep code and static data that
// their objects use until the very last call, and nothing in the player unloads them.

#include "engine_framework/IVelmoraPlugin.h"
#include "platform/vst2/VstAbi.h"

#include <juce_core/juce_core.h>

#include <cstdint>

namespace EngineHost
{
// Load results of an engine.
static constexpr int32_t kLoadOk = 0;
static constexpr int32_t kLoadLibraryMissing = -3;
static constexpr int32_t kLoadEntryMissing = -4;
static constexpr int32_t kLoadNoEngineObject = -5;

// The id the player answers for opcode 2 ('WVLP') and the vendor text of opcode 32.
static constexpr VstInt32 kPlayerPluginId = vstFourCC('W', 'V', 'L', 'P');
static constexpr const char* kVendorString = "VelmoraTonedeck";
static constexpr VstIntPtr kHostVersion = 7;

// The engine host callback. Answers opcode 1 (7), 2 ('WVLP'), 7 (the time record, when the
// tempo is above 0) and 32 (vendor text); 0 for everything else. Called from any thread the
// engine happens to be on; it never blocks.
VstIntPtr hostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                       float opt);

// The player's tempo as the callback reports it (beats per minute). Any thread.
void setTempo(double beatsPerMinute) noexcept;
double getTempo() noexcept;

// Stores the rate for the time record (the last rate given wins). Any thread.
void setSampleRate(double rate) noexcept;
double getSampleRate() noexcept;

// The installation folder from HKLM "SOFTWARE\Velmora\Wavorium" "installdir"; an invalid
// File when the key is missing, empty, not an absolute path or too long for the 260-byte
// buffer it is read into. Message thread.
juce::File installationFolder();

// The full path of an engine file: <installation>/database/<fileName>; invalid when the
// installation folder is unknown.
juce::File engineFilePath(const juce::String& fileName);

// Loads an engine file by name from the database folder, looks up main_plugin and calls it
// with hostCallback. Returns kLoadOk with engine set, or one of the failure codes with
// engine null. An unknown installation folder gives kLoadLibraryMissing without trying
// any path; so does a file whose headers do not fit its size or this machine (cut short,
// empty, not a library), after one line on the standard output saying why. Message
// thread.
int32_t loadEngineLibrary(const juce::String& fileName, IVelmoraPlugin*& engine);
} // namespace EngineHost
