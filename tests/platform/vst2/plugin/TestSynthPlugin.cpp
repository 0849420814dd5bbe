// A tiny VST 2 instrument built on our AudioEffectX, loaded by the tests through the
// binary interface: one sine voice, three parameters, one program, a fixed-layout chunk,
// and a vendor-specific query that exposes what it received.

#include "platform/vst2/AudioEffectX.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace
{
constexpr VstInt32 kNumParams = 3;
constexpr std::uint32_t kChunkMagic = 0x43535457u; // "WTSC" little-endian
constexpr std::uint32_t kChunkVersion = 1;
constexpr std::size_t kNameBytes = 25;
// The name's terminator is not stored, so the size is 4 + 4 + 12 + 24 = 44 bytes. The tests check
// this number, and setChunk refuses any other size.
constexpr std::size_t kChunkBytes = 4 + 4 + 4 * kNumParams + (kNameBytes - 1);
constexpr double kTwoPi = 6.283185307179586;

const char* const kParamNames[kNumParams] = {
    "Gain", "Detune",
    "AVeryLongParameterNameThatGoesOnAndOnBeyondAnyHostBufferLimitForSureYesIndeedMoreThan"
    "SixtyFourCharacters"};

// Writes the lowest byte first whatever the machine's own order, so 1 becomes 01 00 00 00. The
// caller provides four writable bytes.
void putU32(unsigned char* p, std::uint32_t v) noexcept
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>((v >> (8 * i)) & 0xFF);
}

// The reverse of putU32. Each byte is made unsigned 32-bit before the shift, because a byte of
// 0x80 or more moved up by 24 would not fit a signed int.
std::uint32_t getU32(const unsigned char* p) noexcept
{
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<std::uint32_t>(p[i]) << (8 * i);
    return v;
}

// The events set frequency and amplitude, and the next processReplacing turns them into a sine,
// but only between resume() and suspend(). The overrides also keep counters that change nothing in
// the sound and are read through vendorSpecific. There is no locking, so calls on one instance
// must not overlap.
class TestSynth : public AudioEffectX
{
public:
    explicit TestSynth(audioMasterCallback master)
        : AudioEffectX(master, 1, kNumParams)
    {
        setUniqueID(vstFourCC('W', 't', 'S', 'y'));
        setNumInputs(2);
        setNumOutputs(2);
        canProcessReplacing();
        programsAreChunks();
        isSynth();
        std::strcpy(programName, "Init");
    }

    void resume() override
    {
        // Without this flag processReplacing writes silence. The wantEvents() call below is what
        // the host sees as its audioMasterWantMidi request.
        resumed = true;
        wantEvents();
    }
    void suspend() override { resumed = false; }

    // Checks the index but not the value; keeping NaN and infinity out is left to the caller.
    // setChunk does not come through here and tests its values itself.
    void setParameter(VstInt32 index, float value) override
    {
        if (index >= 0 && index < kNumParams)
            params[index] = value;
    }
    float getParameter(VstInt32 index) override
    {
        return index >= 0 && index < kNumParams ? params[index] : 0.0f;
    }
    void getParameterName(VstInt32 index, char* text) override
    {
        // Deliberately unbounded: the base must keep this away from the host's buffer.
        std::strcpy(text, kParamNames[index]);
    }
    void getParameterDisplay(VstInt32 index, char* text) override
    {
        // The limit of 64 includes the terminator, and 0.5 gives "0.500". The index is used as it
        // comes and must lie within 0 to 2.
        std::snprintf(text, 64, "%.3f", static_cast<double>(params[index]));
    }
    void getParameterLabel(VstInt32, char* text) override { std::strcpy(text, "dB"); }

    void setProgramName(char* name) override
    {
        // Measured before the copy cuts anything, so the tests learn how long a text was really
        // handed over. The name must be terminated.
        lastNameLength = static_cast<VstInt32>(std::strlen(name));
        vstCopyString(programName, name, kNameBytes - 1);
    }
    void getProgramName(char* name) override { std::strcpy(name, programName); }
    bool getProgramNameIndexed(VstInt32, VstInt32 index, char* text) override
    {
        if (index != 0)
            return false;
        std::strcpy(text, programName);
        return true;
    }

