// zavrick-pack.exe as a Windows pack maker meets it, with the stand-in
// ffmpeg.exe: paths as Explorer copies them, a list saved as Notepad's
// "Unicode", a track that a player holds open, and ffmpeg.exe where
// Windows users put it, or named in ways that can't run.
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <windows.h>

#include "tests/support/run_zavrick.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/test_platform.hpp"
#include "tests/support/wav_builder.hpp"

namespace {

// A path of the build as Windows names it, on the drive that Wine gives
// the Unix root.
std::string windows_path(std::string path)
{
    // Only a path from the Unix root gets the drive, so /b/pack.exe ends as Z:\b\pack.exe; one
    // that is relative, or names a drive already, just has its slashes turned.
    if (path.starts_with("/"))
        path = "Z:" + path;
    for (char &c : path) {
        if (c == '/')
            c = '\\';
    }
    return path;
}

// Both names are set before main runs, so the table of cases below can use them as a default and
// among its options.
const std::string pack_program = windows_path(ZAVRICK_PACK_BINARY);
const std::string standin = windows_path(ZAVRICK_FFMPEG_STANDIN);

// The text as the bytes of a file: the mark FF FE, then each unit with its low byte first, so that
// u"1" becomes FF FE 31 00. A character that takes a surrogate pair is two units, written one
// after the other in the same way.
std::string utf16_le(const std::u16string &text)
{
    std::string bytes = "\xFF\xFE";
    for (const char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

void copy(const std::string &from, const std::string &to)
{
    // copy_file makes no folders, so those above the target have to be there first.
    std::filesystem::create_directories(
        std::filesystem::path(wide(to)).parent_path());
    // With no options given, copy_file throws if the target exists; each case below copies into a
    // temp_dir of its own.
    std::filesystem::copy_file(wide(from), wide(to));
}

// A player that has `path` open while it lives, sharing it as `share`
// says.
class holder {
  public:
    // OPEN_EXISTING makes no file, so the track must be written before its holder is made. A share
    // of 0 refuses later opens to read, write or delete while the handle lives; FILE_SHARE_READ
    // still refuses writers, and without FILE_SHARE_DELETE the file can't be deleted or renamed.
    holder(const std::string &path, DWORD share)
        : handle_(::CreateFileW(wide(path).c_str(), GENERIC_READ, share,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                nullptr))
    {
    }
    ~holder()
    {
        if (handle_ != INVALID_HANDLE_VALUE)
            ::CloseHandle(handle_);
    }
    // The constructor does not report a failed open, so a test has to ask here before it relies on
    // the file being held.
    bool holds() const { return handle_ != INVALID_HANDLE_VALUE; }

  private:
    // Owned by the holder, whose destructor closes it; the test builds the holder in place, so
    // that the handle has one owner.
    HANDLE handle_;
};

TEST(PackOnWindows, TakesWhatWindowsUsersGiveIt)
{
    // The same bytes go into the source WAV and into the track expected of a run that succeeds.
    const std::string samples = sample_bytes(4410, 7);
    const struct {
        const char *name;
        std::string list;                   // pack\tracks.txt
        std::vector<std::string> options;   // before the list and the ROM
        std::vector<std::string> env{};     // "PATH=…", with {standin}
        // A row that names no program runs the one in the build, not the copy in {dir}\bin, so the
        // ffmpeg.exe beside that copy is no help to it.
        std::string program = pack_program; // {dir} for the folder
        // The share mode of a player that holds the old track open.
        std::optional<DWORD> held{};
        // Zero also says that the old track must have been replaced; any other status, that it
        // must be as it was.
        int status = 0;
        std::string err{};
    } cases[] = {
        {"a path as \"Copy as path\" gives it",
         "1 \"..\\src dir\\title screen.wav\" 0\r\n",
         {"--ffmpeg", standin}},
        {"a doubled backslash in quotes, as lists of the old rule write one",
         "1 \"..\\src dir\\\\title screen.wav\" 0\r\n",
         {"--ffmpeg", standin}},
        {"a list saved as Notepad's Unicode",
         utf16_le(u"1\t\"..\\src dir\\title screen.wav\"\t0\r\n"),
         {"--ffmpeg", standin}},
        {"ffmpeg.exe beside zavrick-pack.exe",
         "1 \"..\\src dir\\title screen.wav\" 0\r\n",
         {},
         {"PATH=C:\\nowhere"},
         "{dir}\\bin\\zavrick-pack.exe"},
        {"a PATH entry in quotes, as cmd takes it",
         "1 \"..\\src dir\\title screen.wav\" 0\r\n",
         {},
         {"PATH=C:\\nowhere;\"{dir}\\ffmpeg (x64); new\\bin\";C:\\windows"}},
        {"a track that a player holds, sharing nothing",
         "1 \"..\\src dir\\title screen.wav\" 0\r\n",
         {"--ffmpeg", standin},
         {},
         pack_program,
         0,
         1,
         "zavrick-pack: track 1 (..\\src dir\\title screen.wav): can't write "
         "game-1.pcm: Another program has it open\n"},
        {"a track that a player holds, sharing reads",
         "1 \"..\\src dir\\title screen.wav\" 0\r\n",
         {"--ffmpeg", standin},
         {},
         pack_program,
         FILE_SHARE_READ,
         1,
         "zavrick-pack: track 1 (..\\src dir\\title screen.wav): can't write "
         "game-1.pcm: Another program has it open\n"},
        {"a track that a player holds, sharing reads and writes",
         "1 \"..\\src dir\\title screen.wav\" 0\r\n",
         {"--ffmpeg", standin},
         {},
         pack_program,
         FILE_SHARE_READ | FILE_SHARE_WRITE,
         1,
         "zavrick-pack: track 1 (..\\src dir\\title screen.wav): can't write "
         "game-1.pcm: Another program has it open\n"},
        {"a decoder that is not there",
         "1 \"..\\src dir\\title screen.wav\" 0\r\n",
         {"--ffmpeg", "C:\\nowhere\\ffmpeg.exe"},
         {},
         pack_program,
         {},
         1,
         "zavrick-pack: can't run the decoder C:\\nowhere\\ffmpeg.exe: No "
         "such file or directory\n"},
        {"a decoder named in quotes",
         "1 \"..\\src dir\\title screen.wav\" 0\r\n",
         {"--ffmpeg", "\"" + standin + "\""},
         {},
         pack_program,
         {},
         1,
         "zavrick-pack: can't run the decoder \"" + standin +
             "\": give its name without the quotes\n"},
        {"no ffmpeg anywhere",
         "1 \"..\\src dir\\title screen.wav\" 0\r\n",
         {},
         {"PATH=C:\\nowhere"},
         pack_program,
         {},
         1,
         "zavrick-pack: ffmpeg is not on the PATH\n"
         "              get a Windows build of ffmpeg (ffmpeg.org lists them "
         "under Download) and put ffmpeg.exe on the PATH or beside "
         "zavrick-pack.exe, or name it with --ffmpeg\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        temp_dir dir;
        // Puts the case's folder for each {dir}, whose length is the 5. The search starts again
        // from the front each time, so it ends only because the folder's own path holds no {dir}.
        const auto filled = [&](std::string text) {
            for (auto at = text.find("{dir}"); at != std::string::npos;
                 at = text.find("{dir}"))
                text.replace(at, 5, dir.path());
            return text;
        };
        std::filesystem::create_directory(wide(dir / "src dir"));
        write_file(dir / "src dir\\title screen.wav",
                   make_wav({.samples = samples}));
        // The program runs in this folder, so the lists' "..\src dir" is the folder made above.
        std::filesystem::create_directory(wide(dir / "pack"));
        write_file(dir / "pack\\tracks.txt", c.list);
        write_file(dir / "pack\\game.sfc", "ROM");
        // Contents that no run would write, so that a replaced track and an untouched one can't be
        // mistaken for each other.
        write_file(dir / "pack\\game-1.pcm", "old track");
        // Every case gets these copies, but only a row that runs {dir}\bin\zavrick-pack.exe or has
        // the folder on its PATH can come upon them. The last folder's name holds a semicolon,
        // which would split the PATH entry if its quotes were not heeded.
        copy(pack_program, dir / "bin\\zavrick-pack.exe");
        copy(standin, dir / "bin\\ffmpeg.exe");
        copy(standin, dir / "ffmpeg (x64); new\\bin\\ffmpeg.exe");
        std::vector<std::string> env;
        for (const std::string &variable : c.env)
            env.push_back(filled(variable));
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"-q", "tracks.txt", "game.sfc"});
        std::optional<holder> player;
        // This asks whether a mode is given, not whether it is nonzero: a mode of 0, sharing
        // nothing, needs a holder too.
        if (c.held) {
            player.emplace(dir / "pack\\game-1.pcm", *c.held);
            // Without the handle the run would meet a free file, and the case would show nothing.
            ASSERT_TRUE(player->holds());
        }
        const auto made = run_zavrick(
            args,
            {.program = filled(c.program), .cwd = dir / "pack", .env = env});
        // The holder must go before the track is read back: one that shares nothing would refuse
        // the read below as well.
        player.reset();
        EXPECT_EQ(made.status, c.status) << made.err;
        EXPECT_EQ(made.err, c.err);
        EXPECT_EQ(read_file(dir / "pack\\game-1.pcm"),
                  c.status == 0 ? track(0, samples) : "old track");
    }
}

// NTFS keeps a name in the form it was given, and takes no other: a list
// that names a source in the other form is told so.
TEST(PackOnWindows, SaysWhenASourceIsNamedInTheOtherUnicodeForm)
{
    temp_dir dir;
    write_file(dir / "game.sfc", "ROM");
    // An e followed by a combining acute accent, the decomposed form; the list below spells the
    // same visible name with the single character U+00E9.
    write_file(dir / "Cafe\u0301.wav", wav_of(100));
    write_file(dir / "tracks.txt", "1 Caf\u00E9.wav 0\r\n");
    const auto refused =
        run_zavrick({"--ffmpeg", standin, "tracks.txt", "game.sfc"},
                    {.program = pack_program, .cwd = dir.path()});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              "tracks.txt:1:3: can't read Caf\u00E9.wav: No such file or "
              "directory; the folder holds the same name in the other "
              "Unicode form (NFD, its accents apart): copy the file's name "
              "into the list\n");
}

} // namespace
