#pragma once

// The preset parameter text "Parametres": words separated by blanks, tabs and line ends.
//
//   head   any number of:  Nom <rest of line>    #comment <rest of line>
//                          @ATTR key=value
//   body   until the end:  <key> <value> pairs. A parameter key or "SYNTH_MODE" takes a
//          decimal number with a point ("0.75", on every locale), "MATRIX_LINE_1" to
//          "MATRIX_LINE_11" an integer; any other word is ignored and takes no value.
//
// The reader fills a PresetTextSink, so that it works on plain data: the engine's own sink
// writes its program record, PresetTextValues collects what was read. Reading ends at the
// end of the file or where a number is due and none is written; what was stored stays.
// Words over 63 characters are refused: they count as unknown words. An engine's sink may
// add patch-cord keys (a source name as value), let unknown words swallow a value, and take
// longer words (engine B's attributes hold 119 characters on each side of the "=").

#include "engine_framework/ParameterKeyTable.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class CCPFileIO;
class PresetNode;

class PresetTextSink
{
public:
    virtual ~PresetTextSink() = default;
    // True for "SYNTH_MODE" and the parameter keys: a float value follows.
    virtual bool isValueKey(const std::string& word) const = 0;
    virtual void setValue(const std::string& key, float value) = 0;
    // line is 1 to 11.
    virtual void setMatrixLine(int32_t line, int32_t value) = 0;

    // Engine rules; the defaults are engine E's.
    // A patch-cord key: its value is the next word, a source name, handed over as it is.
    virtual bool isCordKey(const std::string& /*word*/) const { return false; }
    virtual void setCord(const std::string& /*key*/, const std::string& /*sourceName*/) {}
    // true: a word that is no key takes the next token as its value and drops it, and a
    // value without a leading number reads as 0. false: such a word takes no value, and a
    // value without a number ends the reading.
    virtual bool unknownWordsTakeAValue() const { return false; }
    // The longest word the reader takes (longer ones count as unknown words); an attribute
    // word "key=value" must fit in it.
    virtual size_t maxWordLength() const;
};

// Collects what a preset text holds, for keys known through a key table.
class PresetTextValues final : public PresetTextSink
{
public:
    explicit PresetTextValues(const ParameterKeyTable& table)
        : keys(table)
    {
    }

    bool isValueKey(const std::string& word) const override;
    void setValue(const std::string& key, float value) override;
    void setMatrixLine(int32_t line, int32_t value) override;

    // The last value read for key, if any.
    std::optional<float> find(const std::string& key) const;

    // In the order read; a key given twice appears twice.
    std::vector<std::pair<std::string, float>> values;
    std::array<std::optional<int32_t>, 11> matrixLines{};

private:
    const ParameterKeyTable& keys;
};

class PresetText
{
public:
    static constexpr size_t maxWordLength = 63;
    static constexpr int32_t matrixLineCount = 11;
    static constexpr const char* synthModeKey = "SYNTH_MODE";

    // Reads an open parameter text into sink; attributes go to entry when one is given.
    // Returns the number of values and matrix lines stored.
    static int32_t read(CCPFileIO& file, PresetTextSink& sink, PresetNode* entry);
    // The same over a whole file, which is closed and released once read.
    static int32_t readAndClose(std::unique_ptr<CCPFileIO> file, PresetTextSink& sink,
                                PresetNode* entry);

    // 1 to 11 for "MATRIX_LINE_1" to "MATRIX_LINE_11", else 0.
    static int32_t matrixLineOf(const std::string& word);

    struct Content
    {
        std::string name;                                            // written on the "Nom" line
        std::vector<std::pair<std::string, std::string>> attributes; // "@ATTR key=value"
        std::vector<std::pair<std::string, float>> values;
        std::vector<std::pair<int32_t, int32_t>> matrixLines; // (line 1 to 11, value)
    };

    // Writes a parameter text that read() gives back: floats in the shortest form that reads
    // back to the same float, with a point whatever the locale. 0, -1 for content that
    // would not read back (blanks in words, words over 63 characters, non-finite values),
    // or the file's write failure.
    static int32_t write(CCPFileIO& file, const Content& content);
};
