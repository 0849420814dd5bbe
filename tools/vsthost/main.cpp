// vsthost: loads one VST 2 plug-in, plays a note into it and reports what it saw.
//
//   vsthost PLUGIN [--rate HZ] [--block N] [--tempo BPM] [--note N] [--velocity V]
//                  [--seconds S] [--sysex HEXBYTES] [--chunk-out FILE] [--chunk-in FILE]
//                  [--no-params]
//   vsthost PLUGIN --editor SECONDS [--no-size-window] [--screenshot FILE] [--click X,Y]
//                  [--window-extra PIXELS] [--opens N] [--cycles N] [--destroy-window-first]
//                  [--stretch W,H]
//
// The editor mode opens the plug-in's editor in an X11 window of its own instead of playing
// a note (see VstEditorHost.h); the host answers "sizeWindow" unless told not to.
//
// Exit status: 0 when the plug-in loaded and rendered finite output, 1 otherwise,
// 2 for a usage error.

#include "tools/vsthost/VstEditorHost.h"
#include "tools/vsthost/VstPluginHost.h"

#include "platform/SafeFileWriter.h"

#include <cmath>
#include <cstdio>

namespace
{
void usage()
{
    std::fprintf(stderr, "usage: vsthost PLUGIN [--rate HZ] [--block N] [--tempo BPM] [--note N]"
                         " [--velocity V] [--seconds S] [--sysex HEX] [--chunk-out FILE]"
                         " [--chunk-in FILE] [--no-params]\n"
                         "       vsthost PLUGIN --editor SECONDS [--no-size-window]"
                         " [--screenshot FILE] [--click X,Y] [--window-extra PIXELS] [--opens N]"
                         " [--cycles N] [--destroy-window-first] [--stretch W,H]\n");
}

// Levels over all channels together. The defaults describe silence, which is also the result for
// no samples at all.
struct Levels
{
    double rms = 0.0;
    double peak = 0.0;
    bool finite = true;
};

// Samples that are NaN or infinite clear finite and are left out of the sums, so rms and peak stay
// printable. Channels {0.5, -0.5} and {0, 0} give a sum of 0.5 over 4 samples, an rms of about
// 0.354 and a peak of 0.5.
Levels measure(const std::vector<std::vector<float>>& channels)
{
    Levels l;
    double sum = 0.0;
    size_t n = 0;
    for (const auto& c : channels)
        for (float v : c)
        {
            if (!std::isfinite(v))
            {
                l.finite = false;
                continue;
            }
            sum += static_cast<double>(v) * v;
            l.peak = std::max(l.peak, static_cast<double>(std::fabs(v)));
            ++n;
        }
    l.rms = n > 0 ? std::sqrt(sum / static_cast<double>(n)) : 0.0;
    return l;
}

// Separators are dropped before the digits are paired, so "F0 7E F7" and "F07EF7" both give the
// bytes 0xF0, 0x7E and 0xF7. Empty text, an odd number of digits or any other character is refused
// with bytes untouched. Bytes are appended, so a repeated --sysex extends the message.
bool parseHexBytes(const juce::String& text, std::vector<uint8_t>& bytes)
{
    const juce::String digits = text.removeCharacters(" :,");
    if (digits.isEmpty() || digits.length() % 2 != 0 ||
        !digits.containsOnly("0123456789abcdefABCDEF"))
        return false;
    for (int i = 0; i < digits.length(); i += 2)
        bytes.push_back(static_cast<uint8_t>(digits.substring(i, i + 2).getHexValue32()));
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        usage();
        return 2;
    }

