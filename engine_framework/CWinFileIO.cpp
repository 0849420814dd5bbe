/*
 * Reads, writes and manages files below an installation folder named in the registry, and loads a
 * library for dialogs, listings and folder removal. Relative names pass through resolve(), which
 * looks the folder up anew, while open() and the dialogs bring full paths; both ways end in
 * openFullPath(). It opens a stream either on the file itself or on memory, and sets writeTarget
 * for the second kind, which tells close() that there is content to commit. Reads, seeks and
 * writes share that one stream, so an open has to come first.
 */
#include "engine_framework/CWinFileIO.h"

#include "engine_framework/SessionPaths.h"
#include "engine_framework/StorePath.h"
#include "engine_framework/TextNumbers.h"
#include "platform/Alert.h"
#include "platform/Folders.h"
#include "platform/Registry.h"
#include "platform/RegularFile.h"
#include "platform/SafeFileWriter.h"
#include "platform/filedialog/VelWvrmApi.h"

#include <juce_core/juce_core.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// The C locale's white space, as "%d" and "%s" skip it.
bool isSpace(int c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Number words are runs of the printable bytes from '!' to 'z'.
bool isNumberWordChar(int c) noexcept
{
    // EOF is negative and falls outside the range, as do blanks, control characters and the four
    // printable characters from '{' to '~', which therefore separate number words.
    return c >= 0x21 && c <= 0x7A;
}

bool isDigit(int c) noexcept
{
    return c >= '0' && c <= '9';
}

// An installation folder read without any notice: absolute, fitting the path buffer.
std::optional<std::string> quietInstallFolder(const std::string& registryKey)
{
    if (registryKey.empty())
        return std::nullopt;
    auto value = Registry::readString(RegistryHive::LocalMachine, registryKey, "installdir");
    // A length of 260 or more is refused because lookUpInstallFolder() copies the text with its
    // terminator into a buffer of that size; 259 characters is the longest that fits.
    if (!value || value->empty() || value->size() >= CWinFileIO::folderBufferSize)
        return std::nullopt;
    if (!StorePath::isFullPath(*value))
        return std::nullopt;
    return value;
}

// "rb", "rt", "wb"... as glibc understands them; nothing for a mode that is no mode.
std::optional<std::string> cleanMode(const char* mode)
{
    if (mode == nullptr || (mode[0] != 'r' && mode[0] != 'w' && mode[0] != 'a'))
        return std::nullopt;
    std::string result(1, mode[0]);
    // The letters b, + and x are kept in their order and t is dropped, so "rt" becomes "r" and
    // "w+b" stays as it is. Any other letter refuses the whole mode.
    for (const char* p = mode + 1; *p != 0; ++p)
    {
        if (*p == 'b' || *p == '+' || *p == 'x')
            result += *p;
        else if (*p != 't')
            return std::nullopt;
    }
    return result;
}

// The file-dialog library, open for the duration of one call.
class LibraryHandle
{
public:
    // Tries the engine's own folder before the product's and stops at the first library that
    // loads. A folder without a usable installdir value is left out of the list, and a candidate
    // that is too long, is no regular file or does not load only moves the search on.
    explicit LibraryHandle(const SessionPaths* paths)
    {
        std::vector<std::string> folders;
        if (paths != nullptr)
            if (auto own = quietInstallFolder(paths->getRegistryKey()))
                folders.push_back(*own);
        if (auto product = quietInstallFolder(CWinFileIO::productRegistryKey))
            folders.push_back(*product);
        for (const auto& folder : folders)
        {
            const auto candidate = StorePath::join(folder, velwvrmLibraryFile);
            if (!Folders::fitsPathBuffer(juce::String(candidate)))
                continue;
            std::error_code ec;
            if (fs::is_regular_file(candidate, ec) && library.open(juce::String(candidate)))
            {
                opened = true;
                return;
            }
        }
        // Reached only when no folder gave a library. The notice is shown here, so callers just
        // test isOpen() and return their error code.
        Alert::show(CWinFileIO::libraryMissingTitle, CWinFileIO::libraryMissingText);
    }

    bool isOpen() const noexcept { return opened; }
    void* entry(const char* name) { return opened ? library.getFunction(name) : nullptr; }

private:
    // Unloads the library when the handle is destroyed. Function pointers from entry(), and texts
    // the library owns, must not be used after that.
    juce::DynamicLibrary library;
    bool opened = false;
};
} // namespace

