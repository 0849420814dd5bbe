// The header check a library file passes before the loader maps it: a real library passes,
// and every kind of damage that would make the loader map past the end of the file (or
// load something that is not a library for this machine) is named instead.

#include "platform/LibraryFileCheck.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <elf.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace
{
using Header = Elf64_Ehdr;
using Segment = Elf64_Phdr;
using Section = Elf64_Shdr;

// A small image as a linker lays one out: header, two program headers (a loadable
// segment over the first 0x200 bytes and the dynamic section inside it), padding, and
// a section header table of three entries at the end.
std::vector<unsigned char> smallLibraryImage()
{
    constexpr size_t kSegments = 2;
    constexpr size_t kBody = 0x200;
    constexpr size_t kSections = 3;
    // The image is 0x200 + 3 * 64 = 704 bytes long, and the section table ends exactly at its last
    // byte, so dropping one byte is enough to cut it.
    std::vector<unsigned char> image(kBody + kSections * sizeof(Section), 0);

    Header h{};
    std::memcpy(h.e_ident, ELFMAG, SELFMAG);
    h.e_ident[EI_CLASS] = ELFCLASS64;
    h.e_ident[EI_DATA] = ELFDATA2LSB;
    h.e_ident[EI_VERSION] = EV_CURRENT;
    h.e_type = ET_DYN;
    h.e_machine = EM_X86_64;
    h.e_version = EV_CURRENT;
    // The program headers follow the ELF header directly: two of 56 bytes from offset 64 end at
    // 176, well before the dynamic section at 0x180.
    h.e_phoff = sizeof(Header);
    h.e_shoff = kBody;
    h.e_ehsize = sizeof(Header);
    h.e_phentsize = sizeof(Segment);
    h.e_phnum = kSegments;
    h.e_shentsize = sizeof(Section);
    h.e_shnum = kSections;
    std::memcpy(image.data(), &h, sizeof h);

    Segment load{};
    load.p_type = PT_LOAD;
    load.p_offset = 0;
    load.p_filesz = kBody;
    // More memory than file is legal, as for zero-filled data; only the reverse counts as damage.
    load.p_memsz = kBody + 0x100;
    Segment dynamic{};
    dynamic.p_type = PT_DYNAMIC;
    dynamic.p_offset = 0x180;
    dynamic.p_filesz = 0x80;
    dynamic.p_memsz = 0x80;
    std::memcpy(image.data() + sizeof(Header), &load, sizeof load);
    std::memcpy(image.data() + sizeof(Header) + sizeof(Segment), &dynamic, sizeof dynamic);
    return image;
}

// A view into the image, not a copy: writes change the bytes under test. The image must still hold
// a whole header, and resizing it can leave the reference dangling.
Header& headerOf(std::vector<unsigned char>& image)
{
    return *reinterpret_cast<Header*>(image.data());
}

Segment& segmentOf(std::vector<unsigned char>& image, size_t i)
{
    return *reinterpret_cast<Segment*>(image.data() + sizeof(Header) + i * sizeof(Segment));
}

// The image's length goes in twice because the bytes at hand are the whole library, with nothing
// left unread.
juce::String problemOf(const std::vector<unsigned char>& image)
{
    return LibraryFileCheck::problemWith(image.data(), image.size(),
                                         static_cast<juce::int64>(image.size()));
}

// Asks the dynamic linker which loaded object holds fopen, which gives the path of a library known
// to load on this machine. An empty File comes back when that fails, and the caller's existsAsFile
// check then stops the test.
juce::File thisProcessLibc()
{
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&std::fopen), &info) == 0 || info.dli_fname == nullptr)
        return {};
    return juce::File(info.dli_fname);
}
} // namespace

TEST(LibraryFileCheck, ASmallWellFormedImagePasses)
{
    EXPECT_EQ(problemOf(smallLibraryImage()), "");
}

