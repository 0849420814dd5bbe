// velmora-pthost [options] WRAPPER: the stand-in Pro Tools host on the command line. Loads
// a plug-in file built on the library, registers its type, creates and initialises the
// instances, idles, restores settings, sends controllers, holds a note, and writes the
// first instance's output and settings.

#include "platform/protools/host/PTStandInHost.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Only the wrapper path is required. With seconds at 0 no note is played, and an empty file name
// means that step is skipped.
struct Options
{
    std::string wrapper;
    double rate = 44100.0;
    int32_t block = 512;
    int32_t idleMs = 0;
    std::string loadSettings, saveSettings, wav;
    std::vector<std::pair<int, int>> controllers;
    int32_t note = 57;
    double seconds = 0.0;
    bool bypass = false;
    int32_t instances = 1;
    bool list = false;
};

void usage()
{
    std::puts("usage: velmora-pthost [options] WRAPPER\n"
              "  --rate R            sample rate (44100)\n"
              "  --block B           block size (512)\n"
              "  --idle-ms M         idle M ms before and after the controllers (blocks rendered,\n"
              "                      idle every 10 ms)\n"
              "  --load-settings F   restore the settings record of file F\n"
              "  --cc C=V            send controller C with value V (repeatable)\n"
              "  --note N            the note held (57)\n"
              "  --seconds S         hold the note S seconds\n"
              "  --wav F             write the held note's output (float stereo)\n"
              "  --save-settings F   write the settings record\n"
              "  --bypass            master bypass on from the start\n"
              "  --instances N       instances created (1)\n"
              "  --list              list the controls");
}

// Walks the arguments once. An option whose value is missing fails its own test, falls through the
// chain and ends in the last branch, which refuses it. A second path without a dash ends there
// too, because wrapper is already filled.
bool parse(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        // Moves i onto the value, so the loop's own step then passes it: with --rate at 1 and
        // 48000 at 2, the loop goes on at 3.
        auto next = [&](std::string& out)
        {
            if (i + 1 >= argc)
                return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--rate" && next(v))
            o.rate = std::atof(v.c_str());
        else if (a == "--block" && next(v))
            o.block = std::atoi(v.c_str());
        else if (a == "--idle-ms" && next(v))
            o.idleMs = std::atoi(v.c_str());
        else if (a == "--load-settings" && next(v))
            o.loadSettings = v;
        else if (a == "--save-settings" && next(v))
            o.saveSettings = v;
        else if (a == "--wav" && next(v))
            o.wav = v;
        else if (a == "--cc" && next(v))
        {
            // "74=100" becomes the pair 74, 100. The range is not checked here; both numbers are
            // masked to seven bits when sent.
            const auto eq = v.find('=');
            if (eq == std::string::npos)
                return false;
            o.controllers.emplace_back(std::atoi(v.substr(0, eq).c_str()),
                                       std::atoi(v.substr(eq + 1).c_str()));
        }
        else if (a == "--note" && next(v))
            o.note = std::atoi(v.c_str());
        else if (a == "--seconds" && next(v))
            o.seconds = std::atof(v.c_str());
        else if (a == "--bypass")
            o.bypass = true;
        else if (a == "--instances" && next(v))
            o.instances = std::atoi(v.c_str());
        else if (a == "--list")
            o.list = true;
        else if (!a.empty() && a[0] != '-' && o.wrapper.empty())
            o.wrapper = a;
        else
            return false;
    }
    // atoi and atof give 0 for text that is not a number, so a word given as rate, block size or
    // instance count is caught here.
    return !o.wrapper.empty() && o.rate > 0.0 && o.block > 0 && o.instances > 0 && o.note >= 0 &&
           o.note < 128;
}

// A file that cannot be read gives an empty vector, which restoreChunk then passes on as a record
// of zero bytes.
std::vector<unsigned char> readFile(const std::string& path)
{
    juce::MemoryBlock block;
    juce::File(juce::String(path)).loadFileAsData(block);
    const auto* bytes = static_cast<const unsigned char*>(block.getData());
    return std::vector<unsigned char>(bytes, bytes + block.getSize());
}

// Renders M ms of blocks, idling every instance every 10 ms of it (in real time, so the
// plug-in's own threads keep pace).
void idle(PTStandInHost& host, const Options& o, int32_t ms)
{
    // Rounds to whole blocks, with at least one. At 44100 Hz and 512 samples, 441 / 512 is 0.86,
    // so one block; at 128 samples it is 3.4, so three. The time rendered thus only approximates
    // 10 ms.
    const auto blocksPer10Ms =
        std::max<int64_t>(1, static_cast<int64_t>(std::llround(o.rate * 0.01 / o.block)));
    // A started step counts in full: 25 ms runs three rounds, and 0 runs none.
    for (int32_t t = 0; t < ms; t += 10)
    {
        for (size_t i = 0; i < host.numInstances(); ++i)
            for (int64_t b = 0; b < blocksPer10Ms; ++b)
                host.render(host.instance(i), o.block);
        // The tick moves on before the idle calls, so every instance sees a new tick value in each
        // round, and the same one.
        host.advanceTick();
        for (size_t i = 0; i < host.numInstances(); ++i)
            host.instance(i).process->DoIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}
} // namespace

