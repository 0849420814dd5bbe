/*
 * Fixes the memory layouts, opcode numbers and flags by which separately compiled hosts and
 * plug-ins call each other. The host calls the function pointers in the plug-in's AEffect, the
 * plug-in calls back through an audioMasterCallback, and in both directions the opcode decides
 * what index, value, pointer and float mean. Other structures travel behind the pointer argument
 * or, like VstTimeInfo, as an address in the integer result. Fields and enumerators must therefore
 * keep their places; the assertions at the end check much of the 64-bit layout at compile time,
 * and a 32-bit build fails them.
 */
#pragma once

// The VST 2 binary interface between a host and a plug-in, written from the public facts
// of its ABI: field order, sizes, opcode numbers and the effect magic. Structures use the
// 64-bit layout real hosts use; every value that may carry a pointer is pointer-sized.

#include <cstddef>
#include <cstdint>

// Declared ahead because the function-pointer types take an AEffect* and the structure itself
// holds such pointers.
struct AEffect;

using VstIntPtr = std::intptr_t;
using VstInt32 = std::int32_t;
using VstInt16 = std::int16_t;

// Host callback: (effect, opcode, index, value, pointer, float) -> pointer-sized result.
using audioMasterCallback = VstIntPtr (*)(AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float);

using AEffectDispatcherProc = VstIntPtr (*)(AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float);
using AEffectProcessProc = void (*)(AEffect*, float**, float**, VstInt32);
using AEffectProcessDoubleProc = void (*)(AEffect*, double**, double**, VstInt32);
using AEffectSetParameterProc = void (*)(AEffect*, VstInt32, float);
using AEffectGetParameterProc = float (*)(AEffect*, VstInt32);

// Puts the first character in the highest byte. The step through unsigned char keeps a negative
// char from spreading sign bits over the other bytes, and shifting as unsigned keeps the top byte
// clear of signed overflow.
constexpr VstInt32 vstFourCC(char a, char b, char c, char d) noexcept
{
    return static_cast<VstInt32>((static_cast<std::uint32_t>(static_cast<unsigned char>(a)) << 24) |
                                 (static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 16) |
                                 (static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 8) |
                                 static_cast<std::uint32_t>(static_cast<unsigned char>(d)));
}

// Works out to 0x56737450: 'V' is 0x56, 's' 0x73, 't' 0x74 and 'P' 0x50. A host compares the magic
// field with it to recognise an effect.
constexpr VstInt32 kEffectMagic = vstFourCC('V', 's', 't', 'P');

struct AEffect
{
    VstInt32 magic;
    // Starts at offset 8: the compiler leaves four bytes after magic to align the pointer.
    AEffectDispatcherProc dispatcher;
    AEffectProcessProc process; // accumulating; deprecated by the format but still called
    AEffectSetParameterProc setParameter;
    AEffectGetParameterProc getParameter;
    VstInt32 numPrograms;
    VstInt32 numParams;
    VstInt32 numInputs;
    VstInt32 numOutputs;
    // A combination of VstAEffectFlags bits; four bytes of padding follow, which puts resvd1 at
    // 64.
    VstInt32 flags;
    VstIntPtr resvd1;
    VstIntPtr resvd2;
    // The effect's latency in samples, which hosts use to line its output up with other tracks.
    VstInt32 initialDelay;
    VstInt32 realQualities;
    VstInt32 offQualities;
    float ioRatio;
    // The plug-in's own pointer, by which a static entry point finds its C++ object again; the
    // host only carries it.
    void* object;
    void* user;
    VstInt32 uniqueID;
    VstInt32 version;
    // Belongs here, after version at offset 120, and must not be moved up beside process.
    AEffectProcessProc processReplacing;
    AEffectProcessDoubleProc processDoubleReplacing;
    // Fills the structure from offset 136 to its full 192 bytes; a new field would have to be
    // taken out of this space.
    char future[56];
};

// The format's version a 2.4 plug-in reports (effGetVstVersion) and a 2.4 host answers
// to audioMasterVersion.
constexpr VstInt32 kVstVersion = 2400;

