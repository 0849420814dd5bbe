#pragma once

// The file access layer of the engine framework. Every file of an engine's preset store is
// reached through a file object tied to the engine's SessionPaths: relative names are
// resolved against the engine's installation folder, looked up anew for each operation that
// needs it. The process's current folder is never used or changed.
//
// Results are 32-bit signed codes: 0 (or a count) for success, negative for failure:
//   -1  the file cannot be opened (also: a path that would leave the installation folder
//       or exceed the 260-character path buffer)
//   -14 read without stream, missing output buffer
//   -20 close without stream
//   -21 write without stream; formatted read on a closed object or without output; tell or
//       seek failed; the file-dialog library or one of its entries missing or failing
//   -27 end of file or short read
//   -28 installation folder not found (the not-installed notice has been shown)
//   -29 short write
//
// A file object belongs to one thread at a time and holds no lock.

#include <cstddef>
#include <cstdint>
#include <string>

class CCPFileIO
{
public:
    static constexpr int32_t ok = 0;
    static constexpr int32_t errorCannotOpen = -1;
    static constexpr int32_t errorNoStream = -14;
    static constexpr int32_t errorCloseWithoutStream = -20;
    static constexpr int32_t errorFailed = -21;
    static constexpr int32_t errorEndOfFile = -27;
    static constexpr int32_t errorNotInstalled = -28;
    static constexpr int32_t errorShortWrite = -29;

    static constexpr int32_t stateOpen = 0;
    static constexpr int32_t stateClosed = 2;

    virtual ~CCPFileIO() {}

    // Dialogs of the file-dialog library. The chosen file's name is copied into chosenName
    // (when given) also when the file cannot be opened; on success the stream stays open.
    virtual int32_t showOpenDialog(const char* extension, const char* filter,
                                   std::string* chosenName) = 0;
    virtual int32_t showSaveDialog(const char* extension, const char* filter) = 0;

    // Stream operations. Modes are the C runtime's ("r", "rb", "rt", "w", "wb", ...).
    virtual int32_t openInInstallFolder(const char* name, const char* mode) = 0;
    virtual int32_t open(const char* path, const char* mode) = 0;
    virtual int32_t close() = 0;
    virtual int32_t write(const void* data, size_t elementSize, size_t count) = 0;
    virtual int32_t read(void* buffer, size_t elementSize, size_t count) = 0;
    virtual int32_t isAtEnd() = 0;

    // Inside the installation folder; they report success whatever the file system says.
    virtual int32_t removeFile(const char* name) = 0;
    virtual int32_t createFolder(const char* parent, const char* name) = 0;
    // Through the file-dialog library: the folder and everything in it.
    virtual int32_t removeFolder(const char* name) = 0;
    virtual int32_t renameFile(const char* parent, const char* oldName, const char* newName) = 0;

    virtual int32_t reservedA(int32_t, int32_t) = 0;
    virtual int32_t reservedB(int32_t, int32_t) = 0;

    // Formatted reads. readLine keeps at most maximumLength - 1 characters, the line end
    // included when it fits. Words are cut at the buffer's capacity (the rest of the word is
    // consumed); a word or number that ends at the end of the file is accepted, and the next
    // read reports -27.
    virtual int32_t readLine(int32_t maximumLength, char* buffer) = 0;
    virtual int32_t readInt(int32_t* output) = 0;
    virtual int32_t readFloat(float* output) = 0;
    virtual int32_t readIntAlt(int32_t* output) = 0;
    virtual int32_t readWord(char* output, size_t capacity) = 0;
    virtual int32_t tell(int64_t* output) = 0;
    virtual int32_t seek(int64_t offset) = 0;
    virtual int32_t getState() = 0;
    virtual int32_t flush() = 0;

    // Listings through the file-dialog library, of installation folder + folder. Each entry
    // of names points to a buffer of at least listNameSize bytes.
    static constexpr size_t listNameSize = 260;
    virtual int32_t countFiles(const char* folder) = 0;
    virtual int32_t countFolders(const char* folder) = 0;
    virtual int32_t listFiles(const char* folder, char** names, int32_t capacity) = 0;
    virtual int32_t listFolders(const char* folder, char** names, int32_t capacity) = 0;
    virtual int32_t listAll(const char* folder, char** names, int32_t capacity) = 0;
};
