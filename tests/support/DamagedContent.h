#pragma once

// The kinds of damage a file or a host's state block is tried with: what a crash, a bad
// copy or a hostile sender leaves. Each kind is made from the good bytes of the file, its
// root element's name and its container (a plain XML text, or the player data stream:
// zlib around the magic, the text and a zero byte). Header only; any test may use it.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <vector>

namespace DamagedContent
{
enum class Container
{
    plainXml,
    playerStream,
};

inline juce::MemoryBlock zlibOf(const void* data, size_t size)
{
    juce::MemoryOutputStream out;
    {
        juce::GZIPCompressorOutputStream zlib(out, -1, 0);
        zlib.write(data, size);
        zlib.flush();
    }
    return out.getMemoryBlock();
}

// The text in the container, without any check of its own.
inline juce::MemoryBlock contain(const std::string& text, Container container)
{
    if (container == Container::plainXml)
        return juce::MemoryBlock(text.data(), text.size());
    std::string content("\x13\x58\x62\x45", 4);
    content += text;
    content.push_back('\0');
    return zlibOf(content.data(), content.size());
}

inline std::string repeat(const std::string& s, int n)
{
    std::string out;
    out.reserve(s.size() * static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// A stream that inflates to 64 MiB, far beyond what any reader takes, from some 64 KiB:
// made once, it is the same for every root.
inline const juce::MemoryBlock& decompressionBomb()
{
    static const juce::MemoryBlock bomb = []
    {
        juce::MemoryOutputStream out;
        {
            juce::GZIPCompressorOutputStream zlib(out, 1, 0);
            zlib.write("\x13\x58\x62\x45<r>", 7);
            const std::string spaces(1 << 20, ' ');
            for (int i = 0; i < 64; ++i)
                zlib.write(spaces.data(), spaces.size());
            zlib.write("</r>", 5);
            zlib.flush();
        }
        return out.getMemoryBlock();
    }();
    return bomb;
}

struct Kind
{
    const char* name;
    bool stateOnly; // a kind the host's state block is tried with alone (files meet it in
                    // the data stream's own test: inflating to the files' cap takes long
                    // under the sanitizers)
    juce::MemoryBlock (*make)(const juce::MemoryBlock& good, const std::string& root,
                              Container container);
};

constexpr uint32_t randomSeed = 0x5eed39;

inline const std::vector<Kind>& kinds()
{
    static const std::vector<Kind> all{
        {"cut in half", false,
         [](const juce::MemoryBlock& good, const std::string&, Container)
         { return juce::MemoryBlock(good.getData(), good.getSize() / 2); }},
        {"random bytes (seed 0x5eed39)", false,
         [](const juce::MemoryBlock&, const std::string&, Container)
         {
             juce::Random random(randomSeed);
             juce::MemoryBlock block(4096);
             for (size_t i = 0; i < block.getSize(); ++i)
                 block[i] = static_cast<char>(random.nextInt(256));
             return block;
         }},
        {"plain text", false,
         [](const juce::MemoryBlock&, const std::string&, Container)
         {
             const std::string text = "These are not the settings you are looking for.\n";
             return juce::MemoryBlock(text.data(), text.size());
         }},
        {"40,000 nested elements", false,
         [](const juce::MemoryBlock&, const std::string& root, Container c)
         {
             return contain("<" + root + ">" + repeat("<a>", 40000) + repeat("</a>", 40000) + "</" +
                                root + ">",
                            c);
         }},
        {"cut in a 4-byte UTF-8 sequence", false,
         [](const juce::MemoryBlock&, const std::string& root, Container c)
         { return contain("<" + root + " a=\"\xF0\x9F\x8E", c); }},
        {"over-long field", false,
         [](const juce::MemoryBlock&, const std::string& root, Container c)
         { return contain("<" + root + " a=\"" + std::string(100000, 'x') + "\"/>", c); }},
        {"over-long UTF-8 form", false,
         [](const juce::MemoryBlock&, const std::string& root, Container c)
         {
             return contain("<" + root +
                                " preset_identifier=\"\xC0\xAF\"><Preset><PresetId "
                                "ids=\"\xC0\xAF\xE0\x80\xAF\"/></Preset></" +
                                root + ">",
                            c);
         }},
        {"document type", false,
         [](const juce::MemoryBlock&, const std::string& root, Container c)
         {
             return contain("<!DOCTYPE " + root + " [<!ENTITY e \"<a>\">]><" + root + ">&e;</" +
                                root + ">",
                            c);
         }},
        {"decompression bomb (64 MiB)", true,
         [](const juce::MemoryBlock&, const std::string&, Container)
         { return decompressionBomb(); }},
    };
    return all;
}
} // namespace DamagedContent