TEST(LibraryFileCheck, EachDamageIsNamed)
{
    struct Case
    {
        const char* what;
        std::function<void(std::vector<unsigned char>&)> damage;
        const char* expected; // the start of the problem text
    };
    // The offsets near the top of the 64-bit range catch a check that adds before it compares. A
    // table at 2^64 - 9 with 112 bytes of headers wraps round to 103, and a segment at 2^64 - 5
    // with 0x200 bytes wraps to 507; both look as if they end inside the 704 bytes. The 10 bytes
    // of text must be called no ELF file although they are also too short, while 40 bytes of a
    // real header are cut short, so the magic is judged before the length.
    const Case cases[] = {
        {"empty", [](auto& i) { i.clear(); }, "empty file"},
        {"shorter than the header", [](auto& i) { i.resize(40); }, "cut short"},
        {"text", [](auto& i) { i.assign(100, 'a'); }, "not an ELF file"},
        {"short text", [](auto& i) { i.assign(10, 'a'); }, "not an ELF file"},
        {"32-bit", [](auto& i) { headerOf(i).e_ident[EI_CLASS] = ELFCLASS32; }, "an ELF file of"},
        {"big-endian", [](auto& i) { headerOf(i).e_ident[EI_DATA] = ELFDATA2MSB; },
         "an ELF file of"},
        {"a program", [](auto& i) { headerOf(i).e_type = ET_EXEC; }, "not a shared library"},
        {"another machine", [](auto& i) { headerOf(i).e_machine = EM_AARCH64; },
         "a library for another machine"},
        {"no program headers", [](auto& i) { headerOf(i).e_phnum = 0; },
         "damaged program header table"},
        {"odd program header size", [](auto& i) { headerOf(i).e_phentsize = 40; },
         "damaged program header table"},
        {"program headers past the end", [](auto& i) { headerOf(i).e_phoff = i.size() - 8; },
         "cut short"},
        {"program header offset overflowing", [](auto& i) { headerOf(i).e_phoff = ~0ull - 8; },
         "cut short"},
        {"section headers past the end", [](auto& i) { i.resize(i.size() - 1); }, "cut short"},
        {"odd section header size", [](auto& i) { headerOf(i).e_shentsize = 10; },
         "damaged section header table"},
        {"loadable segment past the end",
         [](auto& i)
         {
             // Both sizes are raised together; with p_filesz alone above p_memsz the segment would
             // also be damaged in the way the "more file than memory" case tests.
             segmentOf(i, 0).p_filesz = 0x10000;
             segmentOf(i, 0).p_memsz = 0x10000;
         },
         "cut short: segment 0"},
        {"segment offset overflowing", [](auto& i) { segmentOf(i, 0).p_offset = ~0ull - 4; },
         "cut short: segment 0"},
        {"dynamic section past the end", [](auto& i) { segmentOf(i, 1).p_offset = 0x1000; },
         "cut short: segment 1"},
        {"more file than memory", [](auto& i) { segmentOf(i, 0).p_memsz = 0x10; },
         "damaged segment 0"},
        {"nothing to load", [](auto& i) { segmentOf(i, 0).p_type = PT_NOTE; },
         "no loadable segment"},
    };
    for (const auto& c : cases)
    {
        // A fresh image for each case, so that damage does not add up. Only the start of the text
        // is compared, which leaves the check free to add details after it.
        auto image = smallLibraryImage();
        c.damage(image);
        EXPECT_TRUE(problemOf(image).startsWith(c.expected)) << c.what << ": " << problemOf(image);
    }
}

TEST(LibraryFileCheck, ARealLibraryPassesAndItsCutCopiesDoNot)
{
    const auto libc = thisProcessLibc();
    ASSERT_TRUE(libc.existsAsFile()) << libc.getFullPathName();
    EXPECT_EQ(LibraryFileCheck::problemWith(libc), "") << libc.getFullPathName();

    juce::MemoryBlock whole;
    ASSERT_TRUE(libc.loadFileAsData(whole));
    const juce::TemporaryFile cut;
    // The cuts go from nothing at all, through a piece that still starts with an intact header, to
    // a copy that lacks only its last byte.
    for (const size_t size : {size_t{0}, size_t{4096}, whole.getSize() / 2, whole.getSize() - 1})
    {
        // replaceWithData deletes the file for no bytes; the empty copy must exist.
        ASSERT_TRUE(cut.getFile().deleteFile() && cut.getFile().create());
        if (size > 0)
        {
            ASSERT_TRUE(cut.getFile().replaceWithData(whole.getData(), size));
        }
        EXPECT_TRUE(LibraryFileCheck::problemWith(cut.getFile()).isNotEmpty()) << size;
    }
    EXPECT_TRUE(LibraryFileCheck::problemWith(juce::File("/nonexistent/lib.so"))
                    .startsWith("cannot be opened"));
}
