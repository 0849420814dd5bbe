#pragma once

// What the loader asks of a shared library file before handing it to dlopen. The dynamic
// loader maps a library's segments straight from the file and trusts the headers' offsets:
// a file cut short (a copy that stopped half way, a full disk) is mapped past its end, and
// the first touch of the missing pages ends the process with SIGBUS, where LoadLibrary
// would simply have failed. So the headers are read first and checked against the file's
// size: the ELF identification, this process's class, byte order and machine, a shared
// object, the program and section header tables inside the file, and the file range of
// every loadable segment (and of the dynamic section) inside the file.
//
// The check reads at most the headers and the two tables; it does not map anything. Any
// thread.

#include <juce_core/juce_core.h>

namespace LibraryFileCheck
{
// Empty when the file may be loaded; else one line saying what is wrong with it, for the
// log ("cut short: segment 2 ends at byte 20480 of 4096", "not an ELF file", ...).
juce::String problemWith(const juce::File& file);

// The same over bytes already in memory, as the file's first bytes and its whole size;
// the bytes must cover at least the header tables for a file to pass. For tests.
juce::String problemWith(const void* bytes, size_t numBytes, juce::int64 fileSize);
} // namespace LibraryFileCheck
