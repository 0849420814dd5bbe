// The checked XML reader: what it takes (everything the GUI library's writer produces),
// what it refuses and why, the texts a scan of its own could be fooled by, and keeping a
// damaged file aside.

#include "platform/CheckedXml.h"
#include "platform/DamagedFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <string_view>

namespace
{
// Reserves the full length once, as some callers ask for 40000 copies. n must not be negative:
// converted to size_t it would become a huge reservation.
std::string repeat(const std::string& s, int n)
{
    std::string out;
    out.reserve(s.size() * static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// The depth counts elements: nested(2) is <a><a></a></a>. The result is well formed, so only a
// depth limit can refuse it.
std::string nested(int depth)
{
    return repeat("<a>", depth) + repeat("</a>", depth);
}

// Hands over pointer and length rather than a C string, so the checker sees the exact bytes,
// broken UTF-8 included.
juce::Result checkText(const std::string& text,
                       const CheckedXml::Limits& limits = CheckedXml::fileLimits)
{
    return CheckedXml::check(text.data(), text.size(), limits);
}

// Tight enough for short texts to break each limit: 4096 bytes, 8 levels, 32 elements and 64 bytes
// per text or attribute value. The attribute limit is left at its default, which the refusals
// below show to be 256.
constexpr CheckedXml::Limits small{4096, 8, 32, 64};

TEST(CheckedXml, TakesWhatTheWriterProducesAndParsesItTheSame)
{
    juce::XmlElement root("WavoriumUserPresets");
    auto* preset = root.createNewChildElement("Preset");
    auto* id = preset->createNewChildElement("PresetId");
    // Mixes a two-byte and a four-byte UTF-8 character with markup, both kinds of quote, a tab and
    // a line break, so that the writer has to escape and the checker has to accept what it makes
    // of them.
    id->setAttribute("ids", juce::CharPointer_UTF8("U1\xc3\xa9\xf0\x9f\x8e\xb9<&>\"'\t\n"));
    preset->addTextElement("text & <more>");
    preset->createNewChildElement("empty");
    // The default layout, with header and line breaks, and a single line without header.
    for (const auto& format : {juce::XmlElement::TextFormat(),
                               juce::XmlElement::TextFormat().singleLine().withoutHeader()})
    {
        const auto text = root.toString(format).toStdString();
        std::unique_ptr<juce::XmlElement> parsed;
        const auto result = CheckedXml::parse(text.data(), text.size(), small, parsed);
        ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
        ASSERT_NE(parsed, nullptr);
        // newLineChars is null only for the single-line format. The comparison passes false, so
        // the order of the attributes has to survive as well.
        if (format.newLineChars == nullptr) // indentation adds text of its own
        {
            EXPECT_TRUE(parsed->isEquivalentTo(&root, false));
        }
    }
}

TEST(CheckedXml, TakesTheFormsTheReaderSkips)
{
    // Several of these would mislead a simple tag counter: the CDATA section holds three opening
    // tags that are never closed, and the comment after it a closing tag for the root.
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
        // Looked for anywhere in the message, so the wording around it is free.
        const char* reason;
    };
    // Some texts have two faults, and the expected reason fixes which is told. The value cut
    // inside a 4-byte character is also unterminated but is refused as invalid UTF-8; the unquoted
    // value comes before 100 nested elements, far over the limit of 8, yet the missing quotes are
    // named; the 5000 spaces exceed the text limit too, but the total size is reported. The plain
    // limit cases go just over: 9 levels for 8, 65 characters for 64, 257 attributes for 256.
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
        {"too many attributes", "<r" + repeat(" a=\"x\"", 257) + "/>", "more than 256 attributes"},
        {"too many attributes in a child", "<r><c" + repeat(" b='1'", 257) + "></c></r>",
         "more than 256 attributes"},
    };
    for (const auto& c : cases)
    {
        // A new, empty pointer for each case, so the null check below shows that a refused text
        // hands out no element.
        std::unique_ptr<juce::XmlElement> root;
        const auto result = CheckedXml::parse(c.text.data(), c.text.size(), small, root);
        EXPECT_TRUE(result.failed()) << c.what;
        EXPECT_EQ(root, nullptr) << c.what;
        EXPECT_TRUE(result.getErrorMessage().contains(c.reason))
            << c.what << ": " << result.getErrorMessage();
    }
}

TEST(CheckedXml, AttributesPerElementAreCappedAsTheStateLimitsSay)
{
    // Builds 65 attributes with different names, n0 to n64: within the file limits, but one more
    // than the 64 that the state limits allow.
    std::string names;
    for (int i = 0; i < 65; ++i)
        names += " n" + std::to_string(i) + "=\"1\"";
    EXPECT_TRUE(checkText("<r" + names + "/>").wasOk());
    const auto refused = checkText("<r" + names + "/>", CheckedXml::stateLimits);
    EXPECT_TRUE(refused.getErrorMessage().contains("more than 64 attributes"))
        << refused.getErrorMessage();
}

TEST(CheckedXml, NumbersReachTheGuiLibraryOnlyWhenItReadsThemSafely)
{
    struct Case
    {
        const char* text;
        // False means that readNumber() has to return no value at all, rather than a zero the
        // caller could take for a real one.
        bool number;
        double value;
    };
    // The exponent is judged after its leading zeros are skipped: 1e0009999 counts as 9999 and
    // reads as infinity, while 0e12345 is refused although its value would be zero.
    const Case cases[] = {
        {"0.5", true, 0.5},
        {" -12 ", true, -12.0},
        {"+3.", true, 3.0},
        {".25", true, 0.25},
        {"1e300", true, 1e300},
        {"2.5E-3", true, 2.5e-3},
        {"1e0009999", true, std::numeric_limits<double>::infinity()}, // leading zeros skipped
        {"1e-9999", true, 0.0},
        {"nan", true, std::numeric_limits<double>::quiet_NaN()},
        {"-INF", true, -std::numeric_limits<double>::infinity()},
        // An exponent no int holds: the GUI library's reader overflows on these.
        {"1e9999999999", false, 0.0},
        {"0e12345", false, 0.0},
        {"-.5e+99999999999999999999", false, 0.0},
        // Not numbers at all.
        {"", false, 0.0},
        {"abc", false, 0.0},
        {"1.2.3", false, 0.0},
        {"1e", false, 0.0},
        {"1e+", false, 0.0},
        {"0x10", false, 0.0},
        {"5 dB", false, 0.0},
        {"e5", false, 0.0},
        {"-", false, 0.0},
        {"infinity", false, 0.0},
    };
    for (const auto& c : cases)
    {
        const auto read = CheckedXml::readNumber(std::string_view(c.text));
        // An assertion, because reading an optional that holds no value is undefined.
        ASSERT_EQ(read.has_value(), c.number) << c.text;
        if (!c.number)
            continue;
        // NaN compares unequal to everything, itself included, so it needs its own check; the
        // infinities compare normally.
        if (std::isnan(c.value))
        {
            EXPECT_TRUE(std::isnan(*read)) << c.text;
        }
        else
        {
            EXPECT_EQ(*read, c.value) << c.text;
        }
    }

    // Three outcomes to keep apart: a readable attribute gives its value, an absent one the
    // fallback, and one that is present but unreadable gives no value. A caller can thus tell
    // damaged data from data that was never written.
    juce::XmlElement element("e");
    element.setAttribute("good", "0.75");
    element.setAttribute("bad", "1e9999999999");
    EXPECT_EQ(CheckedXml::numberAttribute(element, "good", -1.0), 0.75);
    EXPECT_EQ(CheckedXml::numberAttribute(element, "absent", -1.0), -1.0);
    EXPECT_FALSE(CheckedXml::numberAttribute(element, "bad", -1.0).has_value());
}

// What the writer puts out is read back by the same checks, up to every limit; one
// element more, and it puts out nothing, so that no file its reader refuses replaces one
// that reads.
TEST(CheckedXml, TheWritersTextIsReadBackAtEveryLimit)
{
    // Five limits this time, the last being 4 attributes per element. The element built below
    // reaches the limits for depth, elements, attributes and field length exactly.
    constexpr CheckedXml::Limits limits{8192, 8, 32, 64, 4};
    // Fields the writer escapes (markup characters, non-ASCII, line breaks) at the field cap
    // of what they hold, which written out is far longer.
    const juce::String field =
        juce::String::repeatedString("<&\n", 8) +
        juce::String::repeatedString(juce::String(juce::CharPointer_UTF8("\xc3\xa9")), 4) +
        juce::String::repeatedString(juce::String(juce::CharPointer_UTF8("\xf0\x9f\x8e\xb9")), 8);
    // 8 times 3 bytes, 4 times 2 and 8 times 4: 24 + 8 + 32 = 64, the field limit. It is counted
    // in unescaped bytes, so the longer written form must not be held against it.
    ASSERT_EQ(field.getNumBytesAsUTF8(), 64u);
    juce::XmlElement root("r");
    auto* deepest = &root;
    // The root is level 1, so seven nested children bring the deepest element to level 8.
    for (int depth = 1; depth < limits.maxDepth; ++depth)
        deepest = deepest->createNewChildElement("d");
    for (int k = 0; k < 4; ++k)
        deepest->setAttribute("a" + juce::String(k), field);
    // Eight elements exist by now. The loop adds 23 to make 31, and the element with the text that
    // follows is the 32nd, exactly the limit.
    for (int n = limits.maxDepth; n < limits.maxElements - 1; ++n)
        root.createNewChildElement("c");
    root.createNewChildElement("t")->addTextElement(field);

    std::string text;
    const auto written = CheckedXml::writeText(root, limits, text);
    ASSERT_TRUE(written.wasOk()) << written.getErrorMessage();
    // rfind with position 0 only matches at the very start, so this tests that the text begins
    // with the declaration.
    EXPECT_EQ(text.rfind("<?xml", 0), 0u);
    EXPECT_EQ(text.find("\n "), std::string::npos) << "no indentation";
    std::unique_ptr<juce::XmlElement> back;
    // Read under the same limits it was written with; that agreement between writer and reader is
    // the point of the test.
    const auto read = CheckedXml::parse(text.data(), text.size(), limits, back);
    ASSERT_TRUE(read.wasOk()) << read.getErrorMessage();
    EXPECT_TRUE(back->isEquivalentTo(&root, false));

    // The 33rd element. The text still holds the earlier output at this point, so finding it empty
    // afterwards shows that a refused write clears it.
    root.createNewChildElement("one-more");
    const auto refused = CheckedXml::writeText(root, limits, text);
    EXPECT_TRUE(refused.getErrorMessage().contains("more than 32 elements"))
        << refused.getErrorMessage();
    EXPECT_TRUE(text.empty());
}

// Forty thousand levels overflow the reader's stack; each is hidden from a scan that
// tokenises on its own terms, in a different way.
TEST(CheckedXml, DeepNestingIsRefusedHoweverItIsDressed)
{
    const auto deep = nested(40000);
    // After the plain nesting, each text follows every opening tag with something that looks like
    // its end: a closing tag in a comment, in CDATA or written with entities, or a "/>" inside an
    // attribute value. A scan that believed it would see the depth fall back after each level and
    // never reach the limit.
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
        // These run under the real file limits, and the message has to name the depth. The dressed
        // texts also leave their elements unclosed, so the refusal has to come on the way down,
        // not at the end of the text.
        const auto result = CheckedXml::parse(t.data(), t.size(), CheckedXml::fileLimits, root);
        EXPECT_TRUE(result.failed());
        EXPECT_TRUE(result.getErrorMessage().contains("nests deeper than 64 elements"))
            << result.getErrorMessage();
    }
    // Exactly 64 levels still pass, which fixes the limit as the last depth allowed.
    EXPECT_TRUE(checkText(nested(64)).wasOk());
}

