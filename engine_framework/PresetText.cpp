/*
 * Reads a preset text word by word into a sink and writes one back. Reader holds the current word
 * and hands each key with its value to the sink, while PresetText::read decides what the head
 * lines mean and when to stop. A reading that breaks off keeps what the sink already took, and the
 * result counts the stored entries rather than reporting an error. write checks its whole content
 * before it writes, so a refused content leaves the file untouched.
 */
#include "engine_framework/PresetText.h"

#include "engine_framework/CCPFileIO.h"
#include "engine_framework/PresetNode.h"
#include "engine_framework/TextNumbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace
{
constexpr size_t valueWordSize = 512;
constexpr int32_t skippedLineSize = 100;

// How one body word ended: ignored adds nothing to the count, and failed ends the reading.
enum class BodyResult
{
    ignored,
    stored,
    failed
};

bool hasBlank(const std::string& text)
{
    return text.find_first_of(" \t\r\n\v\f") != std::string::npos;
}

// Skips to the start of the next line, however long the rest of this one is.
void skipRestOfLine(CCPFileIO& file)
{
    char line[skippedLineSize];
    for (;;)
    {
        if (file.readLine(skippedLineSize, line) != CCPFileIO::ok || line[0] == 0)
            return;
        if (line[std::strlen(line) - 1] == '\n')
            return;
    }
}

// Pairs the file with the sink for one reading; word and refused describe the latest word only, so
// a caller copies what it needs before nextWord.
class Reader
{
public:
    Reader(CCPFileIO& f, PresetTextSink& s)
        : file(f)
        , sink(s)
    {
    }

    // The next word; false at the end of the file. Over-long words are flagged.
    bool nextWord()
    {
        if (file.readWord(word, sizeof(word)) != CCPFileIO::ok)
            return false;
        // The limit is held to 255 even if the sink allows more, since a longer word could not be
        // told from one cut to fit the buffer.
        refused = std::strlen(word) > std::min(sink.maxWordLength(), maxTakenWord);
        return true;
    }

    // The order of the checks matters: cord keys come before value keys, and a lenient sink drops
    // any other word with its value before matrix lines are considered. A refused word is never
    // matched as a key.
    BodyResult handleBodyWord(const std::string& key, bool isRefused)
    {
        const bool lenient = sink.unknownWordsTakeAValue();
        if (!isRefused && sink.isCordKey(key))
        {
            char value[valueWordSize];
            if (file.readWord(value, sizeof(value)) != CCPFileIO::ok)
                return BodyResult::failed;
            sink.setCord(key, value);
            ++stored;
            return BodyResult::stored;
        }
        if (!isRefused && sink.isValueKey(key))
        {
            char value[valueWordSize];
            float number = 0.0f;
            if (file.readWord(value, sizeof(value)) != CCPFileIO::ok)
                return BodyResult::failed;
            if (!TextNumbers::parseFloatPrefix(value, number))
            {
                // A strict sink ends the reading at a value that is no number; a lenient one
                // stores 0 for it.
                if (!lenient)
                    return BodyResult::failed;
                number = 0.0f;
            }
            sink.setValue(key, number);
            ++stored;
            return BodyResult::stored;
        }
        if (lenient)
        {
            // The word's value is read and dropped.
            char value[valueWordSize];
            return file.readWord(value, sizeof(value)) == CCPFileIO::ok ? BodyResult::ignored
                                                                        : BodyResult::failed;
        }
        // Only the over-long word is passed over; what follows it is read as the next word.
        if (isRefused)
            return BodyResult::ignored;
        if (const auto line = PresetText::matrixLineOf(key); line > 0)
        {
            char value[valueWordSize];
            int32_t number = 0;
            if (file.readWord(value, sizeof(value)) != CCPFileIO::ok ||
                !TextNumbers::parseIntPrefix(value, number))
                return BodyResult::failed;
            sink.setMatrixLine(line, number);
            ++stored;
            return BodyResult::stored;
        }
        return BodyResult::ignored;
    }

    CCPFileIO& file;
    PresetTextSink& sink;
    // Room for one character more than the longest word any engine takes, to see that it
    // was longer.
    static constexpr size_t maxTakenWord = 255;
    char word[maxTakenWord + 2] = {};
    bool refused = false;
    int32_t stored = 0;
};
} // namespace

size_t PresetTextSink::maxWordLength() const
{
    return PresetText::maxWordLength;
}

bool PresetTextValues::isValueKey(const std::string& word) const
{
    return word == PresetText::synthModeKey || keys.findParameter(word.c_str()) >= 0;
}

void PresetTextValues::setValue(const std::string& key, float value)
{
    values.emplace_back(key, value);
}

void PresetTextValues::setMatrixLine(int32_t line, int32_t value)
{
    if (line >= 1 && line <= PresetText::matrixLineCount)
        matrixLines[static_cast<size_t>(line - 1)] = value;
}

