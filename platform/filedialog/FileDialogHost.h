#pragma once

// The program side of the file-dialog library's dialogs: a juce::FileChooser on the
// message thread. Programs that link this layer call installFileDialogHost() once at
// start-up so that the linker keeps the exported function the library looks up.

#include <cstddef>
#include <cstdint>

void installFileDialogHost();

extern "C" int32_t velmora_platform_file_dialog(int32_t forSaving, const char* extension,
                                                const char* filter, char* folder, size_t folderSize,
                                                char* name, size_t nameSize);