// Single bits, joined with or in AEffect::flags. Bits 6 and 7 have no name here, so the values are
// not a plain count.
enum VstAEffectFlags : VstInt32
{
    effFlagsHasEditor = 1 << 0,
    effFlagsHasClip = 1 << 1, // no longer read by 2.4 hosts; kept for older ones
    effFlagsHasVu = 1 << 2,   // likewise
    effFlagsCanMono = 1 << 3, // likewise
    effFlagsCanReplacing = 1 << 4,
    // Tells the host to save and restore state through effGetChunk and effSetChunk instead of
    // parameter by parameter.
    effFlagsProgramChunks = 1 << 5,
    effFlagsIsSynth = 1 << 8,
    effFlagsNoSoundInStop = 1 << 9,
    effFlagsExtIsAsync = 1 << 10,
    effFlagsExtHasBuffer = 1 << 11,
    // Announces that processDoubleReplacing may be called; setProcessPrecision is the matching
    // request from the host.
    effFlagsCanDoubleReplacing = 1 << 12,
};

// Dispatcher opcodes (host to plug-in).
enum AEffectOpcodes : VstInt32
{
    // Only this first value is written out and the rest count up from it, so inserting, removing
    // or reordering an entry renumbers what follows and breaks the match with hosts.
    effOpen = 0,
    effClose,
    effSetProgram,
    effGetProgram,
    effSetProgramName,
    effGetProgramName,
    effGetParamLabel,
    effGetParamDisplay,
    effGetParamName,
    effGetVu,
    effSetSampleRate,
    effSetBlockSize,
    // The value argument carries the new state: 0 switches processing off, 1 switches it on.
    effMainsChanged,
    effEditGetRect,
    effEditOpen,
    effEditClose,
    effEditDraw,
    effEditMouse,
    effEditKey,
    effEditIdle,
    effEditTop,
    effEditSleep,
    effIdentify,
    // The pointer argument is a void** that receives the data's address, and the result is the
    // size in bytes; a non-zero index asks for one program instead of the whole bank.
    effGetChunk,
    effSetChunk,
    // Counts to 25.
    effProcessEvents,
    effCanBeAutomated,
    effString2Parameter,
    effGetNumProgramCategories,
    effGetProgramNameIndexed,
    effCopyProgram,
    effConnectInput,
    effConnectOutput,
    effGetInputProperties,
    effGetOutputProperties,
    effGetPlugCategory,
    effGetCurrentPosition,
    effGetDestinationBuffer,
    effOfflineNotify,
    effOfflinePrepare,
    effOfflineRun,
    effProcessVarIo,
    effSetSpeakerArrangement,
    effSetBlockSizeAndSampleRate,
    effSetBypass,
    effGetEffectName,
    effGetErrorText,
    effGetVendorString,
    effGetProductString,
    effGetVendorVersion,
    effVendorSpecific,
    effCanDo,
    effGetTailSize,
    effIdle,
    effGetIcon,
    effSetViewPosition,
    effGetParameterProperties,
    effKeysRequired,
    effGetVstVersion,
    effEditKeyDown,
    effEditKeyUp,
    effSetEditKnob,
    effGetMidiProgramName,
    effGetCurrentMidiProgram,
    effGetMidiProgramCategory,
    effHasMidiProgramsChanged,
    effGetMidiKeyName,
    effBeginSetProgram,
    effEndSetProgram,
    effGetSpeakerArrangement,
    effShellGetNextPlugin,
    effStartProcess,
    effStopProcess,
    effSetTotalSampleToProcess,
    effSetPanLaw,
    effBeginLoadBank,
    effBeginLoadProgram,
    effSetProcessPrecision,
    effGetNumMidiInputChannels,
    // Counts to 79, a quick check that no entry above was lost or added.
    effGetNumMidiOutputChannels,
};

