/*
 * Turns one preset's XML into fields and the fields back into XML. Reading takes two routes to the
 * same fields: readElement() walks a built element, while readChild() is handed each child's name
 * and attributes as views into a text; both end in finishReading(). Copying, makeUnique() and
 * storing performance values change the fields, and toXml() then writes them over the element.
 * PresetElement puts off building its element until something asks for it, which toXml() itself
 * does.
 */
#include "player/presets/CVPreset.h"

#include "platform/CheckedXml.h"
#include "player/presets/PresetVocabulary.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace
{
// The shared empty text that lookups return by reference; built on first use, so that it
// is ready whenever a static object of another file asks.
const juce::String& emptyText()
{
    static const juce::String empty;
    return empty;
}

// Milliseconds since 1970 that no earlier call of this process has handed out: two user
// presets stored within one millisecond must not share an identifier.
int64_t uniqueMillisecondStamp()
{
    // Shared by the whole process, so stamps stay distinct across records and threads alike.
    static std::atomic<int64_t> lastIssued{0};
    const int64_t now = juce::Time::currentTimeMillis();
    int64_t previous = lastIssued.load();
    int64_t next = 0;
    do
    {
        // With 1000 issued last and the clock still at 1000 the result is 1001; if the clock was
        // set back to 900 it is 1001 too. A failed exchange reloads previous, so the next round
        // works from the newest stamp.
        next = std::max(now, previous + 1);
    } while (!lastIssued.compare_exchange_weak(previous, next));
    return next;
}

// The result points into the caller's array and lives no longer than that; null means the
// attribute is absent, which callers keep apart from an empty value.
const CheckedXml::AttributeView* findAttribute(const CheckedXml::AttributeView* attributes,
                                               size_t numAttributes, std::string_view name)
{
    // The first of that name, exactly, as the element's own lookup finds it.
    for (size_t i = 0; i < numAttributes; ++i)
        if (attributes[i].name == name)
            return attributes + i;
    return nullptr;
}

// The value as the element's own number conversions read it, which need the text to end.
template <typename Convert>
auto convertValue(std::string_view value, Convert convert)
{
    // Values of up to 63 bytes are terminated on the stack, longer ones in a heap copy. Either
    // buffer is gone on return, so convert must return a value and not a pointer into its text.
    char small[64];
    if (value.size() < sizeof(small))
    {
        std::memcpy(small, value.data(), value.size());
        small[value.size()] = 0;
        return convert(small);
    }
    const std::string copy(value);
    return convert(copy.c_str());
}

// The fallback stands only for a missing attribute; one that is present but empty goes to the
// conversion instead.
int intValue(const CheckedXml::AttributeView* attribute, int fallback)
{
    if (attribute == nullptr)
        return fallback;
    // Plain decimals too short to overflow, as the files hold them, read at once; anything
    // else (blanks, signs, letters, long numbers) as the conversion reads it.
    const auto value = attribute->value;
    const size_t sign = !value.empty() && value[0] == '-' ? 1 : 0;
    // Nine digits reach at most 999999999, which an int holds, so the loop needs no overflow
    // check. "-12" has sign 1 and gives -12; a lone "-" fails this test, and "12a" stops the loop
    // at k = 2, so both fall through to the conversion.
    if (value.size() > sign && value.size() - sign <= 9)
    {
        int n = 0;
        size_t k = sign;
        for (; k < value.size() && value[k] >= '0' && value[k] <= '9'; ++k)
            n = n * 10 + (value[k] - '0');
        if (k == value.size())
            return sign != 0 ? -n : n;
    }
    return convertValue(attribute->value, [](const char* text)
                        { return juce::CharPointer_UTF8(text).getIntValue32(); });
}

// Nothing when the value is there but no number.
std::optional<double> doubleValue(const CheckedXml::AttributeView* attribute, double fallback)
{
    if (attribute == nullptr)
        return fallback;
    return CheckedXml::readNumber(attribute->value);
}

// A performance value as a float: NaN stays (it reads as unset), a number beyond a float's
// range is no value at all (its conversion would be undefined).
std::optional<float> performanceValue(std::optional<double> v)
{
    // Compares the magnitude, so large negative numbers and infinities are refused as well: 1e39
    // gives nothing. NaN compares false and passes on.
    if (!v || std::fabs(*v) > static_cast<double>(std::numeric_limits<float>::max()))
        return std::nullopt;
    return static_cast<float>(*v);
}

// "%.9g" without depending on the process's locale.
juce::String formatValue(float value)
{
    // Nine significant digits are enough for a float to read back exactly: 0.1f is written as
    // 0.100000001. to_chars adds no terminator, so the length comes from its end pointer.
    char text[32] = {};
    const auto result = std::to_chars(text, text + sizeof(text) - 1, static_cast<double>(value),
                                      std::chars_format::general, 9);
    return juce::String(text, static_cast<size_t>(result.ptr - text));
}
} // namespace

