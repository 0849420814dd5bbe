// The player data stream and the checked XML reader under it: any bytes as a stream read
// within the files' and the host state's limits, and as a plain XML text. What the checked
// reader takes, the GUI library's reader must read without an error; and what was read
// must write out and read back in (a reader takes what the writer produces).

#include "platform/CheckedXml.h"
#include "player/PlayerDataStream.h"

#include <cstdlib>
#include <cstring>

namespace
{
// The writer's entities make a field up to six times as long as what it holds.
CheckedXml::Limits writtenBack(const CheckedXml::Limits& limits)
{
    return {limits.maxBytes * 8, limits.maxDepth, limits.maxElements, limits.maxFieldBytes};
}

void readsBack(const juce::XmlElement& element, const CheckedXml::Limits& limits)
{
    const auto stream = PlayerDataStream::toMemory(element);
    std::unique_ptr<juce::XmlElement> again;
    if (PlayerDataStream::read(stream.getData(), stream.getSize(), writtenBack(limits), again)
            .failed())
        std::abort();
    const auto text = element.toString();
    if (CheckedXml::parse(text, writtenBack(limits), again).failed())
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (const auto* limits : {&CheckedXml::fileLimits, &CheckedXml::stateLimits})
    {
        std::unique_ptr<juce::XmlElement> element;
        if (PlayerDataStream::read(data, size, *limits, element).wasOk())
            readsBack(*element, *limits);
    }

    // A small depth so that the fuzzer reaches the cap.
    constexpr CheckedXml::Limits limits{size_t(1) << 20, 12, 4096, 4096};
    if (CheckedXml::check(data, size, limits).wasOk())
    {
        // The same text as the reader sees it, without the checks.
        const auto* bytes = reinterpret_cast<const char*>(data);
        size_t length = 0;
        while (length < size && bytes[length] != 0)
            ++length;
        if (length >= 3 && std::memcmp(bytes, "\xEF\xBB\xBF", 3) == 0)
        {
            bytes += 3;
            length -= 3;
        }
        juce::XmlDocument document(juce::String::fromUTF8(bytes, static_cast<int>(length)));
        const auto root = document.getDocumentElement();
        if (root == nullptr || document.getLastParseError().isNotEmpty())
            std::abort(); // the check took a text the reader does not read
        readsBack(*root, limits);
    }
    return 0;
}
