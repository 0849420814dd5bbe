// The one-pass reader of the preset databases against reading the same text as an element:
// any bytes as a database text must be refused by both with the same sentence, or give the
// same records, each with the same element.

#include "platform/CheckedXml.h"
#include "player/presets/CPresetManager.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
void require(bool condition)
{
    if (!condition)
        std::abort();
}

bool setUp()
{
    juce::MessageManager::getInstance();
    // Records that fail are reported on the standard output; libFuzzer reports on the error.
    return std::freopen("/dev/null", "w", stdout) != nullptr;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = setUp();
    (void)ready;
    const std::string text(reinterpret_cast<const char*>(data), size);

    CPresetManager asElement;
    std::vector<std::string> elementIds;
    std::unique_ptr<juce::XmlElement> root;
    auto expected = CheckedXml::parse(text.data(), text.size(), CheckedXml::fileLimits, root);
    // The database reader takes the list only under its own spelling; the library's tag test
    // ignores case.
    if (expected.wasOk() && root->getTagName() != "PresetList")
        expected = juce::Result::fail("is a <" + root->getTagName() + ">, not a <PresetList>");
    else if (expected.wasOk())
        CPresetManager::loadPresetList(std::move(root), asElement, &elementIds);

    CPresetManager inOnePass;
    std::vector<std::string> passIds;
    const auto owner = std::make_shared<const std::string>(text);
    const auto actual = CPresetManager::loadDatabaseText(owner, *owner, inOnePass, &passIds);

    require(actual.getErrorMessage() == expected.getErrorMessage());
    require(passIds == elementIds);
    for (const auto& id : elementIds)
    {
        const auto* e = asElement.getPresetById(id);
        const auto* a = inOnePass.getPresetById(id);
        require(a != nullptr);
        require(a->id1 == e->id1 && a->id2 == e->id2 && a->idj == e->idj);
        require(a->isUser == e->isUser && a->loadStatus == e->loadStatus);
        require(a->attributes == e->attributes);
        require(a->parameterMap == e->parameterMap);
        for (size_t i = 0; i < e->performanceValues.size(); ++i)
            require(std::memcmp(&a->performanceValues[i], &e->performanceValues[i],
                                sizeof(float)) == 0);
        require(a->element->toString() == e->element->toString());
    }
    return 0;
}