    // The chunk is built in a member array and the caller receives its address, so the data stays
    // owned by the synth and is overwritten by the next call.
    VstInt32 getChunk(void** data, bool) override
    {
        putU32(chunk, kChunkMagic);
        putU32(chunk + 4, kChunkVersion);
        for (int i = 0; i < kNumParams; ++i)
        {
            std::uint32_t bits = 0;
            // Copies the float's bit pattern, so the value survives exactly: 0.5 is 0x3F000000 and
            // is stored as 00 00 00 3F.
            std::memcpy(&bits, &params[i], 4);
            putU32(chunk + 8 + 4 * i, bits);
        }
        // Cleared first, so that a shorter name leaves no remains of a longer one and equal states
        // give equal bytes. The name has at most 24 characters and so fits the field.
        std::memset(chunk + 8 + 4 * kNumParams, 0, kNameBytes - 1);
        std::memcpy(chunk + 8 + 4 * kNumParams, programName, std::strlen(programName));
        *data = chunk;
        return static_cast<VstInt32>(kChunkBytes);
    }

    // Returns 0 when the chunk is taken and 1 when it is refused. Nothing of the sound state
    // changes until every check has passed, so a refused chunk leaves parameters and name as they
    // were.
    VstInt32 setChunk(void* data, VstInt32 byteSize, bool) override
    {
        ++setChunkCalls;
        if (data == nullptr && byteSize != 0)
            ++nullWithSize; // the base must never let this through
        if (data == nullptr || byteSize != static_cast<VstInt32>(kChunkBytes))
            return 1;
        const auto* p = static_cast<const unsigned char*>(data);
        if (getU32(p) != kChunkMagic || getU32(p + 4) != kChunkVersion)
            return 1;
        // Values are gathered here first; written straight into params, a bad third value would
        // leave the first two already replaced.
        float loaded[kNumParams];
        for (int i = 0; i < kNumParams; ++i)
        {
            const std::uint32_t bits = getU32(p + 8 + 4 * i);
            std::memcpy(&loaded[i], &bits, 4);
            // The explicit finite test is needed because NaN compares false with both limits and
            // would pass them.
            if (!std::isfinite(loaded[i]) || loaded[i] < 0.0f || loaded[i] > 1.0f)
                return 1;
        }
        std::memcpy(params, loaded, sizeof(params));
        // One byte longer than the stored field and zeroed, so a name that fills all 24 bytes is
        // still terminated.
        char name[kNameBytes] = {};
        std::memcpy(name, p + 8 + 4 * kNumParams, kNameBytes - 1);
        vstCopyString(programName, name, kNameBytes - 1);
        return 0;
    }

    // Events take effect at once, without regard to their position in the block, so the last one
    // in the list decides how the whole following block sounds.
    VstInt32 processEvents(VstEvents* events) override
    {
        for (VstInt32 i = 0; i < events->numEvents; ++i)
        {
            const VstEvent* e = vstEventAt(events, i);
            if (e == nullptr)
                continue;
            if (e->type == kVstMidiType)
            {
                const auto* m = reinterpret_cast<const VstMidiEvent*>(e);
                // Char may be signed, hence the cast. The mask drops the channel, so 0x93 is
                // treated as 0x90.
                const int status = static_cast<unsigned char>(m->midiData[0]) & 0xF0;
                const int note = m->midiData[1] & 0x7F;
                const int velocity = m->midiData[2] & 0x7F;
                // In MIDI a note-on with velocity 0 means note-off, so it must fall through to the
                // branch below.
                if (status == 0x90 && velocity > 0)
                {
                    // Equal temperament around note 69: 69 gives 440 Hz and 57, an octave lower,
                    // gives 220 Hz.
                    frequency = 440.0 * std::pow(2.0, (note - 69) / 12.0);
                    amplitude = velocity / 127.0;
                    ++noteEvents;
                }
                else if (status == 0x80 || status == 0x90)
                {
                    // The note number is not compared: with a single voice, any note-off ends the
                    // sound.
                    amplitude = 0.0;
                    ++noteEvents;
                }
            }
            else if (e->type == kVstSysExType)
            {
                const auto* s = reinterpret_cast<const VstMidiSysexEvent*>(e);
                // A length of at least 1 is needed for the last byte to exist at dumpBytes - 1.
                if (s->sysexDump != nullptr && s->dumpBytes > 0)
                {
                    sysexBytes += s->dumpBytes;
                    lastSysexEnd = static_cast<unsigned char>(s->sysexDump[s->dumpBytes - 1]);
                }
            }
        }
        return 1;
    }

