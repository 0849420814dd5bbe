#pragma once

// The C interface of the file-dialog library "VelWvrm.dll". The library is opened by full
// path for each call and closed again, so nothing it returns may be kept past that call:
// callers copy the chosen folder and name before closing the library.
//
// Entries (all extern "C"):
//   ShowOpenDialogEx (extension, filter) -> choice, or null when the user cancelled
//   ShowSaveDialogEx (extension, filter) -> the same, for a file to be written
//   GetNbFiles (folder) / GetNbDir (folder)         -> count, or -1 on failure
//   GetFileList / GetDirList / GetAllList
//       (folder, names, capacity)                   -> names written, or -1 on failure
//   RemoveDir (folder, 1)                           -> 0, or -1 on failure
//
// Folders are absolute paths. A names array holds `capacity` pointers, each to a buffer of
// at least velwvrmNameSize bytes; entries are listed in byte order of their names.
//
// Dialog answers: when the environment variable VELWVRM_DIALOG_ANSWER is set, its value is
// the chosen file's full path (empty = cancelled) and no window opens; tests use it.
// Otherwise the library asks the program it is loaded into, through the exported function
// velmora_platform_file_dialog (the GUI layer of a program provides it, with
// juce::FileChooser); without one the dialog counts as cancelled.

#include <cstddef>
#include <cstdint>

extern "C"
{
    struct VelWvrmChoice
    {
        const char* folder;   // the chosen folder, absolute, without a final separator
        const char* fileName; // the chosen file's name inside that folder
    };

    typedef const VelWvrmChoice* (*VelWvrmShowDialogFn)(const char* extension, const char* filter);
    typedef int32_t (*VelWvrmCountFn)(const char* folder);
    typedef int32_t (*VelWvrmListFn)(const char* folder, char** names, int32_t capacity);
    typedef int32_t (*VelWvrmRemoveDirFn)(const char* folder, int32_t flags);

    // The library's entries.
    const VelWvrmChoice* ShowOpenDialogEx(const char* extension, const char* filter);
    const VelWvrmChoice* ShowSaveDialogEx(const char* extension, const char* filter);
    int32_t GetNbFiles(const char* folder);
    int32_t GetNbDir(const char* folder);
    int32_t GetFileList(const char* folder, char** names, int32_t capacity);
    int32_t GetDirList(const char* folder, char** names, int32_t capacity);
    int32_t GetAllList(const char* folder, char** names, int32_t capacity);
    int32_t RemoveDir(const char* folder, int32_t flags);

    // Provided by a program's GUI layer. Fills folder and name (NUL-terminated, within the
    // given sizes) and returns 1 when the user chose a file, 0 when cancelled.
    typedef int32_t (*VelWvrmHostDialogFn)(int32_t forSaving, const char* extension,
                                           const char* filter, char* folder, size_t folderSize,
                                           char* name, size_t nameSize);
}

static constexpr size_t velwvrmNameSize = 260;
static constexpr const char* velwvrmLibraryFile = "VelWvrm.dll";
static constexpr const char* velwvrmAnswerVariable = "VELWVRM_DIALOG_ANSWER";
static constexpr const char* velwvrmHostDialogSymbol = "velmora_platform_file_dialog";
