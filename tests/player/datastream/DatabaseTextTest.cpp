// The preset databases are read in one pass over their text, straight into the records. That
// reader must take exactly what reading the text as an element takes, refuse the rest with
// the same sentence, and give the same records, down to each record's element.

#include "player/PlayerDataStream.h"
#include "player/presets/CPresetManager.h"
#include "tests/support/DamagedContent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include <juce_events/juce_events.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// What one reading leaves behind, so that the two readers can be compared piece by piece. The ids
// are those the loader reports, in its order, and stay empty if it is never reached.
struct Loaded
{
    juce::Result result = juce::Result::ok();
    std::unique_ptr<CPresetManager> manager = std::make_unique<CPresetManager>();
    std::vector<std::string> ids;
};

// As the databases were read before: the text as an element, its root's name tested, then
// the element's records.
Loaded readAsElement(const std::string& text)
{
    Loaded loaded;
    std::unique_ptr<juce::XmlElement> root;
    loaded.result = CheckedXml::parse(text.data(), text.size(), CheckedXml::fileLimits, root);
    // The root is looked at only after a successful parse, since a failed one need not deliver an
    // element. A wrong root name becomes a failure here, with the sentence the other reader has to
    // match.
    if (loaded.result.wasOk() && root->getTagName() != "PresetList")
        loaded.result = juce::Result::fail("is a <" + root->getTagName() + ">, not a <PresetList>");
    else if (loaded.result.wasOk())
        CPresetManager::loadPresetList(std::move(root), *loaded.manager, &loaded.ids);
    return loaded;
}

Loaded readInOnePass(const std::string& text)
{
    Loaded loaded;
    // The text is copied into shared ownership because records refer to it after loading. The
    // parameter may be a temporary that is gone before their elements are built.
    const auto owner = std::make_shared<const std::string>(text);
    loaded.result = CPresetManager::loadDatabaseText(owner, *owner, *loaded.manager, &loaded.ids);
    return loaded;
}

void expectSameRecords(Loaded& expected, Loaded& actual)
{
    // A successful result has an empty message, so this line also catches one reader accepting
    // what the other refuses.
    EXPECT_EQ(actual.result.getErrorMessage(), expected.result.getErrorMessage());
    // Fatal, because the loop below looks up each expected id in both managers and would mean
    // little if the lists differed.
    ASSERT_EQ(actual.ids, expected.ids);
    for (const auto& id : expected.ids)
    {
        SCOPED_TRACE(id);
        const auto* e = expected.manager->getPresetById(id);
        const auto* a = actual.manager->getPresetById(id);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->id1, e->id1);
        EXPECT_EQ(a->id2, e->id2);
        EXPECT_EQ(a->idj, e->idj);
        EXPECT_EQ(a->isUser, e->isUser);
        EXPECT_EQ(a->attributes, e->attributes);
        EXPECT_EQ(a->parameterMap, e->parameterMap);
        EXPECT_EQ(a->performanceValues, e->performanceValues);
        EXPECT_EQ(a->loadStatus, e->loadStatus);
        // Asking for the element makes the one-pass record build it from its part of the text, so
        // this compares that late result with the element that was parsed at the start.
        EXPECT_EQ(a->element->toString(), e->element->toString());
    }
}

// The text is a std::string because some cases are put together from repeated pieces at start-up.
struct Case
{
    const char* name;
    std::string text;
};

