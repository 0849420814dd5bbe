#include "platform/Registry.h"

#include "platform/CheckedXml.h"
#include "platform/DamagedFile.h"
#include "platform/RegularFile.h"
#include "platform/SafeFileWriter.h"

#include <juce_core/juce_core.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include <sys/stat.h>
#include <time.h>

namespace
{
juce::String fullKeyPath(RegistryHive hive, const std::string& keyPath)
{
    juce::String path(keyPath);
    path = path.replaceCharacter('/', '\\').trimCharactersAtStart("\\").trimCharactersAtEnd("\\");
    return juce::String(Registry::hiveName(hive)) + "\\" + path;
}

// A damaged store is reported once per process and reason, not at every look-up.
void reportOnce(const juce::File& file, const juce::String& reason)
{
    static std::mutex mutex;
    static std::set<std::string> reported;
    const auto key = (file.getFullPathName() + "\n" + reason).toStdString();
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (reported.size() >= 64)
            reported.clear(); // a store that keeps changing is reported again, not remembered
        if (!reported.insert(key).second)
            return;
    }
    std::printf("Ignoring unreadable registry store %s: it %s\n",
                file.getFullPathName().toRawUTF8(), reason.toRawUTF8());
    std::fflush(stdout);
}

// The store's root, or null when there is none. damaged is set when a file is there but
// cannot be read, with the reason in why.
std::unique_ptr<juce::XmlElement> loadStore(bool* damaged = nullptr, juce::String* why = nullptr)
{
    const juce::File file(Registry::storeFilePath());
    if (!file.exists())
        return nullptr;
    std::unique_ptr<juce::XmlElement> xml;
    const auto result = CheckedXml::readFile(file, CheckedXml::fileLimits, "registry", xml);
    if (result.failed())
    {
        reportOnce(file, result.getErrorMessage());
        if (damaged != nullptr)
            *damaged = true;
        if (why != nullptr)
            *why = result.getErrorMessage();
        return nullptr;
    }
    return xml;
}

// The store as look-ups see it: every key's values by name, keys and names in the case
// they compare in, the first of each where a name is repeated. It is built once per
// version of the file, which a look-up recognises by the file's identity and time.
struct Identity
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    struct timespec changed
    {
    };

    bool operator==(const Identity& o) const noexcept
    {
        return device == o.device && inode == o.inode && size == o.size &&
               changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
    }
};

struct Index
{
    std::unordered_map<std::string, std::unordered_map<std::string, std::string>> keys;
};

std::string comparable(const juce::String& text)
{
    return text.toUpperCase().toStdString();
}

std::optional<Identity> identityOf(const std::string& path)
{
    struct stat status
    {
    };
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    Identity id;
    id.device = status.st_dev;
    id.inode = status.st_ino;
    id.size = status.st_size;
    id.changed = status.st_mtim;
    return id;
}

// Builds the index in one pass over the text, as the checks go, without building its
// elements: every engine file holds a reader of its own, and a store of many elements built
// as elements took each of them a quarter of a second per megabyte at start-up. It takes what
// the elements would give: a "key" child of the root with its first "path", its "value"
// children with their first "name" and all the text within them.
class IndexBuilder final : public CheckedXml::ElementVisitor
{
public:
    explicit IndexBuilder(Index& into)
        : index(into)
    {
    }

    void elementOpened(std::string_view name, const CheckedXml::AttributeView* attributes,
                       size_t numAttributes) override
    {
        ++depth;
        if (depth == 1)
            rootName = std::string(name);
        else if (depth == 2)
        {
            values = nullptr;
            if (CheckedXml::sameTagName(name, "key"))
                values = &index.keys
                              .try_emplace(comparable(attribute(attributes, numAttributes, "path")))
                              .first->second;
        }
        else if (depth == 3 && values != nullptr && CheckedXml::sameTagName(name, "value"))
        {
            valueName = comparable(attribute(attributes, numAttributes, "name"));
            inValue = true;
        }
    }

    void elementClosed(std::string_view text) override
    {
        if (depth == 3 && inValue)
        {
            inValue = false;
            // Only the value elements are built, one at a time, for their text.
            if (!values->count(valueName))
            {
                std::unique_ptr<juce::XmlElement> value;
                if (CheckedXml::parse(text.data(), text.size(), CheckedXml::fileLimits, value)
                        .wasOk())
                    values->try_emplace(valueName, value->getAllSubText().toStdString());
            }
        }
        --depth;
    }

    const std::string& root() const noexcept { return rootName; }

private:
    // The first attribute of that name, as the GUI library's element gives it.
    static juce::String attribute(const CheckedXml::AttributeView* attributes, size_t count,
                                  std::string_view name)
    {
        for (size_t a = 0; a < count; ++a)
            if (attributes[a].name == name)
                return CheckedXml::stringFromUtf8(attributes[a].value.data(),
                                                  attributes[a].value.size());
        return {};
    }

    Index& index;
    int depth = 0;
    std::string rootName;
    std::unordered_map<std::string, std::string>* values = nullptr;
    std::string valueName;
    bool inValue = false;
};