    VstPluginHost::Settings settings;
    int note = 60, velocity = 100;
    double seconds = 1.0;
    bool withParams = true;
    std::vector<uint8_t> sysex;
    juce::File chunkOut, chunkIn;
    bool editorMode = false;
    bool sizeWindow = true;
    VstEditorOptions editor;
    // A relative path is taken from the working directory, and getChildFile returns an absolute
    // one as it is. The first argument is the plug-in even if it looks like an option.
    const juce::File pluginFile =
        juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(argv[1]));

    for (int i = 2; i < argc; ++i)
    {
        const juce::String arg(argv[i]);
        // The options without a value come first, because everything below the check for a
        // following argument consumes two arguments.
        if (arg == "--no-params")
        {
            withParams = false;
            continue;
        }
        if (arg == "--no-size-window")
        {
            sizeWindow = false;
            continue;
        }
        if (arg == "--destroy-window-first")
        {
            editor.destroyFirst = true;
            continue;
        }
        if (i + 1 >= argc)
        {
            usage();
            return 2;
        }
        // The next argument is taken as the value even when it starts with dashes. Numbers are
        // clamped, not refused: "--rate 1000" runs at 8000, and text that is no number reads as 0
        // and ends at the lower limit. Velocity starts at 1 because MIDI treats a note on with
        // velocity 0 as a note off.
        const juce::String value(argv[++i]);
        if (arg == "--rate")
            settings.sampleRate = juce::jlimit(8000.0, 384000.0, value.getDoubleValue());
        else if (arg == "--block")
            settings.blockSize = juce::jlimit(1, 65536, value.getIntValue());
        else if (arg == "--tempo")
            settings.tempo = juce::jlimit(1.0, 999.0, value.getDoubleValue());
        else if (arg == "--note")
            note = juce::jlimit(0, 127, value.getIntValue());
        else if (arg == "--velocity")
            velocity = juce::jlimit(1, 127, value.getIntValue());
        else if (arg == "--seconds")
            seconds = juce::jlimit(0.01, 60.0, value.getDoubleValue());
        else if (arg == "--sysex")
        {
            if (!parseHexBytes(value, sysex))
            {
                std::fprintf(stderr, "vsthost: --sysex wants hexadecimal bytes\n");
                return 2;
            }
        }
        else if (arg == "--chunk-out")
            chunkOut = juce::File::getCurrentWorkingDirectory().getChildFile(value);
        else if (arg == "--editor")
        {
            editorMode = true;
            editor.seconds = juce::jlimit(0.1, 600.0, value.getDoubleValue());
        }
        else if (arg == "--screenshot")
            editor.screenshot = juce::File::getCurrentWorkingDirectory().getChildFile(value);
        else if (arg == "--click" || arg == "--stretch")
        {
            // Digits alone are accepted, so a negative number is a usage error, while a large one
            // is clamped: "5000,20" becomes 4096 and 20.
            const juce::StringArray xy = juce::StringArray::fromTokens(value, ",", "");
            if (xy.size() != 2 || !xy[0].containsOnly("0123456789") ||
                !xy[1].containsOnly("0123456789"))
            {
                std::fprintf(stderr, "vsthost: %s wants two numbers A,B\n", arg.toRawUTF8());
                return 2;
            }
            const int a = juce::jlimit(0, 4096, xy[0].getIntValue());
            const int b = juce::jlimit(0, 4096, xy[1].getIntValue());
            if (arg == "--click")
            {
                editor.clickAt = true;
                editor.clickX = a;
                editor.clickY = b;
            }
            else
            {
                // A zero is raised to 1, since X11 has no windows of zero size and 0 is the
                // default that stands for no stretch.
                editor.stretchWidth = juce::jmax(1, a);
                editor.stretchHeight = juce::jmax(1, b);
            }
        }
        else if (arg == "--window-extra")
            editor.windowExtra = juce::jlimit(0, 1000, value.getIntValue());
        else if (arg == "--opens")
            editor.opens = juce::jlimit(1, 100, value.getIntValue());
        else if (arg == "--cycles")
            editor.cycles = juce::jlimit(0, 1000, value.getIntValue());
        else if (arg == "--chunk-in")
            chunkIn = juce::File::getCurrentWorkingDirectory().getChildFile(value);
        else
        {
            usage();
            return 2;
        }
    }

    // Set before load, which copies the settings and runs the plug-in's entry, where it may
    // already ask for "sizeWindow". In note mode the answer stays no.
    if (editorMode)
        settings.canSizeWindow = sizeWindow;
    juce::String error;
    auto host = VstPluginHost::load(pluginFile, error, settings);
    if (host == nullptr)
    {
        std::fprintf(stderr, "vsthost: %s\n", error.toRawUTF8());
        return 1;
    }
    // Branches off before start, because runEditorMode starts and stops the effect itself.
    if (editorMode)
        return runEditorMode(*host, editor);
    // No stop is needed on the paths below: the host's destructor stops and closes the effect when
    // main returns.
    host->start();

    // The chunk goes in after the start and before the description, so that the program name and
    // parameters printed are those with the chunk applied.
    if (chunkIn != juce::File())
    {
        juce::MemoryBlock data;
        if (!chunkIn.loadFileAsData(data))
        {
            std::fprintf(stderr, "vsthost: cannot read %s\n",
                         chunkIn.getFullPathName().toRawUTF8());
            return 1;
        }
        std::printf("set chunk (%zu bytes): %ld\n", data.getSize(),
                    static_cast<long>(host->setChunk(data.getData(), data.getSize())));
    }

    std::printf("%s", host->describe(withParams).toRawUTF8());

    // The fraction of a frame is dropped. With the limits above the smallest result is 0.01 s at
    // 8000 Hz, 80 frames.
    const auto frames = static_cast<int64_t>(seconds * settings.sampleRate);
    // One block without events shows what the plug-in puts out before the note.
    const Levels before = measure(host->renderSamples(settings.blockSize));
    // Queued ahead of the note at the same offset, so the plug-in finds the sysex first in the
    // list and can apply it before the note starts.
    if (!sysex.empty())
        host->queueSysex(0, sysex);
    host->noteOn(note, velocity);
    const Levels playing = measure(host->renderSamples(frames));
    // Delivered with the first block of the next render, so the levels after it cover the release
    // and any tail, over the same length as the note.
    host->noteOff(note);
    const Levels after = measure(host->renderSamples(frames));

    std::printf("before note: rms %.6f peak %.6f\n", before.rms, before.peak);
    std::printf("note %d velocity %d: rms %.6f peak %.6f (events answer %ld)\n", note, velocity,
                playing.rms, playing.peak, static_cast<long>(host->lastEventsAnswer()));
    std::printf("after note off: rms %.6f peak %.6f\n", after.rms, after.peak);

    // Fetched after the playing, so it holds the state as the sysex and the notes left it. A
    // plug-in without chunks gives 0 bytes here.
    const juce::MemoryBlock chunk = host->getChunk();
    std::printf("chunk: %zu bytes\n", chunk.getSize());
    if (chunkOut != juce::File())
    {
        if (!SafeFileWriter::writeBytes(chunkOut, chunk.getData(), chunk.getSize()))
        {
            std::fprintf(stderr, "vsthost: cannot write %s\n",
                         chunkOut.getFullPathName().toRawUTF8());
            return 1;
        }
        std::printf("chunk written to %s\n", chunkOut.getFullPathName().toRawUTF8());
    }

    // One bad sample in any of the three renders makes the exit status 1.
    const bool finite = before.finite && playing.finite && after.finite;
    std::printf("output finite: %s\n", finite ? "yes" : "no");
    // Flushed before the return, since the host's destructor then runs the plug-in's closing code,
    // and a crash there would lose the buffered report.
    std::fflush(stdout);
    return finite ? 0 : 1;
}
