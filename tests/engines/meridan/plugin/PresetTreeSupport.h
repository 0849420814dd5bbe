#pragma once

// Small engine F preset trees for the preset tests: preset files written byte by byte as
// the file layout has them, a chunk handler that records what it is given, and the delivery
// of what the managers post (PresetMessageLoop.cpp makes the test's thread the message
// thread of the preset test program).

#include "engines/meridan/plugin/VelmoraPreset.h"
#include "platform/Registry.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <string>
#include <utility>
#include <vector>
#include <zlib.h>

namespace preset_tests
{
using Pairs = std::vector<std::pair<std::string, std::string>>;

inline void appendInt(juce::MemoryBlock& block, int32_t v)
{
    const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                          static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
    block.append(b, 4);
}

inline std::string headerXml(const std::string& tag, const std::string& id, const std::string& name,
                             const Pairs& attributes)
{
    std::string xml = "<" + tag + ">";
    if (!id.empty())
        xml += "<PresetId ids=\"" + id + "\" name=\"" + name + "\"/>";
    if (!attributes.empty())
    {
        xml += "<PresetAttributes";
        for (const auto& [k, v] : attributes)
            xml += " " + k + "=\"" + v + "\"";
        xml += "/>";
    }
    return xml + "</" + tag + ">";
}

inline juce::MemoryBlock zlibBytes(const std::string& data)
{
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::vector<Bytef> out(size);
    compress(out.data(), &size, reinterpret_cast<const Bytef*>(data.data()),
             static_cast<uLong>(data.size()));
    return juce::MemoryBlock(out.data(), size);
}

// The file's bytes: "XML\0", the header's length (with its zero byte), the header,
// "DATA\0", the flags and the payload (zlib-compressed when flags bit 0 is set).
inline juce::MemoryBlock presetBytes(const std::string& header, const std::string& payload,
                                     int32_t flags = 0)
{
    juce::MemoryBlock b;
    b.append("XML", 4);
    appendInt(b, static_cast<int32_t>(header.size() + 1));
    b.append(header.c_str(), header.size() + 1);
    b.append("DATA", 5);
    appendInt(b, flags);
    if ((flags & 1) != 0)
        b.append(zlibBytes(payload).getData(), zlibBytes(payload).getSize());
    else
        b.append(payload.data(), payload.size());
    return b;
}

inline void writeBytes(const juce::File& file, const juce::MemoryBlock& bytes)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithData(bytes.getData(), bytes.getSize());
}

inline juce::File writeProgram(const juce::File& file, const std::string& id,
                               const std::string& name, const Pairs& attributes = {},
                               const std::string& payload = "sound")
{
    writeBytes(file, presetBytes(headerXml("MeridanProgram", id, name, attributes), payload));
    return file;
}

inline juce::File writeMulti(const juce::File& file, const std::string& id, const std::string& name,
                             const Pairs& attributes = {}, const std::string& payload = "multi")
{
    writeBytes(file, presetBytes(headerXml("MeridanMulti", id, name, attributes), payload));
    return file;
}

// Points engine F's installation folder at folder (within a ScopedTestEnvironment).
inline bool setInstallFolder(const juce::File& folder)
{
    return Registry::writeString(RegistryHive::LocalMachine,
                                 "SOFTWARE\\Velmora\\Wavorium\\Meridan-6", "installdir",
                                 folder.getFullPathName().toStdString() + "/");
}

// A test over a tree in engine F's installation folder "Meridan-6" of a private test
// environment; at() names a file or folder in it.
class PresetTreeTest : public ::testing::Test
{
protected:
    PresetTreeTest()
        : install(env.root().getChildFile("Meridan-6"))
    {
        EXPECT_TRUE(setInstallFolder(install));
    }
    juce::File at(const std::string& relative) const
    {
        return install.getChildFile(juce::String(relative));
    }

    ScopedTestEnvironment env;
    juce::File install;
};

inline void deliverMessages()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
}

// Records what it reads; writes "<n><bytes>" of its sound and reads the same back.
class RecordingChunk final : public meridan::VelmoraPresetChunkInterface
{
public:
    void read(juce::InputStream& input) override
    {
        ++reads;
        juce::MemoryBlock block;
        if (input.getTotalLength() >= 0 && framed)
        {
            const int n = input.readInt();
            if (n > 0 && n <= input.getNumBytesRemaining())
                input.readIntoMemoryBlock(block, n);
        }
        else
        {
            input.readIntoMemoryBlock(block);
        }
        lastRead = block.toString().toStdString();
    }
    void write(juce::OutputStream& output) override
    {
        output.writeInt(static_cast<int>(sound.size()));
        output.write(sound.data(), sound.size());
    }
    // While true, read takes a framed record (the state record's form), not a whole payload.
    bool framed = false;
    int reads = 0;
    std::string lastRead;
    std::string sound = "saved";
};
} // namespace preset_tests
