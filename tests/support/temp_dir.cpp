/*
 * Makes a randomly named folder under the system's temporary directory and deletes it when the
 * object dies. The two free functions move whole files in binary mode, so bytes pass unchanged,
 * and throw if the file can't be opened.
 */
#include "tests/support/temp_dir.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>

#include "tests/support/test_platform.hpp"

temp_dir::temp_dir()
{
    static std::random_device seed;
    static std::mt19937_64 random(seed());
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto path = base / ("zavrick-test-" + std::to_string(random()));
        // False means the name already exists, so another number is drawn; other failures throw.
        if (std::filesystem::create_directory(path)) {
            const std::u8string utf8 = path.u8string();
            // Copied byte by byte, because a char8_t string does not convert to std::string.
            path_.assign(utf8.begin(), utf8.end());
            return;
        }
    }
    throw std::runtime_error("can't make a temporary folder");
}

temp_dir::~temp_dir()
{
    // Taking the error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(fs_path(path_), ignored);
}

std::string temp_dir::operator/(const std::string &name) const
{
    return path_ + "/" + name;
}

void write_file(const std::string &path, const std::string &bytes)
{
    std::FILE *file = open_file(path, "wb");
    if (!file)
        throw std::runtime_error("can't create " + path);
    const bool written =
        std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Closing comes first in the condition, so the file is closed even after a short write; it can
    // also fail itself, when it flushes the last bytes.
    if (std::fclose(file) != 0 || !written)
        throw std::runtime_error("can't write " + path);
}

std::string read_file(const std::string &path)
{
    std::FILE *file = open_file(path, "rb");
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
