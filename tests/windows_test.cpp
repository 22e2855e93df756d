// What zavrick.exe carries for Windows itself, and the code page the tests
// run under.
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <windows.h>

#include "tests/support/run_zavrick.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/test_platform.hpp"
#include "tests/support/wav_builder.hpp"

namespace {

// The manifest embedded in the program.
std::string manifest_of(const std::wstring &exe)
{
    const HMODULE module = ::LoadLibraryExW(exe.c_str(), nullptr,
                                            LOAD_LIBRARY_AS_DATAFILE |
                                                LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!module)
        return "(can't be loaded)";
    std::string text = "(no manifest)";
    if (const HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(1),
                                            MAKEINTRESOURCEW(24))) {
        const HGLOBAL loaded = ::LoadResource(module, found);
        text.assign(static_cast<const char *>(::LockResource(loaded)),
                    ::SizeofResource(module, found));
    }
    ::FreeLibrary(module);
    return text;
}

// Wine has no 260-character limit to test against, so the manifest that
// lifts it is read instead.
TEST(ProgramFile, ItsManifestAsksForLongPathsAndLeavesTheCodePageAlone)
{
    const std::string manifest = manifest_of(wide(ZAVRICK_BINARY));
    EXPECT_NE(manifest.find("<ws2:longPathAware>true</ws2:longPathAware>"),
              std::string::npos)
        << manifest;
    // Windows 7 is among the systems it is made for.
    EXPECT_NE(manifest.find("{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"),
              std::string::npos);
    // A UTF-8 code page would hide every call that still goes through it.
    EXPECT_EQ(manifest.find("activeCodePage"), std::string::npos);
}

// What the file's Properties show.
std::wstring version_string(const std::wstring &exe, const std::wstring &key)
{
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(exe.c_str(), &ignored);
    std::string info(size, '\0');
    if (size == 0 || !::GetFileVersionInfoW(exe.c_str(), 0, size, info.data()))
        return L"(no version resource)";
    void *value = nullptr;
    UINT length = 0;
    const std::wstring path = L"\\StringFileInfo\\040904B0\\" + key;
    if (!::VerQueryValueW(info.data(), path.c_str(), &value, &length) ||
        length == 0)
        return L"(no " + key + L")";
    return std::wstring(static_cast<const wchar_t *>(value), length - 1);
}

TEST(ProgramFile, ItsPropertiesNameZavrickAndItsVersion)
{
    const std::wstring exe = wide(ZAVRICK_BINARY);
    EXPECT_EQ(version_string(exe, L"ProductName"), L"zavrick");
    EXPECT_EQ(version_string(exe, L"ProductVersion"), wide(ZAVRICK_VERSION));
    EXPECT_EQ(version_string(exe, L"FileVersion"), wide(ZAVRICK_VERSION));
    EXPECT_EQ(version_string(exe, L"OriginalFilename"), L"zavrick.exe");
}

// The suite runs under more than one ANSI code page, chosen by the Unix
// locale under Wine; each run must really be under the one it asked for, or
// it proves nothing about names.
TEST(CodePage, IsTheOneThisRunAskedFor)
{
    const char *locale = std::getenv("LC_ALL");
    if (!locale)
        GTEST_SKIP() << "no locale asked for";
    const std::string asked(locale);
    EXPECT_EQ(::GetACP(), asked.starts_with("ja_JP") ? 932u : 1252u) << asked;
}

// One run at a time writes a file: a run whose -o another handle writes
// (another run, say) fails at once and leaves the file alone, while a
// run's own -o options of one file never bar each other.
TEST(OutputFile, IsWrittenByOneRunAtATime)
{
    temp_dir dir;
    write_file(dir / "in.wav", wav_of(100, 3));
    const std::string shared = dir / "shared.pcm";
    write_file(shared, "old track");
    const HANDLE held = ::CreateFileW(
        wide(shared).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const run_result refused = run_zavrick({"-o", shared, dir / "in.wav"});
    ::CloseHandle(held);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "zavrick: can't write " + shared +
                               "\n         Another run is writing it\n");
    EXPECT_EQ(read_file(shared), "old track");

    const run_result twice =
        run_zavrick({"-o", shared, "-o", shared, dir / "in.wav"});
    EXPECT_EQ(twice.status, 0) << twice.err;
    EXPECT_EQ(read_file(shared), track(0, sample_bytes(100, 3)));
}

// A file that another handle has open, letting it be read but not written,
// is told apart: a player that has the track open, and the run's own
// standard input as cmd's "<" opens it.
TEST(OutputFile, SaysWhoHasItOpen)
{
    temp_dir dir;
    const std::string wav = wav_of(100, 3);
    write_file(dir / "in.wav", wav);
    const std::string out = dir / "out.pcm";
    write_file(out, "old track");
    const HANDLE player =
        ::CreateFileW(wide(out).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(player, INVALID_HANDLE_VALUE);
    const run_result played = run_zavrick({"-o", out, dir / "in.wav"});
    ::CloseHandle(player);
    EXPECT_EQ(played.status, 1);
    EXPECT_EQ(played.err, "zavrick: can't write " + out +
                              "\n         Another program has it open\n");
    EXPECT_EQ(read_file(out), "old track");

    const run_result same =
        run_zavrick({"-o", dir / "in.wav", "-"},
                    {.stdin_file = dir / "in.wav", .stdin_bars_writers = true});
    EXPECT_EQ(same.status, 1);
    EXPECT_EQ(same.err, "zavrick: stdin: input file is output file\n");
    EXPECT_EQ(read_file(dir / "in.wav"), wav);
}

// Standard output that is a file is locked while the track is written, so
// that a second run through it fails, and a file that another writer made
// longer meanwhile is a failure.
TEST(OutputFile, StandardOutputIsLockedAndItsLengthChecked)
{
    temp_dir dir;
    write_file(dir / "in.wav", wav_of(100, 3));
    const std::string out = dir / "out.pcm";
    write_file(out, "old track");
    const HANDLE other =
        ::CreateFileW(wide(out).c_str(), GENERIC_READ | GENERIC_WRITE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    OVERLAPPED whole = {};
    ASSERT_TRUE(::LockFileEx(other, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD,
                             MAXDWORD, &whole));
    const run_result locked = run_zavrick(
        {dir / "in.wav"}, {.stdout_file = out, .stdout_read_write = true});
    ::CloseHandle(other);
    EXPECT_EQ(locked.status, 1);
    EXPECT_EQ(
        locked.err,
        "zavrick: can't write stdout\n         Another run is writing it\n");
    EXPECT_EQ(read_file(out), "old track");

    // Appended after what is there, the track is judged from where it
    // began.
    const run_result appended =
        run_zavrick({dir / "in.wav"}, {.stdout_file = out});
    EXPECT_EQ(appended.status, 0) << appended.err;
    EXPECT_EQ(read_file(out), "old track" + track(0, sample_bytes(100, 3)));
}

} // namespace