// Host-callback opcodes (plug-in to host).
enum AudioMasterOpcodes : VstInt32
{
    // Numbers are written out because the sequence has a gap: 5 is not used here.
    audioMasterAutomate = 0,
    audioMasterVersion = 1,
    audioMasterCurrentId = 2,
    audioMasterIdle = 3,
    audioMasterPinConnected = 4,
    audioMasterWantMidi = 6,
    audioMasterGetTime = 7,
    audioMasterProcessEvents = 8,
    audioMasterSetTime = 9,
    audioMasterTempoAt = 10,
    audioMasterGetNumAutomatableParameters = 11,
    audioMasterGetParameterQuantization = 12,
    audioMasterIOChanged = 13,
    audioMasterNeedIdle = 14,
    audioMasterSizeWindow = 15,
    audioMasterGetSampleRate = 16,
    audioMasterGetBlockSize = 17,
    audioMasterGetInputLatency = 18,
    audioMasterGetOutputLatency = 19,
    audioMasterGetPreviousPlug = 20,
    audioMasterGetNextPlug = 21,
    audioMasterWillReplaceOrAccumulate = 22,
    audioMasterGetCurrentProcessLevel = 23,
    audioMasterGetAutomationState = 24,
    audioMasterOfflineStart = 25,
    audioMasterOfflineRead = 26,
    audioMasterOfflineWrite = 27,
    audioMasterOfflineGetCurrentPass = 28,
    audioMasterOfflineGetCurrentMetaPass = 29,
    audioMasterSetOutputSampleRate = 30,
    audioMasterGetOutputSpeakerArrangement = 31,
    audioMasterGetVendorString = 32,
    audioMasterGetProductString = 33,
    audioMasterGetVendorVersion = 34,
    audioMasterVendorSpecific = 35,
    audioMasterSetIcon = 36,
    audioMasterCanDo = 37,
    audioMasterGetLanguage = 38,
    audioMasterOpenWindow = 39,
    audioMasterCloseWindow = 40,
    audioMasterGetDirectory = 41,
    audioMasterUpdateDisplay = 42,
    audioMasterBeginEdit = 43,
    audioMasterEndEdit = 44,
    audioMasterOpenFileSelector = 45,
    audioMasterCloseFileSelector = 46,
};

enum VstPlugCategory : VstInt32
{
    kPlugCategUnknown = 0,
    kPlugCategEffect,
    kPlugCategSynth,
    kPlugCategAnalysis,
    kPlugCategMastering,
    kPlugCategSpacializer,
    kPlugCategRoomFx,
    kPlugSurroundFx,
    kPlugCategRestoration,
    kPlugCategOfflineProcess,
    kPlugCategShell,
    kPlugCategGenerator,
};

// Frame-rate codes of VstTimeInfo::smpteFrameRate.
enum VstSmpteFrameRate : VstInt32
{
    kVstSmpte24fps = 0,
    kVstSmpte25fps = 1,
    kVstSmpte2997fps = 2,
    kVstSmpte30fps = 3,
    kVstSmpte2997dfps = 4,
    kVstSmpte30dfps = 5,
    kVstSmpteFilm16mm = 6,
    kVstSmpteFilm35mm = 7,
    // Jumps from 7 to 10; a table indexed by these codes must allow for the missing 8 and 9.
    kVstSmpte239fps = 10,
    kVstSmpte249fps = 11,
    kVstSmpte599fps = 12,
    kVstSmpte60fps = 13,
};

// Host process levels (audioMasterGetCurrentProcessLevel).
enum VstProcessLevels : VstInt32
{
    // Also what getCurrentProcessLevel answers without a host, since callHost then gives 0.
    kVstProcessLevelUnknown = 0,
    kVstProcessLevelUser,
    kVstProcessLevelRealtime,
    kVstProcessLevelPrefetch,
    kVstProcessLevelOffline,
};

// Answers of a can-do query, either way.
constexpr VstInt32 kVstCanDoYes = 1;
// Negative, so a plain truth test would take a no for a yes; compare with the constants instead.
constexpr VstInt32 kVstCanDoNo = -1;
constexpr VstInt32 kVstCanDoUnknown = 0;

enum VstEventTypes : VstInt32
{
    kVstMidiType = 1,
    kVstSysExType = 6,
};

// The common head of the event structures: type, byteSize, deltaFrames and flags sit at offsets 0,
// 4, 8 and 12 in VstMidiEvent and VstMidiSysexEvent too. A reader checks type here first and then
// casts to the matching structure.
struct VstEvent
{
    VstInt32 type;
    // For a VstMidiEvent that is 32 - 8 = 24.
    VstInt32 byteSize; // size of the event minus the first two fields
    // Position in samples from the start of the block that the event belongs to.
    VstInt32 deltaFrames;
    VstInt32 flags;
    char data[16];
};

// A host's events list: numEvents pointers follow; the declared two are a minimum.
struct VstEvents
{
    VstInt32 numEvents;
    VstIntPtr reserved;
    // A list of five events takes 16 + 5 * 8 = 56 bytes, so sizeof(VstEvents), which is 32, is not
    // enough to allocate or copy longer lists.
    VstEvent* events[2];
};

// The i-th event of a host's list. The list is longer than its declared two entries, so it
// is read through a plain pointer, not by indexing the declared array past its end.
inline VstEvent* vstEventAt(const VstEvents* list, int index) noexcept
{
    // Nothing is checked: the caller keeps index within 0..numEvents-1, passes a list that is not
    // null and tests the returned entry for null.
    VstEvent* const* entries = list->events;
    return entries[index];
}

