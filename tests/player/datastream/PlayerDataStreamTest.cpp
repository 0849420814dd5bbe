/*
 * Checks a compressed XML format from both sides: the exact bytes written, and what is accepted
 * back. The tests build elements, send them through toMemory or writeXmlWithMagic, and then
 * inspect the bytes or hand them, intact or altered, to the reading calls. A null element is the
 * sign of refusal throughout. Tests that touch files or folders work under a
 * ScopedTestEnvironment, and the final one compares folder lookups before and after an install
 * folder is made.
 */
#include "player/PlayerDataStream.h"
#include "tests/support/DamagedContent.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
std::unique_ptr<juce::XmlElement> sampleElement()
{
    auto root = std::make_unique<juce::XmlElement>("WavoriumChunk");
    root->setAttribute("preset_identifier", "F312");
    root->setAttribute("tune", 0.5);
    // Two-byte UTF-8 characters and XML markup characters in one value make the round trip depend
    // on both encoding and escaping.
    root->setAttribute("name", juce::String::fromUTF8("Pad \xc3\xa9t\xc3\xa9 <&>"));
    root->createNewChildElement("child")->setAttribute("x", 3);
    return root;
}

juce::MemoryBlock inflate(const juce::MemoryBlock& block)
{
    // The false makes the stream read the block in place instead of copying it, so the block has
    // to outlive the stream.
    juce::MemoryInputStream source(block, false);
    juce::GZIPDecompressorInputStream zlib(source);
    juce::MemoryOutputStream out;
    // A length of -1 copies until the decompressor has nothing more to give.
    out.writeFromInputStream(zlib, -1);
    return out.getMemoryBlock();
}

// The same content behind another wrapper.
juce::MemoryBlock compressWithWindowBits(const juce::XmlElement& element, int windowBits)
{
    juce::MemoryOutputStream compressed;
    {
        // The compressor writes its last bytes when it is destroyed, so the inner scope has to
        // close before the block is taken; otherwise the stream would lack its end.
        juce::GZIPCompressorOutputStream z(compressed, -1, windowBits);
        PlayerDataStream::writeXmlWithMagic(element, z);
    }
    return compressed.getMemoryBlock();
}
} // namespace

TEST(PlayerDataStream, BytesOnTheWire)
{
    const auto element = sampleElement();
    const auto block = PlayerDataStream::toMemory(*element);
    // Stops the test here on a short block, since the indexing below would otherwise read out of
    // range.
    ASSERT_GE(block.getSize(), 6u);
    // 0x78 0x9c is the zlib header for a 32 KiB window at the default level. Its two bytes form a
    // multiple of 31, as zlib requires: 0x789c = 30876 = 31 * 996.
    EXPECT_EQ(uint8_t(block[0]), 0x78);
    EXPECT_EQ(uint8_t(block[1]), 0x9c);

    const auto content = inflate(block);
    ASSERT_GE(content.getSize(), 6u);
    // The leading four bytes are checked one by one so that their order is fixed too; read as a
    // little-endian integer they give 0x45625813.
    EXPECT_EQ(uint8_t(content[0]), 0x13);
    EXPECT_EQ(uint8_t(content[1]), 0x58);
    EXPECT_EQ(uint8_t(content[2]), 0x62);
    EXPECT_EQ(uint8_t(content[3]), 0x45);
    // The text ends in a zero byte, and the String built below from a bare pointer needs it to
    // find its end.
    EXPECT_EQ(uint8_t(content[content.getSize() - 1]), 0x00);

    // One line, no declaration.
    const juce::String text(static_cast<const char*>(content.getData()) + 4);
    EXPECT_TRUE(text.startsWith("<WavoriumChunk"));
    EXPECT_FALSE(text.containsChar('\n'));
}