    // Inputs are ignored. Both output pointers are used unchecked and must hold at least the given
    // number of frames.
    void processReplacing(float**, float** outputs, VstInt32 frames) override
    {
        // Noted before the test for resume, so blocks that arrive too early count as well.
        if (frames > maxFrames)
            maxFrames = frames;
        if (!resumed)
        {
            ++callsBeforeResume;
            for (int c = 0; c < 2; ++c)
                std::memset(outputs[c], 0, sizeof(float) * static_cast<std::size_t>(frames));
            return;
        }
        // The host may return a time record without a valid tempo, so the flag is tested too;
        // otherwise lastTempo keeps its former value.
        if (const VstTimeInfo* t = getTimeInfo(kVstTempoValid);
            t != nullptr && (t->flags & kVstTempoValid) != 0)
            lastTempo = t->tempo;
        // Cycles per sample: 440 Hz at 44100 is about 0.00998. Parameter 1 at its full 1.0 raises
        // the pitch by one per cent.
        const double increment = frequency * (1.0 + params[1] * 0.01) / sampleRate;
        for (VstInt32 i = 0; i < frames; ++i)
        {
            const auto v = static_cast<float>(std::sin(kTwoPi * phase) * amplitude * params[0]);
            outputs[0][i] = v;
            outputs[1][i] = v;
            // The phase is a member and carries on into the next call, which is why the division
            // into blocks does not alter the signal. A single subtraction keeps it below 1 as long
            // as the step itself is below 1.
            phase += increment;
            if (phase >= 1.0)
                phase -= 1.0;
        }
    }

    bool getEffectName(char* name) override
    {
        vstCopyString(name, "Wavorium Test Synth", kVstMaxEffectNameLen);
        return true;
    }
    bool getVendorString(char* text) override
    {
        vstCopyString(text, "Wavorium Tests", kVstMaxVendorStrLen);
        return true;
    }
    bool getProductString(char* text) override
    {
        vstCopyString(text, "TestSynth", kVstMaxProductStrLen);
        return true;
    }
    VstInt32 getVendorVersion() override { return 1000; }
    VstInt32 canDo(char* text) override
    {
        return std::strcmp(text, "receiveVstEvents") == 0 ||
                       std::strcmp(text, "receiveVstMidiEvent") == 0
                   ? kVstCanDoYes
                   : kVstCanDoNo;
    }
    bool getOutputProperties(VstInt32 index, VstPinProperties* pin) override
    {
        if (index < 0 || index >= 2)
            return false;
        std::snprintf(pin->label, sizeof(pin->label), "Out %d", static_cast<int>(index + 1));
        pin->flags = kVstPinIsActive | kVstPinIsStereo;
        return true;
    }

    // The tests read internal state and trigger host calls through this.
    VstIntPtr vendorSpecific(VstInt32 index, VstIntPtr, void*, float opt) override
    {
        switch (index)
        {
        case 0:
            return sysexBytes;
        case 1:
            return callsBeforeResume;
        case 2:
            // The answer is an integer, so the tempo travels in thousandths.
            return static_cast<VstIntPtr>(lastTempo * 1000.0);
        case 3:
            return noteEvents;
        case 4:
            return maxFrames;
        case 5:
            return lastNameLength;
        case 6:
            return setChunkCalls;
        case 7:
            return lastSysexEnd;
        case 8:
            return nullWithSize;
        case 100:
            setParameterAutomated(0, opt);
            return 1;
        case 101:
        {
            // One byte more than the longest vendor text, for the terminator.
            char vendor[kVstMaxVendorStrLen + 1] = {};
            char query[] = "sendVstTimeInfo";
            const bool gotVendor =
                getHostVendorString(vendor) && std::strcmp(vendor, "Wavorium") == 0;
            return (beginEdit(0) ? 1 : 0) | (endEdit(0) ? 2 : 0) | (updateDisplay() ? 4 : 0) |
                   (canHostDo(query) == 1 ? 8 : 0) | (gotVendor ? 16 : 0) |
                   (getMasterVersion() == kVstVersion ? 32 : 0);
        }
        default:
            return 0;
        }
    }

private:
    float params[kNumParams] = {0.5f, 0.0f, 0.0f};
    char programName[kNameBytes] = {};
    unsigned char chunk[kChunkBytes] = {};
    bool resumed = false;
    double phase = 0.0, frequency = 440.0, amplitude = 0.0, lastTempo = 0.0;
    VstIntPtr sysexBytes = 0, callsBeforeResume = 0, noteEvents = 0, maxFrames = 0;
    // The two values starting at -1 tell "nothing arrived yet" from a real 0, since a name may be
    // empty and a byte may be zero.
    VstIntPtr lastNameLength = -1, setChunkCalls = 0, lastSysexEnd = -1, nullWithSize = 0;
};
} // namespace

// Host thread: called once per instance by the host.
extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback host)
{
    // The version is asked with a null effect because none exists yet. A missing callback or a
    // version of 0 ends here, before anything is allocated.
    if (host == nullptr || host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0)
        return nullptr;
    return (new TestSynth(host))->getAeffect();
}