std::unique_ptr<CWinFileIO> CWinFileIO::create(const SessionPaths* paths)
{
    // The nothrow form turns a failed allocation of the object into a null pointer, so callers
    // have to test the result.
    return std::unique_ptr<CWinFileIO>(new (std::nothrow) CWinFileIO(paths));
}

CWinFileIO::CWinFileIO(const SessionPaths* p)
    : paths(p)
{
}

// Closing here commits a pending write, but its result code is lost. A caller that has to know
// whether the file was written must call close() itself.
CWinFileIO::~CWinFileIO()
{
    if (stream != nullptr)
        close();
}

int32_t CWinFileIO::lookUpInstallFolder(char* folder)
{
    if (folder == nullptr)
        return errorNoStream;
    const auto key = paths != nullptr ? paths->getRegistryKey() : std::string();
    const auto found = quietInstallFolder(key);
    if (!found)
    {
        // The missing folder is announced here, in the one place that resolve() and
        // libraryFolderPath() share, so callers pass errorNotInstalled on without a second notice.
        Alert::show(notInstalledTitle, paths != nullptr ? paths->getNotInstalledMessage() : "");
        return errorNotInstalled;
    }
    std::memcpy(folder, found->c_str(), found->size() + 1);
    return ok;
}

// The folder lookup comes first, so a missing installation is reported even when the name is bad
// as well. folderBuffer is overwritten by each lookup, which is why the joined path goes into the
// caller's string. fullPath can already be set when the length check fails; use it only on ok.
int32_t CWinFileIO::resolve(const std::string& relativeName, std::string& fullPath)
{
    const auto code = lookUpInstallFolder(folderBuffer.data());
    if (code != ok)
        return code;
    const auto clean = StorePath::cleanRelative(relativeName);
    if (!clean)
        return errorCannotOpen;
    fullPath = StorePath::join(folderBuffer.data(), *clean);
    if (!Folders::fitsPathBuffer(juce::String(fullPath)))
        return errorCannotOpen;
    return ok;
}

// Does not close the stream: the caller must have done so, because a memory stream still uses
// memoryData until fclose(). The buffer made by open_memstream() belongs to this object and is
// released with free(); for a direct stream the pointer is null and free() does nothing.
void CWinFileIO::forgetStream() noexcept
{
    stream = nullptr;
    state = stateClosed;
    std::free(memoryData);
    memoryData = nullptr;
    memorySize = 0;
    writeTarget.clear();
}

