// The few calls the tests make that differ between POSIX and Windows.
#pragma once

#include <cstddef>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>

#ifdef _WIN32
#include <io.h>

#include "io/utf16.hpp"

// A UTF-8 string as Windows' wide calls take it; a kept unpaired surrogate
// (see io/utf16.hpp) becomes that surrogate again, so that tests can hand
// the program any name Windows can.
inline std::wstring wide(const std::string &utf8)
{
    std::wstring units(utf8.size(), L'\0');
    units.resize(
        utf16::from_utf8(utf8, units.data(), utf16::kept_surrogates::restored)
            .value());
    return units;
}

// A UTF-8 path as the file system takes it.
inline std::filesystem::path fs_path(const std::string &utf8)
{
    return std::filesystem::path(wide(utf8));
}

// Opens a file by its UTF-8 name, as fopen does.
inline std::FILE *open_file(const std::string &utf8, const char *mode)
{
    return ::_wfopen(wide(utf8).c_str(), wide(mode).c_str());
}

// A pipe whose ends no child process inherits; 0 on success.
inline int make_pipe(int fds[2])
{
    return ::_pipe(fds, 1 << 16, _O_BINARY | _O_NOINHERIT);
}

// One write or read on a descriptor, as the system's own call makes it.
inline long write_fd(int fd, const void *data, std::size_t size)
{
    return ::_write(fd, data, static_cast<unsigned>(size));
}

inline long read_fd(int fd, void *data, std::size_t size)
{
    return ::_read(fd, data, static_cast<unsigned>(size));
}

// Messages on standard error arrive in text mode, with "\r\n" line ends.
inline std::string without_returns(std::string text)
{
    std::erase(text, '\r');
    return text;
}
#else
#include <unistd.h>

// Files are opened in binary mode on every system; elsewhere there is no
// other.
constexpr int O_BINARY = 0;

// A UTF-8 path as the file system takes it.
inline std::filesystem::path fs_path(const std::string &utf8)
{
    return std::filesystem::path(utf8);
}

// Opens a file by its UTF-8 name, as fopen does.
inline std::FILE *open_file(const std::string &utf8, const char *mode)
{
    return std::fopen(utf8.c_str(), mode);
}

// A pipe whose ends no child process inherits; 0 on success. Where there
// is no pipe2 (macOS), the ends are marked once made; a child forked in
// between still keeps them from the program, for the runner closes every
// descriptor but the standard three before it starts it.
inline int make_pipe(int fds[2])
{
#if ZAVRICK_HAVE_PIPE2
    return ::pipe2(fds, O_CLOEXEC);
#else
    if (::pipe(fds) != 0)
        return -1;
    for (int i = 0; i < 2; ++i) {
        if (::fcntl(fds[i], F_SETFD, FD_CLOEXEC) != 0)
            return -1;
    }
    return 0;
#endif
}

// One write or read on a descriptor, as the system's own call makes it.
inline long write_fd(int fd, const void *data, std::size_t size)
{
    return ::write(fd, data, size);
}

inline long read_fd(int fd, void *data, std::size_t size)
{
    return ::read(fd, data, size);
}

inline std::string without_returns(std::string text)
{
    return text;
}

// Whether there is a /dev/full to write to, whose every write fails as a
// full disk's does: Linux has one, macOS none.
inline bool has_full_device()
{
    return ::access("/dev/full", W_OK) == 0;
}
#endif