TEST(PlayerDataStream, RoundTripsThroughMemoryAndFiles)
{
    const auto element = sampleElement();
    const auto block = PlayerDataStream::toMemory(*element);
    auto back = PlayerDataStream::fromMemory(block.getData(), block.getSize());
    ASSERT_NE(back, nullptr);
    // With false, the order of attributes has to match as well as their names and values.
    EXPECT_TRUE(back->isEquivalentTo(element.get(), false));

    ScopedTestEnvironment env;
    const auto file = env.root().getChildFile("plugin.prefs");
    ASSERT_TRUE(PlayerDataStream::writeFile(file, *element));
    back = PlayerDataStream::readFile(file);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->isEquivalentTo(element.get(), false));
}

// Collects labelled byte blocks first and runs them through one loop, so a new kind of damage
// needs only another entry. The checks are non-fatal, so one accepted block does not hide the
// results of those after it.
TEST(PlayerDataStream, RejectsOtherWrappersAndDamage)
{
    const auto element = sampleElement();
    const auto good = PlayerDataStream::toMemory(*element);

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
    };
    std::vector<Case> cases;
    // zlib selects the wrapper by window bits: 15 + 16 = 31 gives a gzip header and trailer, while
    // -15 in the next case gives bare deflate data with neither.
    cases.push_back({"gzip wrapper", compressWithWindowBits(*element, 15 + 16)});
    cases.push_back({"raw deflate", compressWithWindowBits(*element, -15)});
    cases.push_back({"empty", {}});
    cases.push_back({"garbage", juce::MemoryBlock("not a stream at all", 19)});
    {
        juce::MemoryBlock truncated(good.getData(), good.getSize() / 2);
        cases.push_back({"truncated", truncated});
    }
    {
        // The last four bytes of a zlib stream are its Adler-32 checksum. The deflate data before
        // them is complete, so only a reader that insists on the end of the stream notices the
        // cut.
        juce::MemoryBlock noTrailer(good.getData(), good.getSize() - 4);
        cases.push_back({"trailer cut off", noTrailer});
    }
    {
        auto badChecksum = good;
        // XOR with a nonzero value changes the byte whatever it held, so the checksum is sure to
        // differ.
        badChecksum[badChecksum.getSize() - 1] =
            char(badChecksum[badChecksum.getSize() - 1] ^ 0x5a);
        cases.push_back({"damaged checksum", badChecksum});
    }
    {
        juce::MemoryOutputStream compressed;
        {
            juce::GZIPCompressorOutputStream z(compressed);
            z.writeInt(0x12345678);
            // writeString appends the zero terminator, so the leading integer is what this case
            // gets wrong.
            z.writeString("<WavoriumChunk/>");
        }
        cases.push_back({"wrong magic", compressed.getMemoryBlock()});
    }
    {
        juce::MemoryOutputStream compressed;
        {
            juce::GZIPCompressorOutputStream z(compressed);
            z.writeInt(static_cast<int>(PlayerDataStream::magic));
            // write sends exactly the 14 characters given, without the zero byte that writeString
            // would add.
            z.write("<WavoriumChunk", 14); // no terminator
        }
        cases.push_back({"no terminator", compressed.getMemoryBlock()});
    }
    {
        juce::MemoryOutputStream compressed;
        {
            juce::GZIPCompressorOutputStream z(compressed);
            z.writeInt(static_cast<int>(PlayerDataStream::magic));
            // Magic and terminator are both in place here, so the refusal has to come from parsing
            // the text.
            z.writeString("plain text, no element");
        }
        cases.push_back({"unparsable XML", compressed.getMemoryBlock()});
    }

    for (const auto& c : cases)
        EXPECT_EQ(PlayerDataStream::fromMemory(c.bytes.getData(), c.bytes.getSize()), nullptr)
            << c.what;
}

