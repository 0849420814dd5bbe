/*
 * Holds the assignments between controllers and parameters in two tables, one for each direction,
 * and turns them into text and back. The store functions open the map file and leave the parsing
 * and formatting to read and write, which work on any open file object. Reading goes word by word,
 * looks up the key, then checks the number before assign touches the tables. Keys that match no
 * parameter can survive a round trip through extraEntries.
 */
#include "engine_framework/ControllerMap.h"

#include "engine_framework/CWinFileIO.h"
#include "engine_framework/ParameterKeyTable.h"
#include "engine_framework/PresetText.h"
#include "engine_framework/SessionPaths.h"
#include "engine_framework/TextNumbers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

// Sized from the argument because layout, declared last, is not yet initialised here. The slot
// table has no initial values of its own, so clearAssignments must run before anything looks for a
// free slot.
ControllerMap::ControllerMap(const Layout& engineLayout)
    : controllerOfParameter(
          static_cast<size_t>(engineLayout.parameterCount > 0 ? engineLayout.parameterCount : 0))
    , layout(engineLayout)
{
    clearAssignments();
}

void ControllerMap::clearAssignments() noexcept
{
    for (auto& c : controllerOfParameter)
        c = none;
    for (auto& slots : parametersOfController)
        slots.fill(none);
}

bool ControllerMap::assign(int32_t p, int32_t c) noexcept
{
    if (p < 0 || p >= layout.parameterCount || c < 0 || c >= controllerCount)
        return false;
    controllerOfParameter[static_cast<size_t>(p)] = c;
    for (auto& slot : parametersOfController[static_cast<size_t>(c)])
    {
        if (slot == none)
        {
            slot = p;
            break;
        }
    }
    return true;
}

int32_t ControllerMap::read(CCPFileIO& file, const ParameterKeyTable& keys)
{
    // One character more than a word may hold, to see that it was longer. The number buffer
    // holds a whole key too, since it may become the next line's key.
    char word[maxWordLength + 2];
    char number[64];
    bool carried = false;
    for (;;)
    {
        // With nonNumberStartsNextLine set, the words "A B 5" drop A, carry B over as the key and
        // pair it with 5.
        if (carried)
        {
            // Cut to the word buffer: a longer word is refused below all the same.
            const auto n = std::min(std::strlen(number), sizeof(word) - 1);
            std::memcpy(word, number, n);
            word[n] = 0;
            carried = false;
        }
        else if (file.readWord(word, sizeof(word)) != CCPFileIO::ok)
        {
            return 0;
        }
        // The buffer has room for 32 characters, so a word of 32 or more shows a length above 31
        // and is refused instead of passing as its own shortened form.
        const bool refused = std::strlen(word) > maxWordLength;
        const int32_t p = refused ? none
                          : std::strcmp(word, PresetText::synthModeKey) == 0
                              ? layout.synthModeParameter
                              : keys.findParameter(word);
        if (p >= 0 && layout.isCord != nullptr && layout.isCord(p))
        {
            // A source name, not a controller number.
            if (file.readWord(number, sizeof(number)) != CCPFileIO::ok)
                return 0;
            continue;
        }
        int32_t n = 0;
        if (file.readWord(number, sizeof(number)) != CCPFileIO::ok)
            return 0;
        if (!TextNumbers::parseIntPrefix(number, n))
        {
            if (!layout.nonNumberStartsNextLine)
                return 0;
            carried = true;
            continue;
        }
        // Checked only after the number has been taken, so that the next word read is a key again.
        if (refused)
            continue;
        if (p < 0)
        {
            if (layout.keepsExtraEntries)
            {
                extraEntries[word] = n;
                changed = true;
            }
            continue;
        }
        // A line with -1, written for a parameter without controller, ends here and leaves the
        // parameter as it was.
        if (n < 0 || n >= controllerCount || p >= layout.parameterCount)
            continue;
        assign(p, n);
    }
}

int32_t ControllerMap::write(CCPFileIO& file, const ParameterKeyTable& keys) const
{
    // The whole map is gathered first and handed over in one call, so a single result covers it.
    std::string text;
    char line[128];
    for (int32_t p = 0; p < layout.parameterCount; ++p)
    {
        if (!isSavedParameter(p))
            continue;
        const char* key = keys.getKey(p);
        if (key == nullptr || *key == 0 || std::strlen(key) > maxWordLength)
            continue;
        // A key has at most 31 characters and a number at most 11, so the line fits its 128 bytes
        // with room to spare.
        std::snprintf(line, sizeof(line), "%s %d\n", key,
                      static_cast<int>(controllerOfParameter[static_cast<size_t>(p)]));
        text += line;
    }
    for (const auto& [key, value] : extraEntries)
    {
        // Keys that would not read back as one word are not written.
        if (key.empty() || key.size() > maxWordLength ||
            key.find_first_of(" \t\r\n\v\f") != std::string::npos)
            continue;
        std::snprintf(line, sizeof(line), "%s %d\n", key.c_str(), static_cast<int>(value));
        text += line;
    }
    return file.write(text.data(), 1, text.size());
}

int32_t ControllerMap::readFromStore(const SessionPaths* paths, const ParameterKeyTable& keys)
{
    // Done before the path and file checks, so that a failed open cannot leave the previous
    // assignments in place.
    clearAssignments();
    if (paths == nullptr)
        return 1;
    auto file = CWinFileIO::create(paths);
    if (file == nullptr ||
        file->openInInstallFolder(paths->getControlMidiPath().c_str(), "r") != CCPFileIO::ok)
        return 1;
    read(*file, keys);
    file->close();
    return 0;
}

int32_t ControllerMap::writeToStore(const SessionPaths* paths, const ParameterKeyTable& keys) const
{
    if (paths == nullptr)
        return 1;
    auto file = CWinFileIO::create(paths);
    if (file == nullptr ||
        file->openInInstallFolder(paths->getControlMidiPath().c_str(), "w") != CCPFileIO::ok)
        return 1;
    const auto written = write(*file, keys);
    // The file is closed even when the write failed, and a failure of either one makes the result
    // 1.
    const auto closed = file->close();
    return written == CCPFileIO::ok && closed == CCPFileIO::ok ? 0 : 1;
}