// Never returns null. It is const but fills the mutable members on the first call, so even a read
// through operator-> may parse; later calls return the same element.
juce::XmlElement* PresetElement::get() const
{
    if (element == nullptr)
    {
        // The text was checked as part of the whole, so it reads to the element the whole
        // would have held.
        if (!sourceText.empty())
            CheckedXml::parse(sourceText.data(), sourceText.size(), CheckedXml::fileLimits,
                              element);
        // Covers a record that was given neither element nor text, and a parse that left nothing:
        // both become an empty "Preset".
        if (element == nullptr)
            element = std::make_unique<juce::XmlElement>("Preset");
        // Only now may the text go, since the parse above reads from it. This drops the record's
        // share in keeping the whole database text alive.
        sharedText.reset();
        sourceText = {};
    }
    return element.get();
}

// The returned reference stays valid as the pool grows, because an unordered_map does not move its
// entries when it rehashes.
const juce::String& PresetTextPool::find(Pool& pool, std::string_view utf8)
{
    auto it = pool.find(utf8);
    if (it == pool.end())
    {
        const auto text = juce::String::fromUTF8(utf8.data(), static_cast<int>(utf8.size()));
        // The view must be taken from the new text and not from utf8, whose bytes belong to the
        // caller. Copies of a juce::String share one buffer, so the view still holds once the
        // local text is gone.
        const std::string_view held(text.toRawUTF8(), text.getNumBytesAsUTF8());
        it = pool.emplace(held, text).first;
    }
    return it->second;
}

const juce::String& PresetTextPool::keyText(std::string_view utf8)
{
    return find(keys, utf8);
}

juce::String PresetTextPool::valueText(std::string_view utf8, bool shared)
{
    // Long texts and a pool grown large are not worth keeping.
    constexpr size_t longest = 64;
    constexpr size_t most = 4096;
    // The count lookup lets a full pool go on serving the texts it already has; only new ones are
    // then made separately for each record. Keys have no such limit.
    if (shared && utf8.size() <= longest && (values.size() < most || values.count(utf8) != 0))
        return find(values, utf8);
    return juce::String::fromUTF8(utf8.data(), static_cast<int>(utf8.size()));
}

CVPreset::CVPreset(const juce::XmlElement& source, bool isUserPreset)
    : element(std::make_unique<juce::XmlElement>(source))
    , isUser(isUserPreset)
{
    readElement();
}

// A null source is replaced by an empty "Preset", so the record still gets an identifier and its
// user flag.
CVPreset::CVPreset(std::unique_ptr<juce::XmlElement> source, bool isUserPreset)
    : element(source != nullptr ? std::move(source) : std::make_unique<juce::XmlElement>("Preset"))
    , isUser(isUserPreset)
{
    readElement();
}

// The record is incomplete until finishReading() has run: it has no identifier and no user
// attribute before that.
CVPreset::CVPreset(bool isUserPreset)
    : isUser(isUserPreset)
{
    performanceValues.fill(unsetValue);
    // What a database's record carries: engine, type, characteristics, name, author and
    // the few more of the vocabulary.
    attributes.reserve(8);
}