// The index of the store's bytes, read from file (the store at path).
std::shared_ptr<const Index> buildIndex(const juce::File& file, const juce::MemoryBlock& bytes,
                                        juce::Result result)
{
    auto index = std::make_shared<Index>();
    IndexBuilder builder(*index);
    if (result.wasOk())
        result =
            CheckedXml::visit(bytes.getData(), bytes.getSize(), CheckedXml::fileLimits, builder);
    if (result.wasOk() && !juce::String(builder.root()).equalsIgnoreCase("registry"))
        result =
            juce::Result::fail("is a <" + juce::String(builder.root()) + ">, not a <registry>");
    if (result.failed())
    {
        // What a text that fails gave on its way is not the store.
        reportOnce(file, result.getErrorMessage());
        index->keys.clear();
    }
    return index;
}

std::mutex indexMutex;
std::shared_ptr<const Index> cachedIndex;
// What the cached index was read from: the file, as it was then, and its bytes' digest.
std::string cachedPath;
Identity cachedIdentity;
size_t cachedDigest = 0;

size_t digestOf(const juce::MemoryBlock& bytes)
{
    return std::hash<std::string_view>{}(
        std::string_view(static_cast<const char*>(bytes.getData()), bytes.getSize()));
}

// The index of the store as it is now; null when there is no store.
std::shared_ptr<const Index> currentIndex()
{
    const auto path = Registry::storeFilePath();
    const auto identity = identityOf(path);
    const std::lock_guard<std::mutex> lock(indexMutex);
    if (!identity)
    {
        cachedIndex.reset();
        return nullptr;
    }
    // A file changed within the file system's timestamp steps could change again unseen
    // (same size, same time): its bytes are read afresh until it has been left alone a
    // while, and built again only when they differ from those the index was built from
    // (a start just after the store was written looks its values up dozens of times).
    struct timespec now
    {
    };
    ::clock_gettime(CLOCK_REALTIME, &now);
    const bool settled = now.tv_sec - identity->changed.tv_sec >= 2;
    const bool samePath = cachedIndex != nullptr && cachedPath == path;
    if (settled && samePath && cachedIdentity == *identity)
        return cachedIndex;
    const juce::File file(path);
    juce::MemoryBlock bytes;
    const auto read = file.exists()
                          ? RegularFile::read(file, CheckedXml::fileLimits.maxBytes, bytes)
                          : juce::Result::fail(RegularFile::missingReason);
    const auto digest = digestOf(bytes);
    if (!(samePath && read.wasOk() && digest == cachedDigest))
        cachedIndex = file.exists() ? buildIndex(file, bytes, read) : std::make_shared<Index>();
    cachedPath = path;
    cachedIdentity = *identity;
    cachedDigest = read.wasOk() ? digest : 0;
    return cachedIndex;
}

juce::XmlElement* findKey(juce::XmlElement& root, const juce::String& path)
{
    for (auto* key : root.getChildWithTagNameIterator("key"))
        if (key->getStringAttribute("path").equalsIgnoreCase(path))
            return key;
    return nullptr;
}

juce::XmlElement* findValue(juce::XmlElement& key, const std::string& name)
{
    for (auto* value : key.getChildWithTagNameIterator("value"))
        if (value->getStringAttribute("name").equalsIgnoreCase(juce::String(name)))
            return value;
    return nullptr;
}
} // namespace

std::string Registry::hiveName(RegistryHive hive)
{
    return hive == RegistryHive::LocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

std::string Registry::storeFilePath()
{
    if (const char* explicitPath = std::getenv("VELMORA_REGISTRY"); explicitPath && *explicitPath)
        return explicitPath;

    juce::File configHome;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        configHome = juce::File(juce::String(xdg));
    else
        configHome =
            juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile(".config");
    return configHome.getChildFile("Velmora")
        .getChildFile("registry.xml")
        .getFullPathName()
        .toStdString();
}

std::optional<std::string> Registry::readString(RegistryHive hive, const std::string& keyPath,
                                                const std::string& valueName)
{
    const auto index = currentIndex();
    if (index == nullptr)
        return std::nullopt;
    const auto key = index->keys.find(comparable(fullKeyPath(hive, keyPath)));
    if (key == index->keys.end())
        return std::nullopt;
    const auto value = key->second.find(comparable(juce::String(valueName)));
    if (value == key->second.end())
        return std::nullopt;
    return value->second;
}

bool Registry::writeString(RegistryHive hive, const std::string& keyPath,
                           const std::string& valueName, const std::string& value)
{
    bool damaged = false;
    juce::String why;
    auto root = loadStore(&damaged, &why);
    const juce::File file(storeFilePath());
    // Writing a new store over a damaged one would lose every key it held.
    if (damaged)
        DamagedFile::moveAside(file, why);
    if (root == nullptr)
        root = std::make_unique<juce::XmlElement>("registry");

    const auto path = fullKeyPath(hive, keyPath);
    auto* key = findKey(*root, path);
    if (key == nullptr)
    {
        key = root->createNewChildElement("key");
        key->setAttribute("path", path);
    }
    auto* element = findValue(*key, valueName);
    if (element == nullptr)
    {
        element = key->createNewChildElement("value");
        element->setAttribute("name", juce::String(valueName));
    }
    element->deleteAllChildElements();
    element->addTextElement(juce::String(value));

    if (!file.getParentDirectory().createDirectory())
        return false;
    // Indented, for the people who read it; never a store its own reader would refuse.
    return SafeFileWriter::writeCheckedXml(file, root->toString(), CheckedXml::fileLimits).wasOk();
}
