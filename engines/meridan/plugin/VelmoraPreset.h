#pragma once

// One engine F preset file in memory: a program (".mdp", root element "MeridanProgram") or
// a multi (".mdm", "MeridanMulti"). It knows its identifier, name, category attributes and
// path; reads its file's header (enough to list, filter and sort presets) and the whole file
// (to hand the sound data to a chunk handler). Engine F writes no preset file: a preset
// changed in memory stays changed until it is read again.
//
// The preset's folder classifies it: the nearest folder named "Demo", "Factory" or "User"
// among the file's folder and its nine nearest ancestors sets "Demo", "Fact_User" and the
// preset root (the folder holding "Factory" and "User"), whatever the header says.
//
// A preset manager creates and owns every preset; the preset reports its changes to it
// through VelmoraPresetManagerInterface. Message thread only.

#include "engines/meridan/plugin/VelmoraPresetChunkInterface.h"

#include <juce_core/juce_core.h>

#include <map>

namespace meridan
{
class VelmoraPreset;

// The face of a preset manager that its presets call.
class VelmoraPresetManagerInterface
{
public:
    virtual ~VelmoraPresetManagerInterface() = default;
    virtual void presetAttributesChanged(VelmoraPreset* preset) = 0;
    virtual void presetNameChanged(VelmoraPreset* preset) = 0;
    virtual void presetCode8(VelmoraPreset* preset) = 0;
    virtual void presetLoaded(VelmoraPreset* preset) = 0;
    virtual void presetModifiedChanged(VelmoraPreset* preset) = 0;
    virtual bool isMultiValued(const juce::String& key) const = 0;
    virtual bool getKeyFlag3(const juce::String& key) const = 0;
};

class VelmoraPreset
{
public:
    // Keys ordered by code unit, case-sensitive; a key's values in insertion order.
    using Attributes = std::multimap<juce::String, juce::String>;

    static constexpr const char* kFactUser = "Fact_User";
    static constexpr const char* kDemo = "Demo";
    static constexpr int kFoldersExamined = 10;

    // From a file: reads its header; getLastReadResult tells whether it was sound.
    VelmoraPreset(const juce::String& typeTag, VelmoraPresetManagerInterface* owner,
                  const juce::File& file);
    // A new preset "U_<creation time in ms since 1970>" in the folder "User" of root, modified,
    // "Fact_User" = "User" and "Demo" = "False" (both notified). Nothing is created on disk.
    VelmoraPreset(const juce::String& typeTag, VelmoraPresetManagerInterface* owner,
                  const juce::String& extension, const juce::File& root,
                  juce::int64 creationTimeMs = juce::Time::currentTimeMillis());
    virtual ~VelmoraPreset() = default;

    // Hands the stream to the handler's read (or write); nothing without a handler.
    virtual void readData(VelmoraPresetChunkInterface* handler, juce::InputStream& input);
    virtual void writeData(VelmoraPresetChunkInterface* handler, juce::OutputStream& output);

    // Identifier, name and attributes from the file's header, then the folder classification;
    // modified is left alone. A missing or damaged file leaves no attribute but those of the
    // folder, and the result says why.
    juce::Result readHeader();
    // The header as readHeader, then the decoded payload to the handler (when given); ends
    // with modified false. A damaged file reaches no handler; the result says why.
    juce::Result load(VelmoraPresetChunkInterface* handler);

    juce::String getAttribute(const juce::String& key) const;
    void getAttributeValues(const juce::String& key, juce::StringArray& values) const;
    // A multi-valued key (the owner's table) gains the value; another key takes it, and an
    // equal value changes nothing. With notify the owner hears of it and modified is set.
    void setAttribute(const juce::String& key, const juce::String& value, bool notify);
    const Attributes& getAttributes() const noexcept { return attributes; }

    void setName(const juce::String& newName);
    void setPresetId(const juce::String& identifier) { presetId = identifier; }
    void classifyByFolder();
    // Turns the preset into a factory demo preset: its path moves below root's
    // "Factory/Demo", in memory only (no folder is created, no file moved).
    void makeDemoPreset();

    const juce::String& getTypeTag() const noexcept { return typeTag; }
    const juce::String& getPresetId() const noexcept { return presetId; }
    const juce::String& getName() const noexcept { return name; }
    const juce::String& getExtension() const noexcept { return extension; }
    const juce::File& getFile() const noexcept { return file; }
    const juce::File& getRoot() const noexcept { return root; }
    bool isModified() const noexcept { return modified; }
    void setModified(bool isModified) noexcept { modified = isModified; }
    VelmoraPresetManagerInterface* getOwner() const noexcept { return owner; }
    // What the last readHeader or load found (ok for a new preset).
    const juce::Result& getLastReadResult() const noexcept { return lastReadResult; }

private:
    void takeHeader(const juce::XmlElement& root);
    void setClassification(const char* demo, const char* factUser, const juce::File& newRoot);

    VelmoraPresetManagerInterface* owner;
    juce::String typeTag;
    juce::String presetId;
    juce::String name{"Untitled"};
    juce::String extension;
    juce::File file;
    juce::File root;
    bool modified = false;
    Attributes attributes;
    juce::Result lastReadResult = juce::Result::ok();
};
} // namespace meridan