// What readElement() does with one child, from the child's name and attributes.
void CVPreset::readChild(std::string_view name, const CheckedXml::AttributeView* childAttributes,
                         size_t numAttributes, PresetTextPool& pool)
{
    const auto attribute = [childAttributes, numAttributes](std::string_view attributeName)
    { return findAttribute(childAttributes, numAttributes, attributeName); };

    // These branches must stay in step with readElement(), or a preset would differ by the route
    // it was read through.
    if (CheckedXml::sameTagName(name, "PresetId"))
    {
        const auto* idsAttribute = attribute("ids");
        // A second "PresetId" replaces ids, id1 and id2, even with missing values, but an empty or
        // missing "idj" leaves the earlier one in place.
        ids = idsAttribute != nullptr ? std::string(idsAttribute->value) : std::string();
        id1 = intValue(attribute("id1"), -1);
        id2 = intValue(attribute("id2"), -1);
        if (const auto* j = attribute("idj"); j != nullptr && !j->value.empty())
            idj = std::string(j->value);
    }
    else if (CheckedXml::sameTagName(name, "PresetAttributes"))
    {
        for (size_t i = 0; i < numAttributes; ++i)
        {
            const auto& key = pool.keyText(childAttributes[i].name);
            // A name seldom repeats, so pooling it would use up room meant for texts that many
            // records share.
            const bool ownValue = childAttributes[i].name == "preset_name";
            addAttribute(key, pool.valueText(childAttributes[i].value, !ownValue));
        }
    }
    else if (CheckedXml::sameTagName(name, "Parameter"))
    {
        const int32_t p1 = intValue(attribute("param1"), -1);
        // Reading goes on after a bad parameter, and the mapping is still stored under its
        // negative key. The status holds one code, so a later bad number overwrites this one.
        if (p1 < 0)
            loadStatus = badParameterStatus;
        const int32_t p2 = intValue(attribute("param2"), -1);
        // When "param1" repeats, the last mapping wins.
        parameterMap[p1] = p2;
    }
    else if (CheckedXml::sameTagName(name, "paramsnap"))
    {
        const int i = intValue(attribute("param"), 0);
        const auto v = performanceValue(doubleValue(attribute("val"), -1.0));
        // The number is checked before the index, so a bad value marks the record even where
        // "param" is out of range. A good value with "param" 17 is dropped without a status.
        if (!v)
            loadStatus = badNumberStatus;
        else if (i >= 0 && i < numPerformanceValues)
            performanceValues[static_cast<size_t>(i)] = *v;
    }
}

void CVPreset::finishReading()
{
    // Note that id2 comes first: id1 12 and id2 3 give "F312", and a record without any "PresetId"
    // gets "F-1-1".
    if (ids.empty())
        ids = "F" + std::to_string(id2) + std::to_string(id1);

    // Derived from isUser on each read, because toXml() leaves it out. The call adds an entry each
    // time, so finishReading() must run once per record.
    addAttribute(presetAttributeKeys[presetUserKey], isUser ? yesValue : noValue);
}

void CVPreset::readElement()
{
    // The array has no initial value of its own, so it is filled before any "paramsnap" can set
    // single entries.
    performanceValues.fill(unsetValue);

    for (auto* child : element->getChildIterator())
    {
        if (child->hasTagName("PresetId"))
        {
            ids = child->getStringAttribute("ids").toStdString();
            id1 = child->getIntAttribute("id1", -1);
            id2 = child->getIntAttribute("id2", -1);
            const auto j = child->getStringAttribute("idj");
            if (j.isNotEmpty())
                idj = j.toStdString();
        }
        else if (child->hasTagName("PresetAttributes"))
        {
            for (int i = 0; i < child->getNumAttributes(); ++i)
                addAttribute(child->getAttributeName(i), child->getAttributeValue(i));
        }
        else if (child->hasTagName("Parameter"))
        {
            const int32_t p1 = child->getIntAttribute("param1", -1);
            if (p1 < 0)
                loadStatus = badParameterStatus;
            const int32_t p2 = child->getIntAttribute("param2", -1);
            parameterMap[p1] = p2;
        }
        else if (child->hasTagName("paramsnap"))
        {
            const int i = child->getIntAttribute("param", 0);
            // A missing "val" reads as -1, which equals unsetValue, so it leaves the slot unset
            // and is no error.
            const auto v = performanceValue(CheckedXml::numberAttribute(*child, "val", -1.0));
            if (!v)
                loadStatus = badNumberStatus;
            else if (i >= 0 && i < numPerformanceValues)
                performanceValues[static_cast<size_t>(i)] = *v;
        }
    }

    finishReading();
}