// Exit codes are 2 for bad arguments and 1 for a failed step. The host is a local object, so each
// later return also closes the plug-in through its destructor.
int main(int argc, char** argv)
{
    Options o;
    if (!parse(argc, argv, o))
    {
        usage();
        return 2;
    }
    PTStandInHost host;
    std::string error;
    if (!host.open(juce::File(juce::String(o.wrapper)), error))
    {
        std::printf("error: %s\n", error.c_str());
        return 1;
    }
    if (const int32_t r = host.registerTypes(); r != 0)
    {
        std::printf("error: type registration failed %d\n", r);
        return 1;
    }
    CEffectType* type = host.getType(0);
    if (type == nullptr)
    {
        std::puts("error: no effect type");
        return 1;
    }
    std::string caps;
    for (const int32_t c : type->GetCapabilities())
        caps += (caps.empty() ? "" : ",") + std::to_string(c);
    std::printf("type ids=%d,%d category=%d name=\"%s\" capabilities=%s pages=\"%s\"\n",
                type->GetTypeID(), type->GetProductID(), type->GetCategory(),
                type->GetName().c_str(), caps.c_str(), type->GetPageTableName().c_str());

    for (int32_t n = 0; n < o.instances; ++n)
    {
        PTStandInHost::Instance* created = nullptr;
        if (const int32_t r = host.createInstance(&created); r != 0)
        {
            std::printf("error: instance %d failed %d\n", n, r);
            return 1;
        }
        // createInstance has already initialised the process, so the rate arrives after Initialize
        // but before the first block. The same goes for the bypass.
        host.setSampleRate(*created, o.rate);
        if (o.bypass)
            created->process->SetControlValue(created->process->GetMasterBypassControlIndex(), 1);
    }
    // Settings, controllers and the note go to this instance alone; the others are only rendered
    // and idled by idle. It exists because parse demands at least one.
    auto& first = host.instance(0);
    CEffectProcess& p = *first.process;
    std::printf("controls=%d\n", p.GetNumControls());
    // Controls are numbered from 1, so the last index is the count itself.
    if (o.list)
        for (int32_t c = 1; c <= p.GetNumControls(); ++c)
            std::printf("control %d \"%s\" %g\n", c, p.GetControl(c)->GetNames().front().c_str(),
                        p.GetControlValue(c));

    // The type ID doubles as the chunk ID and must be the same for restoring and saving.
    const PTFourCC settingsId = type->GetTypeID();
    idle(host, o, o.idleMs);
    if (!o.loadSettings.empty())
    {
        // A failed restore is reported but does not end the run.
        const int32_t r = host.restoreChunk(first, settingsId, readFile(o.loadSettings));
        std::printf("restored settings %d\n", r);
    }
    for (const auto& [c, v] : o.controllers)
    {
        // 0xB0 is a control change on the first MIDI channel. Data bytes have seven bits, so a
        // value of 200 is sent as 72. Rendering a block after each one keeps the controllers in
        // command-line order, even when one is repeated.
        host.addMidi(first, 0, 0xB0, static_cast<uint8_t>(c & 0x7F),
                     static_cast<uint8_t>(v & 0x7F));
        host.render(first, o.block);
    }
    idle(host, o, o.idleMs);

    const auto total = static_cast<int64_t>(std::llround(o.seconds * o.rate));
    std::vector<std::vector<float>> out(first.outputs.size());
    if (total > 0)
    {
        // The note-on sits at sample 0 of the first block, so the recording starts with the note.
        host.addMidi(first, 0, 0x90, static_cast<uint8_t>(o.note), 100);
        for (int64_t done = 0; done < total; done += o.block)
        {
            // The last block is cut to fit: half a second at 44100 Hz is 22050 samples, so 43
            // blocks of 512 are followed by one of 34.
            const auto n = static_cast<int32_t>(std::min<int64_t>(o.block, total - done));
            host.render(first, n);
            // render sizes the outputs to exactly n samples and overwrites them next time, so each
            // block is appended whole straight away.
            for (size_t ch = 0; ch < out.size(); ++ch)
                out[ch].insert(out[ch].end(), first.outputs[ch].begin(), first.outputs[ch].end());
        }
        // The note-off gets a block of its own so that the plug-in handles it before the settings
        // are saved. That block is not added to the recording.
        host.addMidi(first, 0, 0x80, static_cast<uint8_t>(o.note), 0);
        host.render(first, o.block);
    }
    if (!o.wav.empty())
    {
        juce::File file{juce::String(o.wav)};
        // FileOutputStream writes at the end of an existing file, so an old recording has to go
        // first.
        file.deleteFile();
        juce::WavAudioFormat format;
        // JUCE writes 32-bit WAV data as floating point, so samples beyond full scale are kept.
        std::unique_ptr<juce::AudioFormatWriter> writer(format.createWriterFor(
            new juce::FileOutputStream(file), o.rate,
            static_cast<unsigned>(std::max<size_t>(out.size(), 1)), 32, {}, 0));
        if (writer == nullptr)
        {
            std::puts("error: cannot write the wav file");
            return 1;
        }
        std::vector<const float*> channels;
        for (auto& ch : out)
            channels.push_back(ch.data());
        // Without a held note there are no samples, and the file is left without audio.
        if (!out.empty() && !out[0].empty())
            writer->writeFromFloatArrays(channels.data(), static_cast<int>(channels.size()),
                                         static_cast<int>(out[0].size()));
    }

    int32_t result = 0;
    const auto record = host.saveChunk(first, settingsId, result);
    int32_t header = 0;
    // The bytes are copied because the vector promises no alignment for an integer. A record under
    // four bytes leaves header at 0.
    if (record.size() >= 4)
        std::memcpy(&header, record.data(), 4);
    std::printf("settings bytes=%zu header=%d\n", record.size(), header);
    if (!o.saveSettings.empty())
    {
        // A failed saveChunk only changes the exit code when a file was asked for; otherwise it
        // shows as 0 bytes in the line above.
        if (result != 0 ||
            !juce::File(juce::String(o.saveSettings)).replaceWithData(record.data(), record.size()))
        {
            std::printf("error: cannot save the settings (%d)\n", result);
            return 1;
        }
    }
    return 0;
}
