/*
 * Replaces a file as a whole: the bytes go to a temporary file in the same folder, which takes the
 * target's name only after it was written, closed and found to have the right size. The text and
 * XML functions all end in writeBytes; the XML ones first test the content against the caller's
 * limits, so a refusal touches nothing on disk. A write also sweeps up old temporary files that
 * earlier writes left behind.
 */
#include "platform/SafeFileWriter.h"

#include <cstdio>

namespace
{
// The names juce::TemporaryFile gives beside the target with useHiddenFile: a dot, the
// target's name without its extension, "_temp" and a hexadecimal number (with a further
// number when that name was taken), then the target's extension.
bool isLeftoverOf(const juce::File& candidate, const juce::File& target)
{
    const auto prefix = "." + target.getFileNameWithoutExtension() + "_temp";
    const auto extension = target.getFileExtension();
    const auto name = candidate.getFileName();
    if (!name.startsWith(prefix) || !name.endsWith(extension))
        return false;
    // For settings.xml, ".settings_temp1a2b.xml" leaves "1a2b" and matches, while
    // ".settings_template.xml" leaves "late" and is kept, because l and t are not hexadecimal
    // digits.
    const auto middle = name.substring(prefix.length(), name.length() - extension.length());
    return middle.isNotEmpty() && middle.length() <= 24 &&
           middle.containsOnly("0123456789abcdefABCDEF() ");
}
} // namespace

bool SafeFileWriter::writeBytes(const juce::File& target, const void* data, size_t numBytes)
{
    removeLeftovers(target);
    // TemporaryFile writes beside the target and renames over it only on success.
    juce::TemporaryFile temp(target, juce::TemporaryFile::useHiddenFile);
    {
        // The inner scope closes the stream before the size is compared and the file renamed. On
        // an early return temp's destructor deletes the temporary file and the target stays as it
        // was.
        juce::FileOutputStream out(temp.getFile());
        if (!out.openedOk())
            return false;
        if (numBytes > 0 && !out.write(data, numBytes))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    if (temp.getFile().getSize() != static_cast<juce::int64>(numBytes))
        return false;
    return temp.overwriteTargetFileWithTemporary();
}

bool SafeFileWriter::writeText(const juce::File& target, const juce::String& text)
{
    const auto utf8 = text.toStdString();
    return writeBytes(target, utf8.data(), utf8.size());
}

juce::Result SafeFileWriter::refuseUnreadable(const juce::File& target, const juce::Result& check)
{
    const auto why = "it would be refused when read, as it " + check.getErrorMessage();
    std::printf("Not writing %s: %s\n", target.getFullPathName().toRawUTF8(), why.toRawUTF8());
    std::fflush(stdout);
    return juce::Result::fail(why);
}

juce::Result SafeFileWriter::writeCheckedXml(const juce::File& target, const juce::String& text,
                                             const CheckedXml::Limits& limits)
{
    // The bytes checked are the very ones written, with no second conversion in between.
    const auto utf8 = text.toStdString();
    if (auto r = CheckedXml::check(utf8.data(), utf8.size(), limits); r.failed())
        return refuseUnreadable(target, r);
    if (!writeBytes(target, utf8.data(), utf8.size()))
        return juce::Result::fail("it cannot be written");
    return juce::Result::ok();
}

juce::Result SafeFileWriter::writeXml(const juce::File& target, const juce::XmlElement& element,
                                      const CheckedXml::Limits& limits)
{
    std::string text;
    if (auto r = CheckedXml::writeText(element, limits, text); r.failed())
        return refuseUnreadable(target, r);
    if (!writeBytes(target, text.data(), text.size()))
        return juce::Result::fail("it cannot be written");
    return juce::Result::ok();
}

int SafeFileWriter::removeLeftovers(const juce::File& target)
{
    const auto folder = target.getParentDirectory();
    if (target == juce::File() || !folder.isDirectory())
        return 0;
    // The wildcard can also match unrelated names, so isLeftoverOf narrows the result below.
    const auto pattern =
        "." + target.getFileNameWithoutExtension() + "_temp*" + target.getFileExtension();
    // A recent temporary file may belong to a write still going on in another process, so younger
    // ones are left alone.
    const auto oldest =
        juce::Time::getCurrentTime() - juce::RelativeTime::seconds(leftoverAgeSeconds);
    int removed = 0;
    // Hidden files are found unless asked otherwise, and these are hidden.
    for (const auto& entry :
         juce::RangedDirectoryIterator(folder, false, pattern, juce::File::findFiles))
    {
        const auto file = entry.getFile();
        if (!isLeftoverOf(file, target) || entry.getModificationTime() > oldest)
            continue;
        // A file that cannot be deleted is not counted and stays for a later sweep.
        if (file.deleteFile())
            ++removed;
    }
    return removed;
}