// The text on the wire is the GUI library's one-line form, byte for byte; and an element
// that library's writer cannot put on one line (a text followed by an element with
// children, as a file may hold) is written too and reads back the same.
TEST(PlayerDataStream, WritesTheOneLineFormOfAnyElement)
{
    auto textOf = [](const juce::XmlElement& e)
    {
        juce::MemoryOutputStream out;
        PlayerDataStream::writeXmlWithMagic(e, out);
        const auto* bytes = static_cast<const char*>(out.getData());
        // Skips the 4 magic bytes and leaves out the closing zero, 5 bytes in all: 9 bytes of data
        // yield the 4 characters of "<a/>".
        return std::string(bytes + 4, out.getDataSize() - 5);
    };
    juce::XmlElement plain("WavoriumChunk");
    plain.setAttribute("preset_identifier",
                       juce::CharPointer_UTF8("a<b>&\"c\" 'd' \xc3\xa9\xf0\x9f\x8e\xb9\t\n\r|~"));
    plain.setAttribute("0", 0.25);
    auto* child = plain.createNewChildElement("Preset");
    child->createNewChildElement("PresetId")->setAttribute("ids", "S1");
    child->addTextElement("text\nwith\rbreaks & <marks>");
    plain.createNewChildElement("empty");
    EXPECT_EQ(
        textOf(plain),
        plain.toString(juce::XmlElement::TextFormat().singleLine().withoutHeader()).toStdString());

    juce::XmlElement mixed("PresetList");
    mixed.addTextElement("text first");
    mixed.createNewChildElement("Preset")->createNewChildElement("PresetId");
    // The expected text is spelled out because the library's own output cannot serve as the
    // reference for this shape.
    EXPECT_EQ(textOf(mixed), "<PresetList>text first<Preset><PresetId/></Preset></PresetList>");
    const auto block = PlayerDataStream::toMemory(mixed);
    const auto back = PlayerDataStream::fromMemory(block.getData(), block.getSize());
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->isEquivalentTo(&mixed, false));
}

// A stream of some 64 KiB that inflates to 64 MiB is refused once it passes the cap,
// within the files' limits as within the host state's.
TEST(PlayerDataStream, ADecompressionBombIsRefusedAtTheCap)
{
    const auto& bomb = DamagedContent::decompressionBomb();
    // The input itself stays under 1 MiB, so its length alone does not explain the refusal.
    EXPECT_LT(bomb.getSize(), size_t(1) << 20);
    for (const auto* limits : {&CheckedXml::fileLimits, &CheckedXml::stateLimits})
    {
        std::unique_ptr<juce::XmlElement> element;
        const auto result =
            PlayerDataStream::read(bomb.getData(), bomb.getSize(), *limits, element);
        EXPECT_EQ(element, nullptr);
        // The message is checked as well as the null element, to tell the size cap from other
        // reasons for refusing.
        EXPECT_TRUE(result.getErrorMessage().contains("once decompressed"))
            << result.getErrorMessage();
    }
}

TEST(PlayerDataStream, MissingOrDamagedFileReadsAsNothingAndKeepsTheFile)
{
    ScopedTestEnvironment env;
    const auto file = env.root().getChildFile("snap.prefs");
    EXPECT_EQ(PlayerDataStream::readFile(file), nullptr);
    file.replaceWithText("damaged");
    EXPECT_EQ(PlayerDataStream::readFile(file), nullptr);
    // A failed read has to leave the bytes on disk as they were.
    EXPECT_EQ(file.loadFileAsString(), "damaged");
}

#include "player/PlayerFiles.h"

TEST(PlayerFiles, PreferencesFolderIsCreatedAndDatabaseFollowsTheRegistry)
{
    ScopedTestEnvironment env;
    // No install folder has been made yet, and both lookups answer with a default File instead of
    // a guessed path.
    EXPECT_EQ(PlayerFiles::databaseFolder(), juce::File());
    EXPECT_EQ(PlayerFiles::presetDatabaseFile(4), juce::File());

    const auto snap = PlayerFiles::snapPrefsFile();
    EXPECT_EQ(snap, env.playerDataFolder().getChildFile("snap.prefs"));
    // Checked after snapPrefsFile has run, because asking for the path is expected to leave its
    // folder in place.
    EXPECT_TRUE(env.playerDataFolder().isDirectory());

    const auto install = env.makeInstallFolder();
    // The same call gave an empty File above, so an answer remembered from before the install
    // folder existed would fail here.
    EXPECT_EQ(PlayerFiles::databaseFolder(), install.getChildFile("database"));
    EXPECT_EQ(PlayerFiles::presetDatabaseFile(6), install.getChildFile("database/6.wvdtb"));
}
