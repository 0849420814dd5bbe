#include "platform/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
juce::String kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return "is a folder, not a regular file";
    if (S_ISFIFO(mode))
        return "is a FIFO, not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "is a device, not a regular file";
    if (S_ISSOCK(mode))
        return "is a socket, not a regular file";
    return "is not a regular file";
}

juce::String systemError(int error)
{
    return juce::String(std::strerror(error));
}

juce::Result refusal(const struct stat& status)
{
    return S_ISREG(status.st_mode) ? juce::Result::ok()
                                   : juce::Result::fail(kindOf(status.st_mode));
}

// A descriptor for reading a regular file, or -1 with the reason. The path is looked at
// before it is opened, so that opening a device has no effect on it, and again through the
// descriptor, in case the path was changed in between; O_NONBLOCK keeps a FIFO that takes
// the path's place meanwhile from blocking the open.
int openRegular(const std::string& path, int flags, juce::String& why)
{
    struct stat status
    {
    };
    if (::stat(path.c_str(), &status) != 0)
    {
        why = errno == ENOENT ? juce::String(RegularFile::missingReason)
                              : "cannot be opened (" + systemError(errno) + ")";
        return -1;
    }
    if (auto r = refusal(status); r.failed())
    {
        why = r.getErrorMessage();
        return -1;
    }
    int fd = -1;
    do
        fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
    {
        why = "cannot be opened (" + systemError(errno) + ")";
        return -1;
    }
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
    {
        why = kindOf(status.st_mode);
        ::close(fd);
        return -1;
    }
    // Reads of a regular file never wait anyway; the stream's buffered reads expect a
    // blocking descriptor.
    if (const int f = ::fcntl(fd, F_GETFL); f >= 0)
        ::fcntl(fd, F_SETFL, f & ~O_NONBLOCK);
    return fd;
}
} // namespace

juce::Result RegularFile::check(const std::string& path)
{
    struct stat status
    {
    };
    if (::stat(path.c_str(), &status) != 0)
        return juce::Result::fail(errno == ENOENT ? juce::String(RegularFile::missingReason)
                                                  : "cannot be read (" + systemError(errno) + ")");
    return refusal(status);
}

juce::Result RegularFile::read(const juce::File& file, size_t maxBytes, juce::MemoryBlock& bytes)
{
    bytes.reset();
    juce::String why;
    const int fd = openRegular(file.getFullPathName().toStdString(), O_RDONLY, why);
    if (fd < 0)
        return juce::Result::fail(why);

    // Grown as the bytes come, whatever size the file claims, up to one byte past the cap.
    const size_t limit = maxBytes + 1;
    size_t size = 0;
    bytes.setSize(std::min<size_t>(limit, 64 << 10), false);
    for (;;)
    {
        if (size == bytes.getSize())
        {
            if (size >= limit)
                break;
            bytes.setSize(std::min(limit, size * 2), false);
        }
        const auto got =
            ::read(fd, static_cast<char*>(bytes.getData()) + size, bytes.getSize() - size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            const int error = errno;
            ::close(fd);
            bytes.reset();
            return juce::Result::fail("cannot be read (" + systemError(error) + ")");
        }
        if (got == 0)
            break;
        size += static_cast<size_t>(got);
    }
    ::close(fd);
    if (size > maxBytes)
    {
        bytes.reset();
        return juce::Result::fail("is larger than " +
                                  juce::String(static_cast<juce::int64>(maxBytes)) + " bytes");
    }
    bytes.setSize(size, false);
    return juce::Result::ok();
}

std::FILE* RegularFile::openStream(const std::string& path, const char* mode, juce::String* why)
{
    juce::String reason;
    const bool update = mode != nullptr && std::strchr(mode, '+') != nullptr;
    const int fd = openRegular(path, update ? O_RDWR : O_RDONLY, reason);
    if (fd < 0)
    {
        if (why != nullptr)
            *why = reason;
        return nullptr;
    }
    std::FILE* stream = ::fdopen(fd, mode);
    if (stream == nullptr)
    {
        if (why != nullptr)
            *why = "cannot be opened (" + systemError(errno) + ")";
        ::close(fd);
    }
    return stream;
}
