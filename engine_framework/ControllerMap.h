#pragma once

// The controller map of an engine: per MIDI controller the parameters it drives, plus the
// extra entries (any other key of the map file, and display settings) kept by name.
//
// File "save\controlMidi" in the installation folder, lines "%s %d\n": first one line per
// saved parameter (in index order, as the engine's layout names them) with its key and
// controller (-1 for none), then one line per extra entry in byte order of the keys. Reading takes
// pairs of a word and an integer separated by white space. Words over 31 characters are refused:
// the pair is skipped. How cords, unknown words and missing numbers are read is the engine's
// (Layout).
//
// Plain data: the engine changes the tables on the message thread and reads them on the
// audio thread as it sees fit.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CCPFileIO;
class ParameterKeyTable;
class SessionPaths;

class ControllerMap
{
public:
    static constexpr int32_t controllerCount = 128;
    static constexpr int32_t slotsPerController = 16;
    static constexpr size_t maxWordLength = 31;
    static constexpr int32_t none = -1;

    // What of an engine's parameter set the map covers.
    struct Layout
    {
        int32_t parameterCount;     // parameters 0 .. parameterCount - 1 may follow a controller
        int32_t synthModeParameter; // the parameter the word "SYNTH_MODE" names, or none
        bool (*isSaved)(int32_t p); // p has a line of its own in the map file
        // p is a patch cord: its word in the map file is a source name, which the reader
        // drops; a cord never follows a controller. Null: no parameter is a cord.
        bool (*isCord)(int32_t p) = nullptr;
        // Words that name no parameter are kept as extra entries (and written back), or
        // dropped with their number.
        bool keepsExtraEntries = true;
        // A key followed by something that is no integer: the reading ends there, or the key
        // is dropped and that word is read as the next key.
        bool nonNumberStartsNextLine = false;
    };

    explicit ControllerMap(const Layout& engineLayout);

    int32_t getParameterCount() const noexcept { return layout.parameterCount; }
    bool isSavedParameter(int32_t p) const noexcept
    {
        return p >= 0 && p < layout.parameterCount && layout.isSaved != nullptr &&
               layout.isSaved(p);
    }

    // Every parameter without controller, every slot free; the extra entries stay.
    void clearAssignments() noexcept;

    // Parameter p follows controller c, in c's first free slot (not added when all 16 are
    // taken). An earlier controller of p keeps p in its slots. False when out of range.
    bool assign(int32_t p, int32_t c) noexcept;

    // Reads the pairs of an open map file into the tables: 0. A pair whose number cannot be
    // read ends the reading; the pairs before it are kept.
    int32_t read(CCPFileIO& file, const ParameterKeyTable& keys);
    // Writes the map: 0, or the file's failure.
    int32_t write(CCPFileIO& file, const ParameterKeyTable& keys) const;

    // The map file of a store: 0 when read or written, 1 when it could not be opened (or
    // written). A missing map leaves the assignments cleared and the changed flag as it was.
    int32_t readFromStore(const SessionPaths* paths, const ParameterKeyTable& keys);
    int32_t writeToStore(const SessionPaths* paths, const ParameterKeyTable& keys) const;

    // Sized by the layout at construction.
    std::vector<int32_t> controllerOfParameter;
    std::array<std::array<int32_t, slotsPerController>, controllerCount> parametersOfController;
    std::map<std::string, int32_t> extraEntries;
    // Set by reading an extra entry; the engine sets it for its own changes too.
    bool changed = false;

private:
    Layout layout;
};