TEST(CheckedXml, TheRootNameIsCheckedAndTheTextEndsAtItsFirstZero)
{
    // sizeof counts 17 bytes: 7 for <Root/>, the zero, 8 for the rest and the closing zero. The
    // length passed therefore reaches past the first zero, and it is the reader that has to stop
    // there.
    const char text[] = "<Root/>\0<garbage";
    std::unique_ptr<juce::XmlElement> root;
    // The flag after the name says whether upper and lower case may differ: "root" is refused with
    // false and accepted with true in the last call.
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
    // A byte that belongs to no valid character becomes one U+FFFD (EF BF BD): the pair C0 AF
    // gives two, and so does the cut-off F0 9F. The last text has a zero inside and ends before
    // it. The literals are split ahead of "b" because b is a hex digit and would be read as part
    // of the escape.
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
        // Whatever bytes went in, the string that comes out has to be valid UTF-8, so that it can
        // be written to a file the checker accepts.
        EXPECT_TRUE(CheckedXml::isValidUtf8(s.toRawUTF8(), s.getNumBytesAsUTF8()));
    }
}

TEST(DamagedFile, IsKeptAsideUnderTheFirstFreeNameAndCopiedOnlyOnce)
{
    const juce::TemporaryFile folderHolder;
    // TemporaryFile only supplies an unused path; the test makes a folder of it and has to delete
    // it with its contents at the end.
    const auto folder = folderHolder.getFile();
    ASSERT_TRUE(folder.createDirectory());
    const auto file = folder.getChildFile("user_presets.prefs");
    ASSERT_TRUE(file.replaceWithText("first"));
    // Takes the first name, so the damaged file has to go to number 2 instead of overwriting an
    // older one.
    ASSERT_TRUE(folder.getChildFile("user_presets.prefs.damaged-1").replaceWithText("older"));

    // The report goes to standard output, and has to hold both the reason and the full path of the
    // file kept.
    testing::internal::CaptureStdout();
    const auto moved = DamagedFile::moveAside(file, "is not valid UTF-8");
    const auto told = testing::internal::GetCapturedStdout();
    EXPECT_EQ(moved.getFileName(), "user_presets.prefs.damaged-2");
    EXPECT_EQ(moved.loadFileAsString(), "first");
    EXPECT_FALSE(file.exists());
    EXPECT_NE(told.find("is not valid UTF-8"), std::string::npos) << told;
    EXPECT_NE(told.find(moved.getFullPathName().toStdString()), std::string::npos) << told;

    // The move took the file away, so it is written again with other contents for the copying
    // part.
    ASSERT_TRUE(file.replaceWithText("second"));
    testing::internal::CaptureStdout();
    const auto copy = DamagedFile::copyAside(file, "is cut short");
    // The same bytes a second time: the earlier copy is returned, and no number 4 is made.
    const auto again = DamagedFile::copyAside(file, "is cut short");
    const auto toldOnce = testing::internal::GetCapturedStdout();
    EXPECT_EQ(copy.getFileName(), "user_presets.prefs.damaged-3");
    EXPECT_EQ(again, copy) << "the same bytes are kept once";
    EXPECT_EQ(file.loadFileAsString(), "second") << "a copy leaves the file in place";
    // The first and the last occurrence are at the same place, so the reason is not printed a
    // second time.
    EXPECT_EQ(toldOnce.find("is cut short"), toldOnce.rfind("is cut short")) << "told once";

    ASSERT_TRUE(file.replaceWithText(""));
    // An empty file holds nothing worth keeping, and the default File returned stands for no file.
    EXPECT_EQ(DamagedFile::moveAside(file, "is empty"), juce::File()) << "nothing to keep";
    folder.deleteRecursively();
}
} // namespace