struct VstMidiEvent
{
    VstInt32 type; // kVstMidiType
    VstInt32 byteSize;
    VstInt32 deltaFrames;
    VstInt32 flags;
    VstInt32 noteLength;
    VstInt32 noteOffset;
    // The status byte comes first, then up to two data bytes. Where char is signed, a note-on
    // status of 0x90 reads as -112, so convert to unsigned char before comparing or masking.
    char midiData[4];
    char detune;
    char noteOffVelocity;
    char reserved1;
    char reserved2;
};

struct VstMidiSysexEvent
{
    VstInt32 type; // kVstSysExType
    VstInt32 byteSize;
    VstInt32 deltaFrames;
    VstInt32 flags;
    // The length of sysexDump in bytes. The data may contain zeros, so it cannot be measured as a
    // text.
    VstInt32 dumpBytes;
    VstIntPtr resvd1;
    // Points to bytes outside the event; copying the structure copies only the address.
    char* sysexDump;
    VstIntPtr resvd2;
};

enum VstMidiEventFlags : VstInt32
{
    kVstMidiEventIsRealtime = 1 << 0,
};

// Apart from samplePos and sampleRate, a field counts only when its Valid bit is set in flags; a
// reader tests the bit before using the value.
struct VstTimeInfo
{
    double samplePos;
    double sampleRate;
    double nanoSeconds;
    // Counted in quarter notes, as are the bar and cycle positions. At 120 beats per minute and
    // 44100 Hz, one unit is 22050 samples.
    double ppqPos;
    double tempo;
    double barStartPos;
    double cycleStartPos;
    double cycleEndPos;
    VstInt32 timeSigNumerator;
    VstInt32 timeSigDenominator;
    // In SMPTE subframes, 80 to a frame, so 160 means two frames.
    VstInt32 smpteOffset;
    VstInt32 smpteFrameRate;
    // Distance to the nearest MIDI clock, 24 of which make a quarter note; it can be negative.
    VstInt32 samplesToNextClock;
    VstInt32 flags;
};

enum VstTimeInfoFlags : VstInt32
{
    kVstTransportChanged = 1,
    kVstTransportPlaying = 1 << 1,
    kVstTransportCycleActive = 1 << 2,
    kVstTransportRecording = 1 << 3,
    kVstAutomationWriting = 1 << 6,
    kVstAutomationReading = 1 << 7,
    // From here on the bits serve twice: as the filter given to getTimeInfo and as the host's
    // statement of what it filled in. Asking for position and tempo is 512 + 1024 = 1536, and the
    // host may still leave either bit unset.
    kVstNanosValid = 1 << 8,
    kVstPpqPosValid = 1 << 9,
    kVstTempoValid = 1 << 10,
    kVstBarsValid = 1 << 11,
    kVstCyclePosValid = 1 << 12,
    kVstTimeSigValid = 1 << 13,
    kVstSmpteValid = 1 << 14,
    kVstClockValid = 1 << 15,
};

// One MIDI program's name, asked for by effGetMidiProgramName / effGetCurrentMidiProgram.
struct MidiProgramName
{
    VstInt32 thisProgramIndex;
    char name[64];
    char midiProgram;
    char midiBankMsb;
    char midiBankLsb;
    char reserved;
    VstInt32 parentCategoryIndex;
    VstInt32 flags;
};

// The order is top, left, bottom, right, not x, y, width, height: 0, 0, 300, 400 is 400 wide and
// 300 high. effEditGetRect hands over the rectangle's address, so its storage must outlive the
// call.
struct ERect
{
    VstInt16 top;
    VstInt16 left;
    VstInt16 bottom;
    VstInt16 right;
};

// What a plug-in tells of one parameter (effGetParameterProperties).
struct VstParameterProperties
{
    // The float steps count only with kVstParameterUsesFloatStep set in flags, the integer steps
    // only with kVstParameterUsesIntStep, and the integer limits only with
    // kVstParameterUsesIntegerMinMax.
    float stepFloat;
    float smallStepFloat;
    float largeStepFloat;
    char label[64];
    VstInt32 flags;
    VstInt32 minInteger;
    VstInt32 maxInteger;
    VstInt32 stepInteger;
    VstInt32 largeStepInteger;
    char shortLabel[8];
    VstInt16 displayIndex;
    char category;
    char numParametersInCategory;
    char reserved;
    char categoryLabel[24];
    char future[16];
};