// A case states no expected outcome: it passes when both readers do the same, be it records or a
// refusal. The first one holds two records, since a Preset without an ids attribute counts but one
// nested in another element does not. A few outcomes are pinned in the test itself, because
// agreement alone would not notice both readers going wrong together.
const Case kCases[] = {
    {"every kind of child",
     "<PresetList>"
     "<Preset><PresetId id1=\"12\" id2=\"3\" idj=\"j\" ids=\"A1\"/>"
     "<PresetAttributes instrument_name=\"BREX\" preset_type=\"Pad\"/>"
     "<PresetAttributes preset_cat=\"Dark\"/><PresetAttributes preset_cat=\"Soft\"/>"
     "<Parameter param1=\"0\" param2=\"17\"/><Parameter param1=\"0\" param2=\"18\"/>"
     "<paramsnap param=\"2\" val=\"0.25\"/><paramsnap param=\"17\" val=\"1\"/>"
     "<Unknown a=\"b\"><Deeper/></Unknown></Preset>"
     "<Preset><PresetId id1=\"4\" id2=\"5\"/><PresetAttributes preset_name=\"No ids\"/></Preset>"
     "<Other><Preset><PresetId ids=\"not a record\"/></Preset></Other>"
     "</PresetList>"},
    {"entities, odd spacing and quotes",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- a library -->\n"
     "<PresetList>\n  <Preset>\n    <PresetId ids = 'B&amp;1' id1='7'/>\n"
     "    <PresetAttributes preset_name=\"Caf&#233; &#x263A; &QUOT;x&quot; &lt;&gt; &apos;\" "
     "preset_sdesigner=\"tab&#9;line&#10;\r\n\"/>\n"
     "    text <![CDATA[ <PresetId ids=\"hidden\"/> ]]> <!-- <PresetId ids=\"hidden\"/> -->\n"
     "  </Preset>\n</PresetList>\n<after/>"},
    {"a preset's tags in other cases, repeated identity",
     "<PresetList><Preset><presetid ids=\"C1\" id1=\"1\"/><PRESETID id2=\"9\"/>"
     "<presetattributes preset_name=\"lower\"/></Preset>"
     "<Preset><PresetId ids=\"C2\" ids=\"second\" id1=\"12abc\" id2=\"-4\" idj=\"\"/></Preset>"
     "</PresetList>"},
    {"a preset that fails and ones that share an identifier",
     "<PresetList><Preset><PresetId ids=\"D1\"/><Parameter param2=\"3\"/></Preset>"
     "<Preset><PresetId ids=\"D2\"/><PresetAttributes preset_name=\"first\"/></Preset>"
     "<Preset><PresetId ids=\"D2\"/><PresetAttributes preset_name=\"second\"/></Preset>"
     "<Preset/><Preset></Preset></PresetList>"},
    {"a byte order mark in front", "\xEF\xBB\xBF<PresetList><Preset/></PresetList>"},
    {"an empty list", "<PresetList/>"},
    {"a list spelled in other letters", "<presetlist><Preset><PresetId ids=\"L1\"/></Preset>"
                                        "</presetlist>"},
    {"presets spelled in other letters",
     "<PresetList><PRESET><PresetId ids=\"L2\"/></PRESET><Preset><PresetId ids=\"L3\"/>"
     "</Preset></PresetList>"},
    {"the user presets' root", "<WavoriumUserPresets><Preset/></WavoriumUserPresets>"},
    {"another root", "<WavoriumBank><Preset/></WavoriumBank>"},
    {"nothing", ""},
    {"white space only", " \n\t"},
    {"not XML", "PresetList"},
    {"unclosed", "<PresetList><Preset><PresetId ids=\"E1\"/>"},
    {"unterminated value", "<PresetList><Preset><PresetId ids=\"E1/></Preset></PresetList>"},
    {"unknown entity", "<PresetList><Preset><PresetId ids=\"&nbsp;\"/></Preset></PresetList>"},
    {"reference to no character",
     "<PresetList><Preset><PresetId ids=\"&#0;\"/></Preset></PresetList>"},
    {"invalid UTF-8", "<PresetList><Preset><PresetId ids=\"\xC3\x28\"/></Preset></PresetList>"},
    {"a non-ASCII tag name", "<PresetList><Pr\xC3\xA9set/></PresetList>"},
    {"document type", "<!DOCTYPE PresetList><PresetList/>"},
    {"processing instruction inside", "<PresetList><?pi x?></PresetList>"},
    {"attribute without value", "<PresetList><Preset a/></PresetList>"},
    {"too deep", "<PresetList>" + DamagedContent::repeat("<a>", 70) +
                     DamagedContent::repeat("</a>", 70) + "</PresetList>"},
    {"over-long field", "<PresetList><Preset><PresetId ids=\"" + std::string(70000, 'x') +
                            "\"/></Preset></PresetList>"},
    // Numbers the GUI library's reader would overflow on, or that no float holds: their
    // preset is refused, the others are read.
    {"numbers beyond a double",
     "<PresetList><Preset><PresetId ids=\"N1\"/><paramsnap param=\"1\" val=\"1e9999999999\"/>"
     "</Preset><Preset><PresetId ids=\"N2\"/><paramsnap param=\"1\" val=\"-5e+00000999999999\"/>"
     "</Preset><Preset><PresetId ids=\"N3\"/><paramsnap param=\"2\" val=\"1e39\"/></Preset>"
     "<Preset><PresetId ids=\"N4\"/><paramsnap param=\"2\" val=\"half\"/></Preset>"
     "<Preset><PresetId ids=\"N5\"/><paramsnap param=\"2\" val=\" 0.5 \"/></Preset>"
     "</PresetList>"},
    {"too many attributes", "<PresetList><Preset><PresetId ids=\"M1\"/><PresetAttributes" +
                                DamagedContent::repeat(" preset_cat=\"x\"", 257) +
                                "/></Preset></PresetList>"},
};

class DatabaseText : public ::testing::Test
{
protected:
    // Creates the GUI library's message manager if there is none yet, before a test builds any
    // manager of presets.
    void SetUp() override { juce::MessageManager::getInstance(); }
};
} // namespace