int32_t CWinFileIO::openFullPath(const std::string& fullPath, const char* mode)
{
    // Mode and path are checked before the current stream is touched, so a call refused here
    // leaves it open. A failure further down leaves the object closed, since the old stream has
    // been given up by then.
    const auto m = cleanMode(mode);
    if (!m || fullPath.empty() || !Folders::fitsPathBuffer(juce::String(fullPath)))
        return errorCannotOpen;

    // A second open replaces the stream; the old one is closed rather than leaked.
    if (stream != nullptr)
        close();

    // Plain writing and appending go to memory: "wb" and "a" do, while "rb", "r+" and "w+" work on
    // the file directly. A "+" mode may read back and change what is there, which the collecting
    // stream is not set up for.
    const bool inMemory =
        (m->front() == 'w' || m->front() == 'a') && m->find('+') == std::string::npos;
    if (!inMemory)
    {
        // Reading and updating work on a regular file only: a FIFO would block the open
        // for good and a device such as /dev/zero never ends. A mode that creates ("w+",
        // "a+") takes a missing file, but nothing else in its place.
        juce::String why;
        if (m->front() == 'r')
            stream = RegularFile::openStream(fullPath, m->c_str(), &why);
        else if (const auto r = RegularFile::check(fullPath);
                 r.wasOk() || r.getErrorMessage() == RegularFile::missingReason)
            stream = std::fopen(fullPath.c_str(), m->c_str());
        else
            why = r.getErrorMessage();
        if (stream == nullptr)
        {
            // A file that is simply missing is an ordinary result and prints nothing; other
            // refusals name their reason.
            if (why.isNotEmpty() && why != RegularFile::missingReason)
                std::printf("Not reading %s: it %s\n", fullPath.c_str(), why.toRawUTF8());
            return errorCannotOpen;
        }
        state = stateOpen;
        return ok;
    }

    // The target's folder must exist, as it must for a direct open.
    std::error_code ec;
    const auto parent = fs::path(fullPath).parent_path();
    if (!parent.empty() && !fs::is_directory(parent, ec))
        return errorCannotOpen;
    // The target itself is not opened until close(), so conflicts that a direct open would meet
    // have to be looked for now. Otherwise a folder of that name, or an existing file under an "x"
    // mode, would not fail the open.
    if (fs::is_directory(fullPath, ec))
        return errorCannotOpen;
    if (m->find('x') != std::string::npos && fs::exists(fullPath, ec))
        return errorCannotOpen;

    // Appending starts from the old content, which only a regular file has.
    if (m->front() == 'a')
        if (const auto r = RegularFile::check(fullPath);
            r.failed() && r.getErrorMessage() != RegularFile::missingReason)
        {
            std::printf("Not reading %s: it %s\n", fullPath.c_str(),
                        r.getErrorMessage().toRawUTF8());
            return errorCannotOpen;
        }

    // The stream keeps the addresses of both members and updates them on fflush() and fclose(), so
    // they must stay in place for as long as it is open and are not current between flushes.
    stream = open_memstream(&memoryData, &memorySize);
    if (stream == nullptr)
        return errorCannotOpen;
    // close() replaces the whole file, so the old content has to be in the memory stream ahead of
    // anything appended. An old file of 10000 bytes is copied as 4096, 4096 and 1808; after 100
    // more bytes are written, close() commits 10100. A missing file just starts empty.
    if (m->front() == 'a')
    {
        if (std::FILE* existing = RegularFile::openStream(fullPath, "rb"))
        {
            char chunk[4096];
            size_t n = 0;
            while ((n = std::fread(chunk, 1, sizeof(chunk), existing)) > 0)
                std::fwrite(chunk, 1, n, stream);
            std::fclose(existing);
        }
    }
    // Set only once the stream is ready. A non-empty writeTarget is what makes close() commit the
    // memory instead of merely closing a file.
    writeTarget = fullPath;
    state = stateOpen;
    return ok;
}

int32_t CWinFileIO::openInInstallFolder(const char* name, const char* mode)
{
    std::string full;
    const auto code = resolve(name != nullptr ? name : "", full);
    if (code != ok)
        return code;
    return openFullPath(full, mode);
}

int32_t CWinFileIO::resolveInInstallFolder(const char* name, std::string& fullPath)
{
    return resolve(name != nullptr ? name : "", fullPath);
}

int32_t CWinFileIO::open(const char* path, const char* mode)
{
    // Full paths only: a relative path would depend on the process's current folder.
    if (path == nullptr || !StorePath::isFullPath(path))
        return errorCannotOpen;
    return openFullPath(path, mode);
}

int32_t CWinFileIO::close()
{
    if (stream == nullptr)
        return errorCloseWithoutStream;
    int32_t result = ok;
    if (!writeTarget.empty())
    {
        // fclose() completes memoryData and memorySize, so it has to come before the commit, and
        // forgetStream(), which frees the buffer, after it. The object ends up closed even when
        // the commit fails, and the collected bytes are then gone.
        std::fflush(stream);
        std::fclose(stream);
        if (!SafeFileWriter::writeBytes(juce::File(juce::String(writeTarget)), memoryData,
                                        memorySize))
            result = errorShortWrite;
    }
    else
    {
        std::fclose(stream);
    }
    forgetStream();
    return result;
}

int32_t CWinFileIO::write(const void* data, size_t elementSize, size_t count)
{
    if (stream == nullptr || (data == nullptr && elementSize * count > 0))
        return errorFailed;
    if (elementSize == 0 || count == 0)
        return ok;
    // Success is 0, not a count. For a memory stream this only says that the bytes were collected;
    // trouble with the target file shows up in close().
    return std::fwrite(data, elementSize, count, stream) == count ? ok : errorShortWrite;
}

