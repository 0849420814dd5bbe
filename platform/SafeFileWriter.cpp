#include "platform/SafeFileWriter.h"

bool SafeFileWriter::writeBytes(const juce::File& target, const void* data, size_t numBytes)
{
    // TemporaryFile writes beside the target and renames over it only on success.
    juce::TemporaryFile temp(target, juce::TemporaryFile::useHiddenFile);
    {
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