TEST_F(DatabaseText, ReadsWhatTheElementReadsAndRefusesWhatItRefuses)
{
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        // Each reader gets its own manager, so records from one case or one reader cannot hide
        // what another lacks.
        auto expected = readAsElement(c.text);
        auto actual = readInOnePass(c.text);
        expectSameRecords(expected, actual);
    }
    // The cases above do reach records and refusals both.
    EXPECT_EQ(readInOnePass(kCases[0].text).ids.size(), 2u);
    // Found by name and not by position, so cases can be added or moved without changing this
    // check.
    const auto numbers = std::find_if(std::begin(kCases), std::end(kCases),
                                      [](const Case& c)
                                      { return std::string(c.name) == "numbers beyond a double"; });
    ASSERT_NE(numbers, std::end(kCases));
    // N1 and N2 have exponents no double can hold, N3's 1e39 is above the largest float of about
    // 3.4e38, and N4 is not a number. N5 stays because the spaces around 0.5 are allowed.
    EXPECT_EQ(readInOnePass(numbers->text).ids, (std::vector<std::string>{"N5"}));
    // Lists and presets go by their exact names.
    EXPECT_TRUE(readInOnePass("<presetlist><Preset/></presetlist>").result.failed());
    // The list itself is accepted, and the misspelt preset is passed over without spoiling the one
    // after it.
    EXPECT_EQ(readInOnePass("<PresetList><PRESET><PresetId ids=\"L2\"/></PRESET><Preset>"
                            "<PresetId ids=\"L3\"/></Preset></PresetList>")
                  .ids,
              (std::vector<std::string>{"L3"}));
    // The text stops inside a tag, with no closing bracket to be found.
    EXPECT_TRUE(readInOnePass("<PresetList><Preset").result.failed());
}

// Damages a valid stream in each known way and requires both paths to fail with the same message,
// whether the fault lies in the container or in the text inside it.
TEST_F(DatabaseText, AStreamIsRefusedWithTheSameSentence)
{
    const std::string good = "<PresetList><Preset><PresetId ids=\"S1\"/></Preset></PresetList>";
    const auto goodStream = DamagedContent::contain(good, DamagedContent::Container::playerStream);
    for (const auto& kind : DamagedContent::kinds())
    {
        // These kinds of damage are left out of the comparison.
        if (kind.stateOnly)
            continue;
        SCOPED_TRACE(kind.name);
        const auto bytes =
            kind.make(goodStream, "PresetList", DamagedContent::Container::playerStream);
        std::unique_ptr<juce::XmlElement> element;
        const auto asElement = PlayerDataStream::read(bytes.getData(), bytes.getSize(),
                                                      CheckedXml::fileLimits, element);
        PlayerDataStream::Text text;
        auto inOnePass = PlayerDataStream::readText(bytes.getData(), bytes.getSize(),
                                                    CheckedXml::fileLimits, text);
        // Damage to the text itself may leave the container readable, so the refusal may only come
        // from the second step. The result is then replaced, so that the comparison below sees the
        // final message of either step.
        if (inOnePass.wasOk())
        {
            CPresetManager manager;
            inOnePass = CPresetManager::loadDatabaseText(text.bytes, text.view, manager);
            // A refused text must not leave behind the presets that were read before the fault was
            // met.
            EXPECT_EQ(manager.getNumHeldPresets(), 0);
        }
        EXPECT_TRUE(asElement.failed());
        EXPECT_EQ(inOnePass.getErrorMessage(), asElement.getErrorMessage());
    }

    // The counterpart: the undamaged stream is accepted and gives back the text byte for byte, so
    // the refusals above come from the damage and not from how the stream was made.
    PlayerDataStream::Text text;
    ASSERT_TRUE(PlayerDataStream::readText(goodStream.getData(), goodStream.getSize(),
                                           CheckedXml::fileLimits, text)
                    .wasOk());
    EXPECT_EQ(text.view, good);
}

TEST_F(DatabaseText, ARecordBuildsItsElementOnlyWhenAskedAndKeepsItThen)
{
    CPresetManager manager;
    // Not const itself, unlike the string it holds, so that the test can give up its share below.
    auto owner = std::make_shared<const std::string>(
        "<PresetList><Preset><PresetId ids=\"L1\"/>"
        "<PresetAttributes preset_name=\"Lazy\"/></Preset></PresetList>");
    ASSERT_TRUE(CPresetManager::loadDatabaseText(owner, *owner, manager).wasOk());
    // The record keeps the text alive by itself.
    owner.reset();
    // The pointer belongs to the manager and is valid only while that lives.
    auto* record = manager.getPresetById("L1");
    ASSERT_NE(record, nullptr);
    // Neither loading nor looking up the record may have built the element; the first use of the
    // arrow on the next line does.
    EXPECT_FALSE(record->element.isBuilt());
    record->element->setAttribute("touched", 1);
    EXPECT_TRUE(record->element.isBuilt());
    // A second access must return the same element. Were it built again from the text, the
    // attribute would be missing and the answer would be the default of 0.
    EXPECT_EQ(record->element->getIntAttribute("touched"), 1);
    // This value comes from the text, read after the test released its own pointer to it, so the
    // record's share must have kept it alive.
    EXPECT_EQ(
        record->element->getChildByName("PresetAttributes")->getStringAttribute("preset_name"),
        "Lazy");
}
