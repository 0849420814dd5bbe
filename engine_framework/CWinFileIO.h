#pragma once

// The file object of the engine framework over a C-runtime stream.
//
// Paths: names handed to the "inside the installation folder" operations are relative,
// with "\" or "/" as separators; they are joined to the installation folder into one full
// path. A name that is absolute or climbs out with ".." is refused, and so is a full path
// that does not fit the 260-character path buffer (Folders::fitsPathBuffer); nothing is
// ever cut.
//
// Writing: a stream opened for writing collects the content in memory, and close() hands
// it to SafeFileWriter (temporary file renamed over the target), so a crash or a full disk
// never leaves a half-written file in place of the old one. Modes with "+" work in place.
//
// The file-dialog library "VelWvrm.dll" is opened for each call by full path, first in
// the engine's own installation folder, then in the product's installation folder (HKLM
// "SOFTWARE\Velmora\Wavorium", value "installdir"), and closed again afterwards.

#include "engine_framework/CCPFileIO.h"

#include <array>
#include <cstdio>
#include <memory>
#include <string>

class SessionPaths;

class CWinFileIO final : public CCPFileIO
{
public:
    static constexpr size_t folderBufferSize = 260;
    static constexpr const char* productRegistryKey = "SOFTWARE\\Velmora\\Wavorium";
    static constexpr const char* libraryMissingTitle = "Alert !";
    static constexpr const char* libraryMissingText = "Impossible to find VelWvrm.dll";
    static constexpr const char* notInstalledTitle = "Alert";

    // paths must outlive the file object. Returns null when memory runs out.
    static std::unique_ptr<CWinFileIO> create(const SessionPaths* paths);

    explicit CWinFileIO(const SessionPaths* paths);
    // Closes a stream that is still open (a write is then committed).
    ~CWinFileIO() override;

    // The installation folder of the record's registry key, written into folder (a buffer
    // of folderBufferSize bytes): 0, -14 without a buffer, -28 (after the not-installed
    // notice) when the key, its value "installdir" or a usable absolute folder is missing.
    int32_t lookUpInstallFolder(char* folder);

    int32_t showOpenDialog(const char* extension, const char* filter,
                           std::string* chosenName) override;
    int32_t showSaveDialog(const char* extension, const char* filter) override;
    int32_t openInInstallFolder(const char* name, const char* mode) override;
    // The full path openInInstallFolder would open for name: 0, or its failure code.
    int32_t resolveInInstallFolder(const char* name, std::string& fullPath);
    int32_t open(const char* path, const char* mode) override;
    int32_t close() override;
    int32_t write(const void* data, size_t elementSize, size_t count) override;
    int32_t read(void* buffer, size_t elementSize, size_t count) override;
    int32_t isAtEnd() override;
    int32_t removeFile(const char* name) override;
    int32_t createFolder(const char* parent, const char* name) override;
    int32_t removeFolder(const char* name) override;
    int32_t renameFile(const char* parent, const char* oldName, const char* newName) override;
    int32_t reservedA(int32_t, int32_t) override { return 0; }
    int32_t reservedB(int32_t, int32_t) override { return 0; }
    int32_t readLine(int32_t maximumLength, char* buffer) override;
    int32_t readInt(int32_t* output) override;
    int32_t readFloat(float* output) override;
    int32_t readIntAlt(int32_t* output) override { return readInt(output); }
    int32_t readWord(char* output, size_t capacity) override;
    int32_t tell(int64_t* output) override;
    int32_t seek(int64_t offset) override;
    int32_t getState() override { return state; }
    int32_t flush() override;
    int32_t countFiles(const char* folder) override;
    int32_t countFolders(const char* folder) override;
    int32_t listFiles(const char* folder, char** names, int32_t capacity) override;
    int32_t listFolders(const char* folder, char** names, int32_t capacity) override;
    int32_t listAll(const char* folder, char** names, int32_t capacity) override;

private:
    int32_t openFullPath(const std::string& fullPath, const char* mode);
    int32_t resolve(const std::string& relativeName, std::string& fullPath);
    int32_t libraryFolderPath(const char* folder, std::string& fullPath);
    int32_t countThroughLibrary(const char* entry, const char* folder);
    int32_t listThroughLibrary(const char* entry, const char* folder, char** names,
                               int32_t capacity);
    int32_t dialog(bool forSaving, const char* extension, const char* filter,
                   std::string* chosenName);
    void forgetStream() noexcept;

    const SessionPaths* paths;
    std::array<char, folderBufferSize> folderBuffer{};
    std::FILE* stream = nullptr;
    int32_t state = stateClosed;

    // Write streams collect their bytes here until close() commits them to writeTarget.
    char* memoryData = nullptr;
    size_t memorySize = 0;
    std::string writeTarget;
};