// The source's element is not copied; a fresh one is filled by toXml() at the end of the body. The
// load status starts clean and modified starts false, whatever the source holds.
CVPreset::CVPreset(const CVPreset& source)
    : element(std::make_unique<juce::XmlElement>("Preset"))
    , id1(source.id1)
    , id2(source.id2)
    , idj(source.idj)
    , isUser(true)
    , attributes(source.attributes)
    , parameterMap(source.parameterMap)
    , performanceValues(source.performanceValues)
    , loadStatus(0)
{
    regenerateId();
    appendToName(" copy");
    // The source may be a factory preset whose entry says otherwise, so every old entry goes
    // before the user one is added.
    removeAttribute(presetAttributeKeys[presetUserKey], {});
    addAttribute(presetAttributeKeys[presetUserKey], yesValue);
    // Must come last, as it writes the identifier and name set above.
    toXml();
}

CVPreset::~CVPreset() = default;

std::string CVPreset::makeGeneratedId() const
{
    return "U" + std::to_string(id1) + std::to_string(uniqueMillisecondStamp()) +
           std::to_string(id2);
}

// Changes the field only: the element carries the former identifier until toXml() runs.
void CVPreset::regenerateId()
{
    ids = makeGeneratedId();
    freshGeneratedId = true;
}

void CVPreset::makeUnique()
{
    regenerateId();
    appendToName(" dup");
    toXml();
}

void CVPreset::appendToName(const juce::String& suffix)
{
    const auto& nameKey = presetAttributeKeys[presetNameKey];
    // Has to be a copy: getAttribute() returns a reference into the list, which the removal on the
    // next line would invalidate.
    const juce::String name = getAttribute(nameKey);
    // Drops every name entry, so a record with several names keeps just the first, with the
    // suffix: "Bass" becomes "Bass copy". Without a name, the suffix alone becomes the name.
    removeAttribute(nameKey, {});
    addAttribute(nameKey, name + suffix);
}

void CVPreset::addAttribute(const juce::String& key, const juce::String& value)
{
    attributes.emplace(key, value);
}

void CVPreset::removeAttribute(const juce::String& key, const juce::String& value)
{
    auto range = attributes.equal_range(key);
    if (value.isEmpty())
    {
        attributes.erase(range.first, range.second);
        return;
    }
    for (auto it = range.first; it != range.second; ++it)
    {
        if (it->second == value)
        {
            // Erasing invalidates the iterators of the range, so the loop must end here; further
            // entries with the same value remain.
            attributes.erase(it);
            return;
        }
    }
}

juce::StringArray CVPreset::getAttributes(const juce::String& key) const
{
    juce::StringArray values;
    auto range = attributes.equal_range(key);
    for (auto it = range.first; it != range.second; ++it)
        values.add(it->second);
    return values;
}

const juce::String& CVPreset::getAttribute(const juce::String& key) const
{
    const auto it = attributes.lower_bound(key);
    // lower_bound gives the first entry not below the key, which for an absent key is the next
    // key's entry, hence the comparison.
    if (it != attributes.end() && it->first == key)
        return it->second;
    return emptyText();
}

bool CVPreset::hasAttributeValue(const juce::String& key, const juce::String& value) const
{
    auto range = attributes.equal_range(key);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == value)
            return true;
    return false;
}