enum VstParameterFlags : VstInt32
{
    kVstParameterIsSwitch = 1 << 0,
    kVstParameterUsesIntegerMinMax = 1 << 1,
    kVstParameterUsesFloatStep = 1 << 2,
    kVstParameterUsesIntStep = 1 << 3,
    kVstParameterSupportsDisplayIndex = 1 << 4,
    kVstParameterSupportsDisplayCategory = 1 << 5,
    kVstParameterCanRamp = 1 << 6,
};

// Virtual-key codes of the editor key opcodes (effEditKeyDown, effEditKeyUp).
enum VstVirtualKey : VstInt32
{
    // The named keypad digits are consecutive, so the code minus 24 gives the digit: 26 is 2.
    VKEY_NUMPAD1 = 25,
    VKEY_NUMPAD2 = 26,
    VKEY_NUMPAD3 = 27,
    VKEY_ADD = 35,
    VKEY_SUBTRACT = 37,
};

struct VstPinProperties
{
    char label[64];
    VstInt32 flags;
    // Read only when kVstPinUseSpeaker is set in flags.
    VstInt32 arrangementType;
    char shortLabel[8];
    char future[48];
};

enum VstPinPropertiesFlags : VstInt32
{
    kVstPinIsActive = 1 << 0,
    // Marks the first pin of a stereo pair; the next index is its partner.
    kVstPinIsStereo = 1 << 1,
    kVstPinUseSpeaker = 1 << 2,
};

// Lengths of the text buffers the format hands across; writers bound every copy by them.
constexpr int kVstMaxProgNameLen = 24;
// Counts characters without the zero, as the copies in the plug-in classes use such limits: a text
// of 8 needs a buffer of 9 bytes.
constexpr int kVstMaxParamStrLen = 8;
constexpr int kVstMaxVendorStrLen = 64;
constexpr int kVstMaxProductStrLen = 64;
constexpr int kVstMaxEffectNameLen = 32;
constexpr int kVstMaxNameLen = 64;
// Equal to the size of the label arrays, so in those the zero is included and 63 characters fit;
// likewise 7 in a shortLabel.
constexpr int kVstMaxLabelLen = 64;
constexpr int kVstMaxShortLabelLen = 8;

static_assert(sizeof(VstMidiEvent) == 32, "VstMidiEvent layout");
static_assert(sizeof(VstEvent) == 32, "VstEvent layout");
static_assert(sizeof(VstTimeInfo) == 88, "VstTimeInfo layout");
// 4 bytes of numEvents, 4 of padding and 8 of reserved make 16.
static_assert(offsetof(VstEvents, events) == 16, "VstEvents layout");
// 4 bytes of magic, 4 of padding and four 8-byte pointers make 40; with 4-byte pointers it would
// be 20.
static_assert(offsetof(AEffect, numPrograms) == 40, "AEffect layout");
static_assert(offsetof(AEffect, object) == 96, "AEffect layout");
static_assert(offsetof(AEffect, processReplacing) == 120, "AEffect layout");
static_assert(sizeof(AEffect) == 192, "AEffect layout");
static_assert(offsetof(AEffect, flags) == 56, "AEffect layout");
static_assert(offsetof(AEffect, initialDelay) == 80, "AEffect layout");
static_assert(offsetof(AEffect, uniqueID) == 112, "AEffect layout");
static_assert(offsetof(AEffect, future) == 136, "AEffect layout");
static_assert(sizeof(VstMidiSysexEvent) == 48, "VstMidiSysexEvent layout");
static_assert(offsetof(VstMidiSysexEvent, sysexDump) == 32, "VstMidiSysexEvent layout");
// Six 4-byte fields come before midiData.
static_assert(offsetof(VstMidiEvent, midiData) == 24, "VstMidiEvent layout");
static_assert(offsetof(VstTimeInfo, timeSigNumerator) == 64, "VstTimeInfo layout");
// Eight doubles take 64 bytes and five integers 20, which puts flags at 84 and the end at 88.
static_assert(offsetof(VstTimeInfo, flags) == 84, "VstTimeInfo layout");
static_assert(sizeof(ERect) == 8, "ERect layout");
static_assert(sizeof(VstParameterProperties) == 152, "VstParameterProperties layout");
static_assert(offsetof(VstParameterProperties, flags) == 76, "VstParameterProperties layout");
static_assert(sizeof(VstPinProperties) == 128, "VstPinProperties layout");
static_assert(sizeof(MidiProgramName) == 80, "MidiProgramName layout");