int32_t CWinFileIO::read(void* buffer, size_t elementSize, size_t count)
{
    if (stream == nullptr || buffer == nullptr)
        return errorNoStream;
    if (elementSize == 0 || count == 0)
        return 0;
    const auto got = std::fread(buffer, elementSize, count, stream);
    // A short read gives the error code in place of a count, although the bytes that did arrive
    // are already in the buffer and the position has moved.
    if (got != count)
        return errorEndOfFile;
    return static_cast<int32_t>(count);
}

int32_t CWinFileIO::isAtEnd()
{
    // feof() turns true only after a read has run into the end, so having read exactly the last
    // byte still gives 0. Without a stream the answer is 1, which lets a reading loop stop.
    return stream == nullptr ? 1 : std::feof(stream);
}

int32_t CWinFileIO::removeFile(const char* name)
{
    std::string full;
    const auto code = resolve(name != nullptr ? name : "", full);
    if (code != ok)
        return code;
    std::error_code ec;
    // fs::remove() would also delete an empty folder, so folders are excluded first.
    if (!fs::is_directory(full, ec))
        fs::remove(full, ec);
    return ok;
}

int32_t CWinFileIO::createFolder(const char* parent, const char* name)
{
    const auto sep = paths != nullptr ? paths->getPathSeparator() : std::string("\\");
    std::string full;
    // Parent and name are joined before the check, so the rules for relative names apply to the
    // combined path. Only the last folder is created; its parent has to exist already.
    const auto code = resolve(
        std::string(parent != nullptr ? parent : "") + sep + (name != nullptr ? name : ""), full);
    if (code != ok)
        return code;
    std::error_code ec;
    fs::create_directory(full, ec);
    return ok;
}

int32_t CWinFileIO::renameFile(const char* parent, const char* oldName, const char* newName)
{
    const auto sep = paths != nullptr ? paths->getPathSeparator() : std::string("\\");
    const std::string folder = parent != nullptr ? parent : "";
    std::string from, to;
    auto code = resolve(folder + sep + (oldName != nullptr ? oldName : ""), from);
    if (code != ok)
        return code;
    code = resolve(folder + sep + (newName != nullptr ? newName : ""), to);
    if (code != ok)
        return code;
    std::error_code ec;
    // Both names have been resolved before anything changes, so a refused new name leaves the old
    // file alone. An existing file under the new name is replaced.
    fs::rename(from, to, ec);
    return ok;
}

int32_t CWinFileIO::removeFolder(const char* name)
{
    LibraryHandle library(paths);
    if (!library.isOpen())
        return errorFailed;
    // A name is required: the installation folder itself is never removed.
    std::string full;
    const auto code = resolve(name != nullptr ? name : "", full);
    // A missing installation keeps its own code, while a refused name becomes errorFailed.
    if (code == errorNotInstalled || code == errorNoStream)
        return code;
    if (code != ok)
        return errorFailed;
    auto* removeDir = reinterpret_cast<VelWvrmRemoveDirFn>(library.entry("RemoveDir"));
    if (removeDir == nullptr)
        return errorFailed;
    const auto result = removeDir(full.c_str(), 1);
    // The library's -1 would read as errorCannotOpen to callers, so it is translated; other
    // results pass through unchanged.
    return result == -1 ? errorFailed : result;
}

int32_t CWinFileIO::libraryFolderPath(const char* folder, std::string& fullPath)
{
    // The installation folder itself when no folder is named.
    if (folder == nullptr || *folder == 0)
    {
        const auto code = lookUpInstallFolder(folderBuffer.data());
        if (code != ok)
            return code;
        fullPath = folderBuffer.data();
        return ok;
    }
    const auto code = resolve(folder, fullPath);
    // Listing and counting report a refused folder name as errorFailed, as removeFolder() does.
    return code == errorCannotOpen ? errorFailed : code;
}

int32_t CWinFileIO::countThroughLibrary(const char* entryName, const char* folder)
{
    // The handle must outlive the call through fn, so it stays a local of this method. It also
    // comes before the path, so a missing library is reported ahead of a missing installation.
    LibraryHandle library(paths);
    if (!library.isOpen())
        return errorFailed;
    std::string full;
    if (const auto code = libraryFolderPath(folder, full); code != ok)
        return code;
    auto* fn = reinterpret_cast<VelWvrmCountFn>(library.entry(entryName));
    if (fn == nullptr)
        return errorFailed;
    const auto result = fn(full.c_str());
    return result == -1 ? errorFailed : result;
}