std::optional<float> PresetTextValues::find(const std::string& key) const
{
    // The last value given for a key wins, whereas PresetNode keeps the first attribute.
    std::optional<float> result;
    for (const auto& [k, v] : values)
        if (k == key)
            result = v;
    return result;
}

int32_t PresetText::matrixLineOf(const std::string& word)
{
    static constexpr const char* prefix = "MATRIX_LINE_";
    const auto prefixLength = std::strlen(prefix);
    if (word.size() <= prefixLength || word.compare(0, prefixLength, prefix) != 0)
        return 0;
    const auto digits = word.substr(prefixLength);
    // Three digits or a leading zero are refused, so each line has one spelling: "MATRIX_LINE_07"
    // gives 0. The size check above ensures that digits[0] exists.
    if (digits.size() > 2 || digits[0] == '0')
        return 0;
    int32_t line = 0;
    for (const char c : digits)
    {
        if (c < '0' || c > '9')
            return 0;
        line = line * 10 + (c - '0');
    }
    return line >= 1 && line <= matrixLineCount ? line : 0;
}

int32_t PresetText::readAndClose(std::unique_ptr<CCPFileIO> file, PresetTextSink& sink,
                                 PresetNode* entry)
{
    const int32_t stored = read(*file, sink, entry);
    file->close();
    return stored;
}

int32_t PresetText::read(CCPFileIO& file, PresetTextSink& sink, PresetNode* entry)
{
    Reader reader(file, sink);
    if (!reader.nextWord())
        return reader.stored;

    // The head lasts until the first word that is neither a skipped line nor @ATTR; after that
    // Nom, # and @ATTR are handled as ordinary body words.
    bool inHead = true;
    for (;;)
    {
        const std::string word = reader.word;
        if (inHead)
        {
            if (!reader.refused && (word == "Nom" || word[0] == '#'))
            {
                skipRestOfLine(file);
                if (!reader.nextWord())
                    break;
                continue;
            }
            if (!reader.refused && word == "@ATTR")
            {
                if (!reader.nextWord())
                    break;
                const std::string item = reader.word;
                const bool itemRefused = reader.refused;
                const auto equals = item.find('=');
                if (entry != nullptr && itemRefused)
                {
                    // An attribute too long for the format is dropped; the head goes on.
                }
                else if (entry != nullptr && equals != std::string::npos)
                {
                    entry->addAttributeFromText(item.c_str());
                }
                else if (entry != nullptr && !sink.unknownWordsTakeAValue())
                {
                    // Not an attribute: the reading goes on only after a key and its value.
                    if (reader.handleBodyWord(item, itemRefused) != BodyResult::stored)
                        break;
                }
                else if (reader.handleBodyWord(item, itemRefused) == BodyResult::failed)
                {
                    // With no entry, or with a lenient sink, an unknown item does not end the
                    // head; only a value that fails does.
                    break;
                }
                if (!reader.nextWord())
                    break;
                continue;
            }
            inHead = false;
        }
        if (reader.handleBodyWord(word, reader.refused) == BodyResult::failed)
            break;
        if (!reader.nextWord())
            break;
    }
    return reader.stored;
}

int32_t PresetText::write(CCPFileIO& file, const Content& content)
{
    // A blank would split a word in two on reading, and a word over the limit would be refused.
    auto writable = [](const std::string& word)
    { return !word.empty() && word.size() <= maxWordLength && !hasBlank(word); };
    // The first = ends the key on reading, so a key containing one would come back cut: "a=b" with
    // value "c" reads as key "a", value "b=c".
    for (const auto& [key, value] : content.attributes)
        if (key.empty() || key.find('=') != std::string::npos || !writable(key + "=" + value))
            return CCPFileIO::errorCannotOpen;
    for (const auto& [key, value] : content.values)
        if (!writable(key) || !std::isfinite(value))
            return CCPFileIO::errorCannotOpen;
    for (const auto& [line, value] : content.matrixLines)
        if (line < 1 || line > matrixLineCount)
            return CCPFileIO::errorCannotOpen;

    std::string text = "Nom";
    if (!content.name.empty())
    {
        text += ' ';
        // The reader skips only to the end of the Nom line, so a line break in the name would turn
        // its rest into words.
        for (const char c : content.name)
            text += (c == '\n' || c == '\r') ? ' ' : c;
    }
    text += '\n';
    for (const auto& [key, value] : content.attributes)
        text += "@ATTR " + key + "=" + value + "\n";
    for (const auto& [key, value] : content.values)
    {
        char number[32];
        // to_chars gives the shortest text that still identifies the float, with a point in every
        // locale; 32 characters hold any finite float.
        const auto result = std::to_chars(number, number + sizeof(number), value);
        text += key + " " + std::string(number, result.ptr) + "\n";
    }
    for (const auto& [line, value] : content.matrixLines)
        text += "MATRIX_LINE_" + std::to_string(line) + " " + std::to_string(value) + "\n";
    return file.write(text.data(), 1, text.size());
}