bool CVPreset::getParameterMapping(int32_t performanceParameter, int32_t& engineParameter) const
{
    const auto it = parameterMap.find(performanceParameter);
    // Without a mapping, engineParameter keeps what the caller had in it.
    if (it == parameterMap.end())
        return false;
    engineParameter = it->second;
    return true;
}

void CVPreset::setPerformanceValues(const float* values, int numValues)
{
    // Values beyond the 17th are ignored, and when fewer are given the remaining slots keep their
    // old values. The array must hold at least n floats.
    const int n = std::min(numValues, numPerformanceValues);
    for (int i = 0; i < n; ++i)
        performanceValues[static_cast<size_t>(i)] = values[i];
    modified = true;
}

void CVPreset::toXml()
{
    // Reaching the element builds it from its text if that has not happened yet. Its tag name
    // survives; attributes on the element itself do not, as no field holds them.
    element->deleteAllChildElements();
    element->removeAllAttributes();

    // Children are prepended in reverse (the element keeps a singly linked list, so
    // appending would walk it each time).
    std::vector<juce::XmlElement*> children;
    // An upper bound: one "PresetId", every attribute and mapping, and all 17 values.
    children.reserve(attributes.size() + parameterMap.size() + numPerformanceValues + 1);

    auto* presetId = new juce::XmlElement("PresetId");
    presetId->setAttribute("id1", id1);
    presetId->setAttribute("id2", id2);
    presetId->setAttribute("idj", CheckedXml::stringFromUtf8(idj));
    presetId->setAttribute("ids", CheckedXml::stringFromUtf8(ids));
    children.push_back(presetId);

    for (const auto& [key, value] : attributes)
    {
        // Writing the user flag would give the record a second entry when it is read back, since
        // finishReading() adds its own.
        if (key == presetAttributeKeys[favouriteKey] || key == presetAttributeKeys[presetUserKey])
            continue;
        // A key that is no XML name would make the whole saved file unreadable.
        if (!juce::XmlElement::isValidXmlName(key))
            continue;
        // One element per entry, because a key may have several values and an XML element cannot
        // hold the same attribute name twice.
        auto* entry = new juce::XmlElement("PresetAttributes");
        entry->setAttribute(key, value);
        children.push_back(entry);
    }

    for (const auto& [performanceParameter, engineParameter] : parameterMap)
    {
        auto* entry = new juce::XmlElement("Parameter");
        entry->setAttribute("param1", performanceParameter);
        entry->setAttribute("param2", engineParameter);
        children.push_back(entry);
    }

    if (isUser)
    {
        for (int i = 0; i < numPerformanceValues; ++i)
        {
            const float v = performanceValues[static_cast<size_t>(i)];
            // Written as a negated test so that NaN is skipped along with -1 and other negatives;
            // v < 0 would let NaN through. Zero is a set value and is written.
            if (!(v >= 0.0f))
                continue;
            auto* entry = new juce::XmlElement("paramsnap");
            entry->setAttribute("param", i);
            entry->setAttribute("val", formatValue(v));
            children.push_back(entry);
        }
    }

    // The last child goes in first, so A, B, C are prepended as C, B, A and stand in the order
    // collected. The element takes ownership here; until then the pointers belong to nobody, so
    // nothing above may return early.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        element->prependChildElement(*it);

    modified = false;
}

// The other record must not be this one, as its element is replaced after the move. Afterwards it
// keeps its identity and numbers but has given up its element, attributes and mappings.
void CVPreset::takeContentFrom(CVPreset& other)
{
    element = std::move(other.element);
    // A moved-from PresetElement keeps its view of the text but no longer its hold on the bytes.
    // Assigning a new element clears that view, so other can still be asked for its element.
    other.element = std::make_unique<juce::XmlElement>("Preset");
    id1 = other.id1;
    id2 = other.id2;
    idj = other.idj;
    ids = other.ids;
    isUser = other.isUser;
    attributes = std::move(other.attributes);
    parameterMap = std::move(other.parameterMap);
    performanceValues = other.performanceValues;
    loadStatus = other.loadStatus;
    modified = other.modified;
    freshGeneratedId = other.freshGeneratedId;
}
