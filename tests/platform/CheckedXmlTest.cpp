// The checked XML reader: what it takes (everything the GUI library's writer produces),
// what it refuses and why, the texts a scan of its own could be fooled by, and keeping a
// damaged file aside.

#include "platform/CheckedXml.h"
#include "platform/DamagedFile.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
std::string repeat(const std::string& s, int n)
{
    std::string out;
    out.reserve(s.size() * static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

std::string nested(int depth)
{
    return repeat("<a>", depth) + repeat("</a>", depth);
}

juce::Result checkText(const std::string& text,
                       const CheckedXml::Limits& limits = CheckedXml::fileLimits)
{
    return CheckedXml::check(text.data(), text.size(), limits);
}

constexpr CheckedXml::Limits small{4096, 8, 32, 64};

TEST(CheckedXml, TakesWhatTheWriterProducesAndParsesItTheSame)
{
    juce::XmlElement root("WavoriumUserPresets");
    auto* preset = root.createNewChildElement("Preset");
    auto* id = preset->createNewChildElement("PresetId");
    id->setAttribute("ids", juce::CharPointer_UTF8("U1\xc3\xa9\xf0\x9f\x8e\xb9<&>\"'\t\n"));
    preset->addTextElement("text & <more>");
    preset->createNewChildElement("empty");
    for (const auto& format : {juce::XmlElement::TextFormat(),
                               juce::XmlElement::TextFormat().singleLine().withoutHeader()})
    {
        const auto text = root.toString(format).toStdString();
        std::unique_ptr<juce::XmlElement> parsed;
        const auto result = CheckedXml::parse(text.data(), text.size(), small, parsed);
        ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
        ASSERT_NE(parsed, nullptr);
        if (format.newLineChars == nullptr) // indentation adds text of its own
        {
            EXPECT_TRUE(parsed->isEquivalentTo(&root, false));
        }
    }
}

TEST(CheckedXml, TakesTheFormsTheReaderSkips)
{
    const char* texts[] = {
        "\xEF\xBB\xBF<r/>",                                // byte order mark
        "<?xml version=\"1.0\"?>\n<!-- c -->\n<r a='1'/>", // declaration, comment, quotes
        "<r><![CDATA[<a><a><a>]]><!-- </r> --><b/></r>",   // markup inside CDATA and comments
        "<r a=\"&amp;&LT;&#65;&#x1F3B9;\">&quot;&apos;&gt;</r>",
        "<r/>trailing text the reader never looks at <<<",
        "<r>\n  <c x = \"1\" />\n</r >",
    };
    for (const char* t : texts)
        EXPECT_TRUE(checkText(t).wasOk()) << t << ": " << checkText(t).getErrorMessage();
}

TEST(CheckedXml, RefusesDamagedAndHostileTextsSayingWhy)
{
    struct Case
    {
        const char* what;
        std::string text;
        const char* reason;
    };
    const Case cases[] = {
        {"empty", "", "holds no element"},
        {"plain text", "not xml at all", "is not XML"},
        {"cut in a tag", "<r a=\"1", "unterminated attribute value"},
        {"cut in the content", "<r><c/>", "ends before its elements are closed"},
        {"cut in a 4-byte sequence", "<r a=\"\xF0\x9F\x8E", "is not valid UTF-8"},
        {"lone lead byte at the end", "<r a=\"\xF1\"/>", "is not valid UTF-8"},
        {"over-long form", "<r a=\"\xC0\xAF\"/>", "is not valid UTF-8"},
        {"surrogate", "<r a=\"\xED\xA0\x80\"/>", "is not valid UTF-8"},
        {"beyond U+10FFFF", "<r a=\"\xF4\x90\x80\x80\"/>", "is not valid UTF-8"},
        {"document type", "<!DOCTYPE r [<!ENTITY e \"<a>\">]><r>&e;</r>", "document type"},
        {"entity of a document type", "<r>&e;</r>", "entity"},
        {"reference beyond U+10FFFF", "<r a=\"&#x7FFFFFFF;\"/>", "malformed character reference"},
        {"reference to zero", "<r>&#0;</r>", "no character"},
        {"reference to a surrogate", "<r>&#xD800;</r>", "no character"},
        {"processing instruction in an element", "<r><?p x?>text</r>", "processing instruction"},
        {"declaration in an element", "<r><!ELEMENT r ANY></r>", "declaration"},
        {"unquoted value", "<r a=1>" + nested(100) + "</r>", "without quotes"},
        {"a quote where no value starts", "<r \"" + nested(100) + "\"/>", "no tag may hold"},
        {"name outside ASCII", "<r\xC3\xA9/>", "no tag may hold"},
        {"too deep", nested(9), "nests deeper than 8 elements"},
        {"too many", "<r>" + repeat("<c/>", 40) + "</r>", "more than 32 elements"},
        {"attribute too long", "<r a=\"" + std::string(65, 'x') + "\"/>", "longer than 64"},
        {"text too long", "<r>" + std::string(65, 'x') + "</r>", "longer than 64"},
        {"too large", "<r>" + std::string(5000, ' ') + "</r>", "larger than 4096"},
    };
    for (const auto& c : cases)
    {
        std::unique_ptr<juce::XmlElement> root;
        const auto result = CheckedXml::parse(c.text.data(), c.text.size(), small, root);
        EXPECT_TRUE(result.failed()) << c.what;
        EXPECT_EQ(root, nullptr) << c.what;
        EXPECT_TRUE(result.getErrorMessage().contains(c.reason))
            << c.what << ": " << result.getErrorMessage();
    }
}

// Forty thousand levels overflow the reader's stack; each is hidden from a scan that
// tokenises on its own terms, in a different way.
TEST(CheckedXml, DeepNestingIsRefusedHoweverItIsDressed)
{
    const auto deep = nested(40000);
    const std::string texts[] = {
        deep,
        "<r>" + repeat("<a><!-- </a> -->", 40000) + "</r>",
        "<r>" + repeat("<a><![CDATA[</a>]]>", 40000) + "</r>",
        "<r>" + repeat("<a x=\"/>\">", 40000) + "</r>",
        "<r>" + repeat("<a>&lt;/a&gt;", 40000) + "</r>",
    };
    for (const auto& t : texts)
    {
        std::unique_ptr<juce::XmlElement> root;
        const auto result = CheckedXml::parse(t.data(), t.size(), CheckedXml::fileLimits, root);
        EXPECT_TRUE(result.failed());
        EXPECT_TRUE(result.getErrorMessage().contains("nests deeper than 64 elements"))
            << result.getErrorMessage();
    }
    EXPECT_TRUE(checkText(nested(64)).wasOk());
}

TEST(CheckedXml, TheRootNameIsCheckedAndTheTextEndsAtItsFirstZero)
{
    const char text[] = "<Root/>\0<garbage";
    std::unique_ptr<juce::XmlElement> root;
    EXPECT_TRUE(CheckedXml::parseWithRoot(text, sizeof text, small, "Root", false, root).wasOk());
    const auto wrong = CheckedXml::parseWithRoot(text, sizeof text, small, "root", false, root);
    EXPECT_EQ(wrong.getErrorMessage(), "is a <Root>, not a <root>");
    EXPECT_TRUE(CheckedXml::parseWithRoot(text, sizeof text, small, "root", true, root).wasOk());
}

TEST(CheckedXml, NamesBecomeStringsWithinTheirBytes)
{
    struct Case
    {
        std::string bytes;
        const char* expected; // UTF-8
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"a\xC0\xAF"
         "b",
         "a\xEF\xBF\xBD\xEF\xBF\xBD"
         "b"},
        {"cut\xF0\x9F", "cut\xEF\xBF\xBD\xEF\xBF\xBD"},
        {std::string("z\0tail", 6), "z"},
    };
    for (const auto& c : cases)
    {
        const auto s = CheckedXml::stringFromUtf8(c.bytes);
        EXPECT_EQ(s.toStdString(), c.expected);
        EXPECT_TRUE(CheckedXml::isValidUtf8(s.toRawUTF8(), s.getNumBytesAsUTF8()));
    }
}

TEST(DamagedFile, IsKeptAsideUnderTheFirstFreeNameAndCopiedOnlyOnce)
{
    const juce::TemporaryFile folderHolder;
    const auto folder = folderHolder.getFile();
    ASSERT_TRUE(folder.createDirectory());
    const auto file = folder.getChildFile("user_presets.prefs");
    ASSERT_TRUE(file.replaceWithText("first"));
    ASSERT_TRUE(folder.getChildFile("user_presets.prefs.damaged-1").replaceWithText("older"));

    testing::internal::CaptureStdout();
    const auto moved = DamagedFile::moveAside(file, "is not valid UTF-8");
    const auto told = testing::internal::GetCapturedStdout();
    EXPECT_EQ(moved.getFileName(), "user_presets.prefs.damaged-2");
    EXPECT_EQ(moved.loadFileAsString(), "first");
    EXPECT_FALSE(file.exists());
    EXPECT_NE(told.find("is not valid UTF-8"), std::string::npos) << told;
    EXPECT_NE(told.find(moved.getFullPathName().toStdString()), std::string::npos) << told;

    ASSERT_TRUE(file.replaceWithText("second"));
    testing::internal::CaptureStdout();
    const auto copy = DamagedFile::copyAside(file, "is cut short");
    const auto again = DamagedFile::copyAside(file, "is cut short");
    const auto toldOnce = testing::internal::GetCapturedStdout();
    EXPECT_EQ(copy.getFileName(), "user_presets.prefs.damaged-3");
    EXPECT_EQ(again, copy) << "the same bytes are kept once";
    EXPECT_EQ(file.loadFileAsString(), "second") << "a copy leaves the file in place";
    EXPECT_EQ(toldOnce.find("is cut short"), toldOnce.rfind("is cut short")) << "told once";

    ASSERT_TRUE(file.replaceWithText(""));
    EXPECT_EQ(DamagedFile::moveAside(file, "is empty"), juce::File()) << "nothing to keep";
    folder.deleteRecursively();
}
} // namespace
