/*
 * Reads an ELF file's header and program header table through a ReadAt callback and returns the
 * first mismatch as text, or an empty string when none is found. Both problemWith overloads supply
 * only the callback and a file size, so a file on disk and a buffer in memory go through the same
 * check(). The steps depend on their order: the identification fixes the header's layout, the
 * header locates the tables, and the program header table gives the segment ranges.
 */
#include "platform/LibraryFileCheck.h"

#include "platform/RegularFile.h"

#include <elf.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

namespace LibraryFileCheck
{
namespace
{
#if UINTPTR_MAX > 0xFFFFFFFFu
using Header = Elf64_Ehdr;
using ProgramHeader = Elf64_Phdr;
using SectionHeader = Elf64_Shdr;
constexpr unsigned char kClass = ELFCLASS64;
#else
using Header = Elf32_Ehdr;
using ProgramHeader = Elf32_Phdr;
using SectionHeader = Elf32_Shdr;
constexpr unsigned char kClass = ELFCLASS32;
#endif

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr unsigned char kByteOrder = ELFDATA2MSB;
#else
constexpr unsigned char kByteOrder = ELFDATA2LSB;
#endif

#if defined(__x86_64__)
constexpr uint16_t kMachine = EM_X86_64;
#elif defined(__i386__)
constexpr uint16_t kMachine = EM_386;
#elif defined(__aarch64__)
constexpr uint16_t kMachine = EM_AARCH64;
#elif defined(__arm__)
constexpr uint16_t kMachine = EM_ARM;
#else
constexpr uint16_t kMachine = EM_NONE; // not checked on other machines
#endif

// Program header tables of real libraries hold a dozen entries; this many is damage.
constexpr size_t kMaxProgramHeaders = 4096;

// Reads size bytes at offset into dest; false when they are not all there.
using ReadAt = std::function<bool(uint64_t offset, void* dest, size_t size)>;

// Whether [offset, offset + size) lies inside a file of fileSize bytes, without overflow.
bool inside(uint64_t offset, uint64_t size, uint64_t fileSize)
{
    // Subtracting after the first test cannot wrap, whereas offset + size could. With fileSize
    // 4096, offset 4000 and size 200 fail because only 96 bytes remain; offset 4096 with size 0
    // passes.
    return offset <= fileSize && size <= fileSize - offset;
}

juce::String bytesText(uint64_t value)
{
    return juce::String(static_cast<juce::int64>(value));
}

juce::String check(const ReadAt& read, juce::int64 signedFileSize)
{
    if (signedFileSize <= 0)
        return "empty file";
    const auto fileSize = static_cast<uint64_t>(signedFileSize);

    Header header{};
    if (fileSize < sizeof header || !read(0, &header, sizeof header))
    {
        // A short file is still told apart by its first four bytes: ten bytes of plain text give
        // "not an ELF file", the first ten bytes of a library give "cut short: 10 bytes".
        if (fileSize >= SELFMAG)
        {
            unsigned char magic[SELFMAG] = {};
            if (read(0, magic, SELFMAG) && std::memcmp(magic, ELFMAG, SELFMAG) != 0)
                return "not an ELF file";
        }
        return "cut short: " + bytesText(fileSize) + " bytes, shorter than an ELF header";
    }
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
        return "not an ELF file";
    // Class and byte order come before the wider fields, since e_type, e_machine and the offsets
    // read correctly only if the file shares this process's layout.
    if (header.e_ident[EI_CLASS] != kClass)
        return "an ELF file of another word size";
    if (header.e_ident[EI_DATA] != kByteOrder)
        return "an ELF file of another byte order";
    if (header.e_ident[EI_VERSION] != EV_CURRENT || header.e_version != EV_CURRENT)
        return "an ELF file of an unknown version";
    if (header.e_type != ET_DYN)
        return "not a shared library";
    if (kMachine != EM_NONE && header.e_machine != kMachine)
        return "a library for another machine (ELF machine " + juce::String(header.e_machine) + ")";

    if (header.e_phentsize != sizeof(ProgramHeader) || header.e_phnum == 0 ||
        header.e_phnum >= PN_XNUM || header.e_phnum > kMaxProgramHeaders)
        return "damaged program header table";
    // The cap above keeps the table, and the buffer allocated for it below, small. A 64-bit file
    // with 13 entries of 56 bytes needs 728 bytes at e_phoff.
    const uint64_t tableBytes = uint64_t{header.e_phnum} * sizeof(ProgramHeader);
    if (!inside(header.e_phoff, tableBytes, fileSize))
        return "cut short: the program header table ends past byte " + bytesText(fileSize);

    // Both fields are zero in a file without section headers, which is accepted. Linkers usually
    // put this table near the end, so it can expose a cut that leaves the segments whole.
    if (header.e_shoff != 0 || header.e_shnum != 0)
    {
        if (header.e_shentsize != sizeof(SectionHeader))
            return "damaged section header table";
        // With extended numbering the count lives in the first entry; that entry at least
        // must be there.
        const uint64_t sections = header.e_shnum != 0 ? header.e_shnum : 1;
        if (!inside(header.e_shoff, sections * sizeof(SectionHeader), fileSize))
            return "cut short: the section header table ends past byte " + bytesText(fileSize);
    }

    std::vector<ProgramHeader> segments(header.e_phnum);
    if (!read(header.e_phoff, segments.data(), tableBytes))
        return "cut short: the program header table could not be read";
    int loadable = 0;
    for (size_t i = 0; i < segments.size(); ++i)
    {
        const ProgramHeader& s = segments[i];
        if (s.p_type == PT_LOAD)
        {
            ++loadable;
            // Memory beyond p_filesz is zero-filled, as for uninitialised data, so p_memsz may be
            // the larger of the two but not the smaller.
            if (s.p_filesz > s.p_memsz)
                return "damaged segment " + juce::String(static_cast<int>(i));
        }
        // Every segment the loader reads from the file (the loadable ones, the dynamic
        // section, notes) must lie inside it.
        if (s.p_filesz != 0 && !inside(s.p_offset, s.p_filesz, fileSize))
            return "cut short: segment " + juce::String(static_cast<int>(i)) + " ends at byte " +
                   bytesText(s.p_offset + s.p_filesz) + " of " + bytesText(fileSize);
    }
    if (loadable == 0)
        return "no loadable segment";
    return {};
}
} // namespace

juce::String problemWith(const juce::File& file)
{
    // A FIFO would block the open below and the loader's for good.
    if (const auto r = RegularFile::check(file);
        r.failed() && r.getErrorMessage() != RegularFile::missingReason)
        return r.getErrorMessage();
    juce::FileInputStream in(file);
    if (!in.openedOk())
        return "cannot be opened: " + in.getStatus().getErrorMessage();
    const ReadAt read = [&in](uint64_t offset, void* dest, size_t size)
    {
        // setPosition takes a signed value, so an offset above its maximum would turn negative.
        if (offset > static_cast<uint64_t>(std::numeric_limits<juce::int64>::max()) ||
            !in.setPosition(static_cast<juce::int64>(offset)))
            return false;
        return in.read(dest, static_cast<int>(size)) == static_cast<int>(size);
    };
    return check(read, in.getTotalLength());
}

juce::String problemWith(const void* bytes, size_t numBytes, juce::int64 fileSize)
{
    // Reads are bounded by numBytes while check() compares ranges with fileSize, so a segment may
    // lie beyond the bytes supplied and still pass.
    const ReadAt read = [bytes, numBytes](uint64_t offset, void* dest, size_t size)
    {
        if (!inside(offset, size, numBytes))
            return false;
        std::memcpy(dest, static_cast<const char*>(bytes) + offset, size);
        return true;
    };
    return check(read, fileSize);
}
} // namespace LibraryFileCheck