int32_t CWinFileIO::listThroughLibrary(const char* entryName, const char* folder, char** names,
                                       int32_t capacity)
{
    // Checked before the library is loaded, so a call without a name array shows no notice.
    if (names == nullptr)
        return errorNoStream;
    LibraryHandle library(paths);
    if (!library.isOpen())
        return errorFailed;
    std::string full;
    if (const auto code = libraryFolderPath(folder, full); code != ok)
        return code;
    auto* fn = reinterpret_cast<VelWvrmListFn>(library.entry(entryName));
    if (fn == nullptr)
        return errorFailed;
    const auto result = fn(full.c_str(), names, capacity);
    return result == -1 ? errorFailed : result;
}

int32_t CWinFileIO::countFiles(const char* folder)
{
    return countThroughLibrary("GetNbFiles", folder);
}

int32_t CWinFileIO::countFolders(const char* folder)
{
    return countThroughLibrary("GetNbDir", folder);
}

int32_t CWinFileIO::listFiles(const char* folder, char** names, int32_t capacity)
{
    return listThroughLibrary("GetFileList", folder, names, capacity);
}

int32_t CWinFileIO::listFolders(const char* folder, char** names, int32_t capacity)
{
    return listThroughLibrary("GetDirList", folder, names, capacity);
}

int32_t CWinFileIO::listAll(const char* folder, char** names, int32_t capacity)
{
    return listThroughLibrary("GetAllList", folder, names, capacity);
}

int32_t CWinFileIO::dialog(bool forSaving, const char* extension, const char* filter,
                           std::string* chosenName)
{
    LibraryHandle library(paths);
    if (!library.isOpen())
        return errorFailed;
    // These strings are kept as locals because extension and filter may point into them until
    // show() returns.
    const auto defaultExtension = paths != nullptr ? paths->getBankFileExtension() : std::string();
    const auto defaultFilter = paths != nullptr ? paths->getDialogFilter() : std::string();
    if (extension == nullptr)
        extension = defaultExtension.c_str();
    if (filter == nullptr)
        filter = defaultFilter.c_str();

    auto* show = reinterpret_cast<VelWvrmShowDialogFn>(
        library.entry(forSaving ? "ShowSaveDialogEx" : "ShowOpenDialogEx"));
    if (show == nullptr)
        return errorFailed;
    const VelWvrmChoice* choice = show(extension, filter);
    if (choice == nullptr || choice->folder == nullptr || choice->fileName == nullptr)
        return errorFailed;

    // Copied before the library, which owns the texts, is closed.
    const std::string folder = choice->folder;
    const std::string name = choice->fileName;
    // Handed over before the path is checked or opened, so the caller learns the name even when
    // the result is an error.
    if (chosenName != nullptr)
        *chosenName = name;
    if (!StorePath::isPlainChoice(folder, name))
        return errorCannotOpen;
    // Every open failure is reported as errorCannotOpen. After a save dialog the "wb" stream
    // collects in memory, so the chosen file changes only at close().
    return openFullPath(StorePath::join(folder, name), forSaving ? "wb" : "rb") == ok
               ? ok
               : errorCannotOpen;
}

int32_t CWinFileIO::showOpenDialog(const char* extension, const char* filter,
                                   std::string* chosenName)
{
    return dialog(false, extension, filter, chosenName);
}

int32_t CWinFileIO::showSaveDialog(const char* extension, const char* filter)
{
    return dialog(true, extension, filter, nullptr);
}

int32_t CWinFileIO::readLine(int32_t maximumLength, char* buffer)
{
    if (stream == nullptr || buffer == nullptr || maximumLength <= 0)
        return errorNoStream;
    // At the end of the file this gives an empty string and still returns ok. A blank line keeps
    // its line end, so the two can be told apart, and isAtEnd() confirms the end.
    if (std::fgets(buffer, maximumLength, stream) == nullptr)
        buffer[0] = 0;
    return ok;
}

