/*
 * Makes a folder with mkdtemp, under TMPDIR or else /tmp, and removes it in the destructor; the
 * file helpers read and write whole files and throw when one can't be opened.
 */
#include "temp_dir.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

temp_dir::temp_dir()
{
    const char *base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base && *base ? base : "/tmp") + "/zavrick-test-XXXXXX";
    // mkdtemp replaces the X's in place, so the pattern holds the real name afterwards.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

temp_dir::~temp_dir()
{
    // Failures land here instead of being thrown from the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string temp_dir::operator/(const std::string &name) const
{
    return path_ + "/" + name;
}

void write_file(const std::string &path, const std::string &bytes)
{
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        throw std::runtime_error("can't create " + path);
    const bool written =
        std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Closed even after a short write; the flush on closing can fail too.
    if (std::fclose(file) != 0 || !written)
        throw std::runtime_error("can't write " + path);
}

std::string read_file(const std::string &path)
{
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (!file)
        throw std::runtime_error("can't open " + path);
    std::string bytes;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, n);
    std::fclose(file);
    return bytes;
}
