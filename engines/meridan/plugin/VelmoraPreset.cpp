/*
 * Fills a preset's identity and attributes from its file and, on a full load, streams the decoded
 * sound to a chunk handler. Header reads and full loads clear the attributes, run the same chain
 * of read, split and parse, and end by letting the folder overrule the header. Edits stay in
 * memory; the owner's table decides whether a key replaces its value or collects several, so the
 * owner must already be usable while a preset is being constructed.
 */
#include "engines/meridan/plugin/VelmoraPreset.h"

#include "engines/meridan/plugin/VelmoraPresetFile.h"
#include "platform/DamagedFile.h"

namespace meridan
{
namespace
{
// The file's bytes, their sections and the header's root element (named typeTag). needData:
// a file without its "DATA" section is damaged.
juce::Result readSections(const juce::File& file, const juce::String& typeTag, bool needData,
                          juce::MemoryBlock& bytes, VelmoraPresetFile::Layout& layout,
                          std::unique_ptr<juce::XmlElement>& header)
{
    // Each step runs only if the one before succeeded, so the result holds the first failure. The
    // layout stores offsets into bytes, so the caller has to keep both together.
    auto result = VelmoraPresetFile::readFile(file, bytes);
    if (result.wasOk())
        result = VelmoraPresetFile::split(bytes.getData(), bytes.getSize(), layout, needData);
    if (result.wasOk())
        result = VelmoraPresetFile::parseHeader(layout.headerText, typeTag, header);
    return result;
}
} // namespace

VelmoraPreset::VelmoraPreset(const juce::String& tag, VelmoraPresetManagerInterface* manager,
                             const juce::File& presetFile)
    : owner(manager)
    , typeTag(tag)
    , extension(presetFile.getFileExtension())
    , file(presetFile)
{
    // A constructor cannot return the result, so it stays in lastReadResult.
    readHeader();
}

VelmoraPreset::VelmoraPreset(const juce::String& tag, VelmoraPresetManagerInterface* manager,
                             const juce::String& fileExtension, const juce::File& presetRoot,
                             juce::int64 creationTimeMs)
    : owner(manager)
    , typeTag(tag)
    , presetId("U_" + juce::String(creationTimeMs))
    , extension(fileExtension)
    , root(presetRoot)
    , modified(true)
{
    // The owner is called for both attributes before file is set, so getFile is still empty inside
    // those callbacks.
    setAttribute(kFactUser, "User", true);
    setAttribute(kDemo, "False", true);
    file = root.getChildFile("User").getChildFile(presetId + extension);
}

void VelmoraPreset::readData(VelmoraPresetChunkInterface* handler, juce::InputStream& input)
{
    if (handler != nullptr)
        handler->read(input);
}

void VelmoraPreset::writeData(VelmoraPresetChunkInterface* handler, juce::OutputStream& output)
{
    if (handler != nullptr)
        handler->write(output);
}

// Adds to the attributes without clearing them, so callers clear first. A PresetId element without
// a name gives "Untitled"; with no PresetId element at all, the identifier and name keep what they
// held.
void VelmoraPreset::takeHeader(const juce::XmlElement& header)
{
    for (const auto* child : header.getChildIterator())
    {
        if (child->getTagName().equalsIgnoreCase("PresetId"))
        {
            presetId = child->getStringAttribute("ids");
            name = child->getStringAttribute("name", "Untitled");
        }
        else if (child->getTagName().equalsIgnoreCase("PresetAttributes"))
        {
            // Each XML attribute is one pair; a key listed twice keeps both, in order.
            for (int i = 0; i < child->getNumAttributes(); ++i)
                attributes.emplace(child->getAttributeName(i), child->getAttributeValue(i));
        }
    }
}

juce::Result VelmoraPreset::readHeader()
{
    attributes.clear();
    juce::MemoryBlock bytes;
    VelmoraPresetFile::Layout layout;
    std::unique_ptr<juce::XmlElement> header;
    const auto result = readSections(file, typeTag, false, bytes, layout, header);
    if (header != nullptr)
        takeHeader(*header);
    // Has to follow takeHeader: for a single-valued key the folder's value then replaces the
    // header's.
    classifyByFolder();
    lastReadResult = result;
    return result;
}

juce::Result VelmoraPreset::load(VelmoraPresetChunkInterface* handler)
{
    attributes.clear();
    juce::MemoryBlock bytes;
    VelmoraPresetFile::Layout layout;
    std::unique_ptr<juce::XmlElement> header;
    auto result = readSections(file, typeTag, true, bytes, layout, header);
    juce::MemoryBlock payload;
    if (result.wasOk())
        result = VelmoraPresetFile::decodePayload(bytes.getData(), layout, payload);
    if (result.wasOk())
    {
        // The header is taken only once the payload has decoded. A file with a sound header but a
        // damaged payload therefore lists in full after readHeader, yet keeps only its folder
        // attributes after load.
        takeHeader(*header);
        if (handler != nullptr)
        {
            // The stream borrows the local payload, so it is valid only during this call to read.
            juce::MemoryInputStream input(payload, false);
            handler->read(input);
        }
    }
    else if (file.exists())
    {
        // A preset without a file (the default presets) has nothing to load; a damaged
        // file is kept beside itself and named to the user once, and its filter manager
        // plays the default program in its place.
        DamagedFile::copyAside(file, "cannot be loaded (" + result.getErrorMessage() +
                                         "); the engine plays its default program in its place");
    }
    // Runs after a failure too, so the preset still gets its root and folder attributes.
    classifyByFolder();
    modified = false;
    lastReadResult = result;
    return result;
}

juce::String VelmoraPreset::getAttribute(const juce::String& key) const
{
    // A key with several values yields just one of them here; getAttributeValues yields them all.
    const auto it = attributes.find(key);
    return it != attributes.end() ? it->second : juce::String();
}

void VelmoraPreset::getAttributeValues(const juce::String& key, juce::StringArray& values) const
{
    // Appends to values, leaving what the caller already had in it.
    const auto range = attributes.equal_range(key);
    for (auto it = range.first; it != range.second; ++it)
        values.add(it->second);
}

void VelmoraPreset::setAttribute(const juce::String& key, const juce::String& value, bool notify)
{
    // Without an owner every key is single-valued. A multi-valued key does not look for an equal
    // value, so adding one twice stores it twice and notifies twice.
    if (owner != nullptr && owner->isMultiValued(key))
    {
        attributes.emplace(key, value); // after the key's values: multimap inserts at the end
    }
    else
    {
        const auto it = attributes.find(key);
        if (it == attributes.end())
            attributes.emplace(key, value);
        else if (it->second == value)
            return;
        else
            it->second = value;
    }
    if (notify)
    {
        // The owner is called while modified still has its old value; setName sets it before
        // calling.
        if (owner != nullptr)
            owner->presetAttributesChanged(this);
        modified = true;
    }
}

void VelmoraPreset::setName(const juce::String& newName)
{
    if (newName == name)
        return;
    name = newName;
    modified = true;
    if (owner != nullptr)
        owner->presetNameChanged(this);
}

void VelmoraPreset::setClassification(const char* demo, const char* factUser,
                                      const juce::File& newRoot)
{
    // Not notified: deriving these values from the path is no edit, so modified stays as it is.
    setAttribute(kDemo, demo, false);
    setAttribute(kFactUser, factUser, false);
    root = newRoot;
}

void VelmoraPreset::classifyByFolder()
{
    // Walks outwards, so the innermost match wins. "/P/Factory/Demo/Bass/x.mdp" passes "Bass",
    // matches "Demo" and takes "/P" as root, two levels up because "Demo" lies inside "Factory".
    // With no match the attributes and root are left alone.
    auto folder = file.getParentDirectory();
    for (int i = 0; i < kFoldersExamined; ++i)
    {
        const auto folderName = folder.getFileName();
        if (folderName == "Demo")
        {
            setClassification("True", "Factory", folder.getParentDirectory().getParentDirectory());
            return;
        }
        if (folderName == "Factory")
        {
            setClassification("False", "Factory", folder.getParentDirectory());
            return;
        }
        if (folderName == "User")
        {
            setClassification("False", "User", folder.getParentDirectory());
            return;
        }
        folder = folder.getParentDirectory();
    }
}

void VelmoraPreset::makeDemoPreset()
{
    const auto factUser = getAttribute(kFactUser);
    if (factUser == "Factory" && getAttribute(kDemo) == "True")
        return;
    // "/P/User/Bass/x.mdp" becomes "/P/Factory/Demo/Bass/x.mdp". Root stays the same, since both
    // paths lie below it.
    const auto category = root.getChildFile(factUser == "Factory" ? "Factory" : "User");
    // Only a path inside the category folder keeps its sub-folders: any other keeps its
    // file name alone, so that the new path never leaves "Factory/Demo".
    const auto relative =
        file.isAChildOf(category) ? file.getRelativePathFrom(category) : file.getFileName();
    file = root.getChildFile("Factory").getChildFile("Demo").getChildFile(relative);
    setAttribute(kDemo, "True", false);
    setAttribute(kFactUser, "Factory", false);
    modified = true;
}
} // namespace meridan