int32_t CWinFileIO::readInt(int32_t* output)
{
    if (state != stateOpen || stream == nullptr || output == nullptr)
        return errorFailed;
    int c = 0;
    do
        c = std::getc(stream);
    while (c != EOF && isSpace(c));
    if (c == EOF)
        return errorEndOfFile;

    // Not a number: go back to where it started, so the characters stay unread.
    const long start = std::ftell(stream) - 1;
    // Zero-filled and never filled beyond 23 characters, so the text stays terminated for the
    // parser. The longest 32-bit value, -2147483648, needs 11.
    char digits[24] = {};
    size_t n = 0;
    if (c == '+' || c == '-')
    {
        digits[n++] = static_cast<char>(c);
        c = std::getc(stream);
    }
    if (!isDigit(c))
    {
        // The call still returns ok and leaves output untouched. With "  abc" the 'a' is read from
        // offset 2, ftell() gives 3 and start is 2, so the next read meets "abc" again; a sign
        // without a digit is put back the same way.
        if (start >= 0)
            std::fseek(stream, start, SEEK_SET);
        return ok;
    }
    bool saturated = false;
    while (isDigit(c))
    {
        if (n < sizeof(digits) - 1)
            digits[n++] = static_cast<char>(c);
        else
            saturated = true;
        c = std::getc(stream);
    }
    if (c != EOF)
        std::ungetc(c, stream);
    int32_t value = 0;
    TextNumbers::parseIntPrefix(digits, value);
    // When more characters came than digits can hold, the parsed prefix is replaced by the limit
    // that matches the sign.
    if (saturated)
        value = digits[0] == '-' ? INT32_MIN : INT32_MAX;
    *output = value;
    return ok;
}

int32_t CWinFileIO::readWord(char* output, size_t capacity)
{
    if (state != stateOpen || stream == nullptr || output == nullptr || capacity == 0)
        return errorFailed;
    output[0] = 0;
    int c = 0;
    do
        c = std::getc(stream);
    while (c != EOF && isSpace(c));
    if (c == EOF)
        return errorEndOfFile;
    size_t n = 0;
    while (c != EOF && !isSpace(c))
    {
        // Leaves room for the terminator but keeps reading to the end of the word. With a capacity
        // of 4, "abcdef" is stored as "abc" and the next read starts after the 'f'.
        if (n + 1 < capacity)
            output[n++] = static_cast<char>(c);
        c = std::getc(stream);
    }
    output[n] = 0;
    // The separator stays unread, as with "%s", so that a following line skip sees it.
    if (c != EOF)
        std::ungetc(c, stream);
    return ok;
}

int32_t CWinFileIO::readFloat(float* output)
{
    if (state != stateOpen || stream == nullptr || output == nullptr)
        return errorFailed;
    int c = 0;
    do
        c = std::getc(stream);
    while (c != EOF && !isNumberWordChar(c));
    if (c == EOF)
        return errorEndOfFile;
    char word[512];
    size_t n = 0;
    while (c != EOF && isNumberWordChar(c))
    {
        if (n + 1 < sizeof(word))
            word[n++] = static_cast<char>(c);
        // Unlike readInt() and readWord(), this does not put back the character that ends the
        // word: after "1.5" and a line end, the next read begins on the following line.
        c = std::getc(stream);
    }
    word[n] = 0;
    float value = 0.0f;
    // A word that is no number is consumed and gives 0 with ok, where readInt() would leave it
    // unread.
    if (!TextNumbers::parseFloatPrefix(word, value))
        value = 0.0f;
    *output = value;
    return ok;
}

int32_t CWinFileIO::tell(int64_t* output)
{
    if (stream == nullptr || output == nullptr)
        return errorFailed;
    // ftell() returns -1 on failure, so a negative position is never passed on as an offset.
    const long position = std::ftell(stream);
    if (position < 0)
        return errorFailed;
    *output = position;
    return ok;
}

int32_t CWinFileIO::seek(int64_t offset)
{
    if (stream == nullptr || offset < 0)
        return errorFailed;
    // The offset counts from the start of the stream, as tell() reports it, so a stored position
    // can be handed straight back.
    return std::fseek(stream, static_cast<long>(offset), SEEK_SET) == 0 ? ok : errorFailed;
}

int32_t CWinFileIO::flush()
{
    // The null test matters because fflush(nullptr) would flush every open output stream of the
    // process. On a memory stream a flush only updates the buffer; the target file still waits for
    // close().
    return stream == nullptr ? 0 : std::fflush(stream);
}
