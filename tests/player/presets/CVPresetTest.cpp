/*
 * Builds presets from small XML literals and checks what loading, editing, copying and saving do
 * to them. Loading fills the identifiers, a multi-valued attribute table, the parameter mappings
 * and 17 performance values, in which -1 marks an unset slot. Saving goes through toXml, which
 * rebuilds the preset's own element from those fields, so most tests change fields, call toXml and
 * then read the element or load a second preset from it. Copying and makeUnique refresh the
 * element themselves.
 */
#include "player/presets/CVPreset.h"
#include "player/presets/PresetVocabulary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>

namespace
{
// A null result is reported together with its text, but the test goes on and the callers
// dereference the pointer, so each literal passed in must be well-formed XML.
std::unique_ptr<juce::XmlElement> parse(const char* text)
{
    auto xml = juce::parseXML(juce::String::fromUTF8(text));
    EXPECT_NE(xml, nullptr) << text;
    return xml;
}

// With no header and no line breaks, the whole element can be compared with one string literal.
juce::String oneLine(const juce::XmlElement& e)
{
    return e.toString(juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

// Counts direct children only; elements nested deeper are not visited.
int countChildren(const juce::XmlElement& e, const char* name)
{
    int n = 0;
    for (auto* c : e.getChildIterator())
        if (c->hasTagName(name))
            ++n;
    return n;
}
} // namespace

TEST(CVPreset, IdentifiersFromPresetId)
{
    struct Case
    {
        const char* xml;
        const char* ids;
        int id1, id2;
        const char* idj;
    };
    // Without a usable ids the identifier is "F" + id2 + id1: id1 12 and id2 3 give "F312", and
    // two missing numbers, each -1, give "F-1-1". An empty ids counts as missing. In the row with
    // two elements, id1 falls back to -1 because the second element lacks it, whereas the empty
    // idj leaves "J" in place.
    const Case cases[] = {
        {"<Preset/>", "F-1-1", -1, -1, ""},
        {R"(<Preset><PresetId id1="12" id2="3"/></Preset>)", "F312", 12, 3, ""},
        {R"(<Preset><PresetId id1="12" id2="3" ids=""/></Preset>)", "F312", 12, 3, ""},
        {R"(<Preset><PresetId id1="1" id2="2" idj="J" ids="abc"/></Preset>)", "abc", 1, 2, "J"},
        // Repeated elements apply in document order; an empty idj keeps the earlier one.
        {R"(<Preset><PresetId ids="a" idj="J" id1="1"/><PresetId ids="b" idj="" id2="5"/></Preset>)",
         "b", -1, 5, "J"},
        {R"(<Preset><PresetId ids="Ünï"/></Preset>)", "\xC3\x9Cn\xC3\xAF", -1, -1, ""},
    };
    for (const auto& c : cases)
    {
        // The parsed element is destroyed at the end of this statement, so the checks below also
        // need the preset to have taken all it uses during construction.
        CVPreset p(*parse(c.xml), false);
        EXPECT_EQ(p.ids, c.ids) << c.xml;
        EXPECT_EQ(p.id1, c.id1) << c.xml;
        EXPECT_EQ(p.id2, c.id2) << c.xml;
        EXPECT_EQ(p.idj, c.idj) << c.xml;
        EXPECT_EQ(p.loadStatus, 0) << c.xml;
    }
}

TEST(CVPreset, ParameterAndSnapshotElements)
{
    // It has to differ from -1, because a Parameter without param2 does create a mapping, and that
    // mapping's target is -1.
    constexpr int none = -100; // no mapping of performance parameter 0 expected
    struct Case
    {
        const char* xml;
        int status;
        int mappedTo;
        int valueIndex;
        float value;
    };
    // A missing or negative param1 sets status -5 and creates no mapping, while a missing param2
    // is accepted. For a repeated param1 or param the later element wins. A paramsnap without
    // param goes to slot 0, and one without val stores -1, the same as an unset slot. Slot 16 is
    // the last valid one.
    const Case cases[] = {
        {R"(<Preset><Parameter param1="0" param2="7"/></Preset>)", 0, 7, 0, -1.0f},
        {R"(<Preset><Parameter param2="7"/></Preset>)", -5, none, 0, -1.0f},
        {R"(<Preset><Parameter param1="-2" param2="7"/></Preset>)", -5, none, 0, -1.0f},
        {R"(<Preset><Parameter param1="0" param2="7"/><Parameter param1="0" param2="9"/></Preset>)",
         0, 9, 0, -1.0f},
        {R"(<Preset><Parameter param1="0"/></Preset>)", 0, -1, 0, -1.0f},
        {R"(<Preset><paramsnap param="4" val="0.25"/></Preset>)", 0, none, 4, 0.25f},
        {R"(<Preset><paramsnap val="0.5"/></Preset>)", 0, none, 0, 0.5f},
        {R"(<Preset><paramsnap param="3"/></Preset>)", 0, none, 3, -1.0f},
        {R"(<Preset><paramsnap param="16" val="1"/><paramsnap param="16" val="0.75"/></Preset>)", 0,
         none, 16, 0.75f},
    };
    for (const auto& c : cases)
    {
        CVPreset p(*parse(c.xml), true);
        EXPECT_EQ(p.loadStatus, c.status) << c.xml;
        // Starting from the sentinel lets one comparison cover both outcomes: a mapping overwrites
        // it, and a failed lookup must leave it alone.
        int32_t engine = none;
        EXPECT_EQ(p.getParameterMapping(0, engine), c.mappedTo != none) << c.xml;
        EXPECT_EQ(engine, c.mappedTo) << c.xml; // left untouched when unmapped
        EXPECT_FLOAT_EQ(p.performanceValues[static_cast<size_t>(c.valueIndex)], c.value) << c.xml;
    }
}

TEST(CVPreset, SnapshotIndexesOutsideTheRangeAreIgnored)
{
    // Valid slots run from 0 to 16, so 17 is one past the end and -1 one before the start. All
    // slots must still read -1 afterwards, which also rules out clamping the index to 16 or 0.
    CVPreset p(
        *parse(
            R"(<Preset><paramsnap param="17" val="0.5"/><paramsnap param="-1" val="0.5"/></Preset>)"),
        true);
    for (float v : p.performanceValues)
        EXPECT_EQ(v, -1.0f);
}

TEST(CVPreset, PresetUserFollowsTheFlagAndKeepsEarlierEntries)
{
    CVPreset factory(*parse("<Preset/>"), false);
    EXPECT_EQ(factory.getAttribute("preset_user"), "no");
    // The flag appends its "yes" behind the "no" loaded from the XML, and getAttribute returns the
    // first entry, hence "no". The key is left out on saving, since the constructor adds it again
    // from the flag at the next load.
    CVPreset user(*parse(R"(<Preset><PresetAttributes preset_user="no"/></Preset>)"), true);
    EXPECT_EQ(user.getAttributes("preset_user").joinIntoString(","), "no,yes");
    EXPECT_EQ(user.getAttribute("preset_user"), "no");
    user.toXml();
    EXPECT_FALSE(oneLine(*user.element).contains("preset_user"));
}

TEST(CVPreset, ToXmlWritesTheExactForm)
{
    // The source mixes in what must not survive: an unknown attribute, an unknown child, the
    // favourite entry and a snapshot value of -1. Parameters and snapshots are given out of order
    // to show that the output is sorted.
    auto source = parse(R"(<Preset junk="1"><Other/>
        <PresetAttributes preset_name="Deep" instrument_name="DOVREL" favourite="yes"/>
        <PresetAttributes preset_cat="Dark"/><PresetAttributes preset_cat="Soft"/>
        <Parameter param1="3" param2="40"/><Parameter param1="1" param2="20"/>
        <paramsnap param="2" val="0.1"/><paramsnap param="0" val="0"/><paramsnap param="5" val="-1"/>
        <PresetId id1="12" id2="3"/></Preset>)");
    CVPreset p(*source, true);
    p.toXml();
    // Attribute keys come out in key order, while the two preset_cat values keep the order in
    // which they were added. Parameters and snapshots are sorted by index. Value 0 is written, but
    // slot 5 with -1 is not. The float 0.1 appears with nine significant digits, enough to read
    // the same float back.
    EXPECT_EQ(oneLine(*p.element), "<Preset>"
                                   "<PresetId id1=\"12\" id2=\"3\" idj=\"\" ids=\"F312\"/>"
                                   "<PresetAttributes instrument_name=\"DOVREL\"/>"
                                   "<PresetAttributes preset_cat=\"Dark\"/>"
                                   "<PresetAttributes preset_cat=\"Soft\"/>"
                                   "<PresetAttributes preset_name=\"Deep\"/>"
                                   "<Parameter param1=\"1\" param2=\"20\"/>"
                                   "<Parameter param1=\"3\" param2=\"40\"/>"
                                   "<paramsnap param=\"0\" val=\"0\"/>"
                                   "<paramsnap param=\"2\" val=\"0.100000001\"/>"
                                   "</Preset>");

    // The same record as a factory preset writes no snapshot values at all.
    CVPreset factory(*source, false);
    // Every slot now holds a real value, so only the factory flag can be what keeps the snapshot
    // out of the element.
    factory.performanceValues.fill(0.5f);
    factory.toXml();
    EXPECT_EQ(countChildren(*factory.element, "paramsnap"), 0);
}

TEST(CVPreset, UserPresetWithNoValuesWritesNoSnapshot)
{
    CVPreset p(*parse("<Preset/>"), true);
    p.toXml();
    EXPECT_EQ(countChildren(*p.element, "paramsnap"), 0);
    // Zero is a real value and must be written; only -1 means unset. Using slot 16 also checks
    // that the writing loop reaches the last one.
    p.performanceValues[16] = 0.0f;
    p.toXml();
    EXPECT_EQ(countChildren(*p.element, "paramsnap"), 1);
}

TEST(CVPreset, XmlRoundTripKeepsEverything)
{
    CVPreset p(*parse(R"(<Preset><PresetId id1="4" id2="9" idj="x" ids="U1"/></Preset>)"), true);
    // Holds a non-ASCII letter and the characters that XML has to escape inside an attribute
    // value. The doubled "Dark" below checks that equal values are not merged.
    p.addAttribute("preset_name", juce::String::fromUTF8("Ünicode & <Name> \"q\""));
    p.addAttribute("preset_cat", "Dark");
    p.addAttribute("preset_cat", "Dark");
    p.addAttribute("preset_cat", "Acid");
    p.addAttribute("custom_key", "kept");
    for (int i = 0; i < 17; ++i)
        p.parameterMap[i] = 100 + i;
    // Chosen to expose lost digits: 1/3 has no finite binary or decimal form, 3.4e-8 is very
    // small, and 0.99999994 is the largest float below 1, which would turn into 1 if written with
    // too few digits. The remaining ten slots stay unset and must come back as -1.
    const float values[] = {0.0f, 1.0f, 0.1f, 1.0f / 3.0f, 3.4e-8f, 0.999999940f, 0.5f};
    for (int i = 0; i < 17; ++i)
        p.performanceValues[static_cast<size_t>(i)] = i < 7 ? values[i] : -1.0f;
    p.toXml();

    // Going through text rather than handing over the element brings number formatting, escaping
    // and parsing into the test.
    const auto text = p.element->toString();
    CVPreset back(*juce::parseXML(text), true);
    EXPECT_EQ(back.ids, "U1");
    EXPECT_EQ(back.id1, 4);
    EXPECT_EQ(back.id2, 9);
    EXPECT_EQ(back.idj, "x");
    // This includes preset_user, which is absent from the text and gets its "yes" back only
    // because both presets are constructed with the user flag.
    EXPECT_EQ(back.attributes, p.attributes);
    EXPECT_EQ(back.parameterMap, p.parameterMap);
    for (size_t i = 0; i < 17; ++i) // bit for bit
        EXPECT_EQ(std::memcmp(&back.performanceValues[i], &p.performanceValues[i], 4), 0) << i;
}

TEST(CVPreset, FavouriteIsNeverWritten)
{
    // The favourite mark is kept in memory, as the copy test shows, but toXml drops it, so a
    // preset loaded from the saved element no longer has it.
    CVPreset p(*parse(R"(<Preset><PresetAttributes favourite="yes"/></Preset>)"), true);
    p.toXml();
    CVPreset back(*p.element, true);
    EXPECT_FALSE(back.hasAttributeValue("favourite", "yes"));
}

TEST(CVPreset, KeysThatAreNoXmlNamesAreNotWritten)
{
    CVPreset p(*parse("<Preset/>"), true);
    // A space cannot occur in an XML attribute name, so writing this key would make the text
    // unparsable. The writer leaves the entry out and still writes the valid one after it;
    // preset_user is not written either, which leaves one element.
    p.addAttribute("bad key", "x");
    p.addAttribute("preset_name", "ok");
    p.toXml();
    EXPECT_NE(juce::parseXML(p.element->toString()), nullptr);
    EXPECT_EQ(countChildren(*p.element, "PresetAttributes"), 1);
}

TEST(CVPreset, AttributeOperations)
{
    CVPreset p(*parse("<Preset/>"), false);
    p.addAttribute("preset_cat", "Dark");
    p.addAttribute("preset_cat", "Soft");
    p.addAttribute("preset_cat", "Dark");
    EXPECT_EQ(p.getAttributes("preset_cat").joinIntoString(","), "Dark,Soft,Dark");
    // Removes just the first match, so "Dark,Soft,Dark" becomes "Soft,Dark" and the order of the
    // rest is kept. An empty value, as used further down, removes all entries of the key.
    p.removeAttribute("preset_cat", "Dark");
    EXPECT_EQ(p.getAttributes("preset_cat").joinIntoString(","), "Soft,Dark");
    p.removeAttribute("preset_cat", "dark"); // exact match only
    EXPECT_EQ(p.getAttributes("preset_cat").size(), 2);
    p.removeAttribute("preset_cat", {});
    EXPECT_TRUE(p.getAttributes("preset_cat").isEmpty());
    EXPECT_EQ(p.getAttribute("missing"), "");
    EXPECT_FALSE(p.hasAttributeValue("preset_user", "No"));
    EXPECT_TRUE(p.hasAttributeValue("preset_user", "no"));
}

TEST(CVPreset, AttributeKeysAreOrderedByUtf16CodeUnits)
{
    // U+1F600 is a surrogate pair (0xD83D...) and sorts below U+FF41 in UTF-16, although
    // its code point is larger.
    const juce::String supplementary = juce::String::fromUTF8("\xF0\x9F\x98\x80");
    const juce::String fullWidth = juce::String::fromUTF8("\xEF\xBD\x81");
    EXPECT_TRUE(Utf16Less{}(supplementary, fullWidth));
    EXPECT_FALSE(Utf16Less{}(fullWidth, supplementary));
    // Code units are compared without case folding: "B" is 0x42 and "a" is 0x61. A string that is
    // a prefix of another sorts first, and equal strings are not less than each other, as an
    // ordered container requires.
    EXPECT_TRUE(Utf16Less{}("B", "a"));
    EXPECT_TRUE(Utf16Less{}("a", "ab"));
    EXPECT_FALSE(Utf16Less{}("a", "a"));
    EXPECT_TRUE(toUtf16Units(supplementary) < toUtf16Units(fullWidth));
    EXPECT_EQ(toUtf16Units(supplementary), std::u16string(u"\U0001F600"));

    // The two keys are added in the opposite of their sorted order, so the iteration order can
    // only come from the comparison. The constructor's preset_user comes first, since "p" is below
    // both.
    CVPreset p(*parse("<Preset/>"), false);
    p.addAttribute(fullWidth, "1");
    p.addAttribute(supplementary, "2");
    EXPECT_EQ(p.attributes.begin()->first, "preset_user");
    EXPECT_EQ(std::next(p.attributes.begin())->first, supplementary);
}

TEST(CVPreset, CopyMakesANewUserPreset)
{
    // The copied preset starts as a factory one, so its flag, identifier and preset_user entry all
    // have to change, while idj, the numbers, the mapping and the snapshot carry over.
    auto source = parse(R"(<Preset><PresetId id1="7" id2="8" idj="j" ids="F87"/>
        <PresetAttributes preset_name="Lead" favourite="yes"/><Parameter param1="2" param2="5"/>
        <paramsnap param="1" val="0.5"/></Preset>)");
    CVPreset factory(*source, false);
    const auto before = juce::Time::currentTimeMillis();
    CVPreset copy(factory);

    EXPECT_TRUE(copy.isUser);
    EXPECT_EQ(copy.getAttribute("preset_name"), "Lead copy");
    EXPECT_EQ(copy.getAttributes("preset_user").joinIntoString(","), "yes");
    EXPECT_EQ(copy.getAttribute("favourite"), "yes");
    EXPECT_EQ(copy.idj, "j");
    EXPECT_EQ(copy.id1, 7);
    int32_t engine = 0;
    EXPECT_TRUE(copy.getParameterMapping(2, engine));
    EXPECT_EQ(engine, 5);
    EXPECT_FLOAT_EQ(copy.performanceValues[1], 0.5f);

    // "U" + id1 + milliseconds + id2.
    ASSERT_TRUE(copy.ids.rfind("U7", 0) == 0 && copy.ids.back() == '8') << copy.ids;
    // Cuts off the two characters "U7" in front and the "8" at the end: for "U7123458", eight
    // characters long, substr(2, 5) gives "12345".
    const auto millis = std::stoll(copy.ids.substr(2, copy.ids.size() - 3));
    EXPECT_GE(millis, before);
    EXPECT_LE(millis, juce::Time::currentTimeMillis() + 60000); // may step ahead of the clock

    // The element is rebuilt with the new identity and name.
    CVPreset fromElement(*copy.element, true);
    // No toXml call comes before this, so the copy constructor itself must have rebuilt the
    // element.
    EXPECT_EQ(fromElement.ids, copy.ids);
    EXPECT_EQ(fromElement.getAttribute("preset_name"), "Lead copy");

    CVPreset copyOfCopy(copy);
    EXPECT_EQ(copyOfCopy.getAttribute("preset_name"), "Lead copy copy");

    CVPreset unnamed(*parse("<Preset/>"), false);
    // A missing name reads as an empty string, so the copy's name is just the suffix with its
    // leading space.
    EXPECT_EQ(CVPreset(unnamed).getAttribute("preset_name"), " copy");
}

TEST(CVPreset, CopiesMadeInOneMillisecondGetDistinctIdentifiers)
{
    // Copies are made much faster than the clock ticks, so a plain timestamp would repeat. Each
    // copy is destroyed before the next is made, so uniqueness cannot depend on looking at presets
    // that still exist.
    CVPreset source(*parse(R"(<Preset><PresetId id1="1" id2="2" ids="F21"/></Preset>)"), false);
    std::set<std::string> seen;
    for (int i = 0; i < 2000; ++i)
    {
        CVPreset copy(source);
        EXPECT_TRUE(seen.insert(copy.ids).second) << copy.ids;
    }
}

TEST(CVPreset, MakeUniqueRenamesAndRebuilds)
{
    CVPreset p(
        *parse(
            R"(<Preset><PresetId id1="3" id2="4" ids="U3114"/><PresetAttributes preset_name="Pad"/></Preset>)"),
        true);
    // Unlike copying, this changes the preset in place. It gives a new identifier that still
    // begins with "U" + id1, appends " dup" instead of " copy", and refreshes the element without
    // a separate toXml call.
    p.makeUnique();
    EXPECT_NE(p.ids, "U3114");
    EXPECT_EQ(p.ids.rfind("U3", 0), 0u);
    EXPECT_EQ(p.getAttribute("preset_name"), "Pad dup");
    CVPreset back(*p.element, true);
    EXPECT_EQ(back.ids, p.ids);
    EXPECT_EQ(back.getAttribute("preset_name"), "Pad dup");
}

TEST(CVPreset, ModifiedFlagFollowsStoredValues)
{
    // Loading leaves the flag clear, setPerformanceValues raises it and toXml lowers it again. The
    // values run from 0/16 to 16/16, none of them -1, so all 17 slots are written.
    CVPreset p(*parse("<Preset/>"), true);
    EXPECT_FALSE(p.modified);
    float values[17];
    for (int i = 0; i < 17; ++i)
        values[i] = static_cast<float>(i) / 16.0f;
    p.setPerformanceValues(values);
    EXPECT_TRUE(p.modified);
    EXPECT_FLOAT_EQ(p.performanceValues[16], 1.0f);
    p.toXml();
    EXPECT_FALSE(p.modified);
    EXPECT_EQ(countChildren(*p.element, "paramsnap"), 17);
}
