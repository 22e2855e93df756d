// Descriptors and the few system calls every part of the program reads and
// writes through. Names are UTF-8 on every system. Every file opened here,
// but the stand-ins for closed standard streams, is kept from child
// processes (close-on-exec; on Windows, not inherited). What is the same
// everywhere is in file.cpp; file_posix.cpp and file_windows.cpp hold what
// each system does its own way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "io/result.hpp"

// Owns an open file descriptor and closes it when it goes out of scope.
class unique_fd {
  public:
    unique_fd() = default;
    explicit unique_fd(int fd) : fd_(fd) {}
    unique_fd(unique_fd &&other) noexcept : fd_(other.release()) {}
    unique_fd &operator=(unique_fd &&other) noexcept;
    unique_fd(const unique_fd &) = delete;
    unique_fd &operator=(const unique_fd &) = delete;
    ~unique_fd();

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release();

  private:
    int fd_ = -1;
};

// Tells one file from another, whatever names, links or mounts lead to
// it. A block or character device is told by the device behind it,
// whichever node names it. A regular file also carries its size and the
// time it was last changed, for another mount of its folder (an overlay, a
// FUSE passthrough) shows it under another device: see same_file().
struct file_id {
    std::uint64_t device;
    std::uint64_t index;
    // Of a regular file; nothing for any other.
    struct content_mark {
        std::uint64_t size;
        std::int64_t modified_ns;
        friend bool operator==(const content_mark &,
                               const content_mark &) = default;
    };
    std::optional<content_mark> content{};
};

// Whether `a` and `b` are one file: the same device and index, or two
// regular files with the same index, size and modification time to the
// nanosecond, as one file seen through two mounts is.
bool same_file(const file_id &a, const file_id &b);

// What a descriptor refers to, as far as copying it matters.
enum class file_kind { regular, pipe, block_device, other };
struct file_facts {
    file_kind kind;
    std::uint64_t size; // of a regular file
    // Every file has one on POSIX systems; on Windows only files on a disk.
    std::optional<file_id> id;
};

// What a descriptor that was not examined is taken to be: something that
// is read and written as a stream.
inline constexpr file_facts unexamined{file_kind::other, 0, std::nullopt};

// An input as the program reads it: a descriptor, the name its messages use
// (the path, or "stdin"), where it came from, and what it is, as examined
// once when it was opened. The process's standard input is only ever read,
// never sought.
struct source {
    enum origin_type { named, standard_input };
    int fd;
    const char *name;
    origin_type origin;
    file_facts facts = unexamined;
};

// What is shown every byte that write_all() writes through a sink, in
// order, once it is written.
class byte_tap {
  public:
    virtual void take(const unsigned char *bytes, std::size_t size) = 0;

  protected:
    ~byte_tap() = default;
};

// An output: a descriptor, the name its messages use (the path, or
// "stdout"), what it is, and what is shown the bytes written, if anything;
// the kernel never copies into a sink with a tap.
struct sink {
    int fd;
    const char *name;
    file_kind kind = file_kind::other;
    byte_tap *tap = nullptr;
};

// Reads up to `size` bytes at `offset` without moving the input's
// position: the position stays where it was whatever the outcome. Returns
// the number of bytes read, which is less than `size` only at the end of
// the input, or an io_error.
result<std::size_t> read_at(const source &in, std::uint64_t offset,
                            void *buffer, std::size_t size);

// One read of at most `size` bytes, retried when interrupted. Returns the
// number of bytes read, 0 at the end of the input, or an io_error.
result<std::size_t> read_some(const source &in, void *buffer, std::size_t size);

// Reads until `size` bytes have arrived or the input ends, retrying
// interrupted and short reads. Returns the number of bytes read, which is
// less than `size` only at the end of the input, or an io_error.
result<std::size_t> read_full(const source &in, void *buffer, std::size_t size);

// One write of at most `size` bytes, retried when interrupted. Returns the
// number of bytes written, or an io_error with the system's own reason (on
// Windows through WriteFile, whose errors the C runtime would blur).
result<std::size_t> write_some(const sink &out, const void *buffer,
                               std::size_t size);

// Writes all `size` bytes, retrying interrupted and short writes.
outcome write_all(const sink &out, const void *buffer, std::size_t size);

// Moves `in` to `offset` from its start, or with `offset` unset leaves it
// where it is, and returns where it stands then, retrying when interrupted.
result<std::uint64_t> seek(const source &in,
                           std::optional<std::uint64_t> offset);

// Where `fd` stands; nothing for a descriptor that has no position, such
// as a pipe.
std::optional<std::uint64_t> position_of(int fd);

// Opens `path` in binary mode for reading, at once: a named pipe whose
// writer has not come yet is opened all the same, so that no open waits
// before the run has judged its outputs. Reads must wait for
// ready_for_reading(). A file that another host holds a lease on (a Samba
// or NFS server) is waited for, as any program's open waits. A folder
// opens on POSIX systems, and its reads fail with EISDIR; on Windows,
// which can't open one for reading, the open fails with EISDIR.
result<unique_fd> open_for_reading(const char *path);

// Makes an input that open_for_reading() opened ready to be read as any
// other: for a named pipe, waits until its writer has come (or come and
// gone); then its reads wait for data as usual. Standard input is the
// caller's and is left as it is.
outcome ready_for_reading(const source &in);

// Opens `path` in binary mode for writing, creating it if need be, but
// leaving what it holds: emptying it is the caller's decision. It is open
// for reading too where its permissions allow, so that what it holds can
// be compared (same_ends()). On Windows no other handle may write the file
// meanwhile: a file that another handle writes is the error
// io_error::locked, and one that another handle has open without letting
// others write it (a player's) is io_error::in_use.
result<unique_fd> open_for_writing(const char *path);

// Opens an unnamed file in `folder` for reading and writing, which
// disappears when it is closed, however the process ends. Where the system
// has no unnamed files (Windows, and file systems without O_TMPFILE), it
// is a new file whose name is gone before this returns, or on Windows one
// that the system deletes when its last handle closes.
result<unique_fd> open_temporary(const char *folder);

// Creates the file `path` for reading and writing, where no file of that
// name exists: one that does is the error EEXIST, and is left as it is.
// On Windows another thread's remove_name() can take its name while it is
// open.
result<unique_fd> create_new_file(const char *path);

// Gives the file at `from` the name `to` in one step, replacing the file
// that `to` named, if any: a reader of `to` finds the old file or the new,
// never neither. A failure names `to`.
outcome replace_file(const char *from, const char *to);

// Removes the name `path`; what can't be removed stays, unreported.
void remove_name(const char *path);

// The folder for temporary files: $TMPDIR, or else the system's own (on
// Windows %TEMP%, %TMP%, or else the current folder).
const char *temporary_folder();

// What the file at `fd` is; the errno value when that can't be told.
result<file_facts, int> examine(int fd);

// What the file at `path` is, which is not opened; nothing if that can't
// be told (nothing at that path, or on Windows not a file on a disk).
std::optional<file_facts> look_up(const char *path);

// The identity of the file at `path`, as look_up() tells it.
std::optional<file_id> identify(const char *path);

// Whether the regular files at `a` and `b`, each `size` bytes long, hold
// the same first and last 64 KiB (all of them, when they are shorter),
// read without moving either one's position: as two views of one file
// that show it under two identities (mergerfs, a FUSE file system, an
// overlay) do, and as a true copy does. A file that can't be read, or
// ends sooner, is not the same.
bool same_ends(int a, int b, std::uint64_t size);

// Takes the lock that says that this process writes the regular file of
// `out`, until the process closes any descriptor of that file (a POSIX
// record lock goes with the first one closed): one run at a time writes a
// file. A file that another process holds locked is the error
// io_error::locked, or io_error::locked_for_reading for a reader's lock; a
// file system that has no locks takes none. The process's own descriptors
// of one file never lock each other out. On Windows, where
// open_for_writing() takes a named file for itself, it locks the file's
// bytes, so that no other handle writes them meanwhile.
outcome lock_for_writing(const sink &out);

// Whether this process takes a reader's lock on the file of `fd`, which
// then no other process writes under a lock of its own; false too where
// the file system takes no locks, for then nobody can tell.
bool takes_a_readers_lock(int fd);

// Where writing to the regular file of `out` begins, and how long the file
// was then: the position, or where it ended for a descriptor that appends.
struct write_start {
    std::uint64_t size;
    std::uint64_t offset;
};
result<write_start> start_of_writing(const sink &out);

// Checks that the regular file of `out` is as long as writing `length`
// bytes from `start` would have left it, had nobody else written it
// meanwhile; a file of another length is the error
// io_error::changed_meanwhile. It can't tell an equal length written by
// another writer over the same bytes.
outcome check_written(const sink &out, const write_start &start,
                      std::uint64_t length);

// Writes `size` bytes at `data` at `offset` of the regular file of `out`,
// retrying interrupted and short writes; the file's position is then past
// them.
outcome write_at(const sink &out, std::uint64_t offset, const void *data,
                 std::size_t size);

// Cuts the regular file of `out` to nothing, retrying when interrupted.
outcome empty_file(const sink &out);

// Cuts the regular file of `out` to `size` bytes, retrying when
// interrupted.
outcome cut_file(const sink &out, std::uint64_t size);

// A second descriptor of the file at `fd`, named `name` in messages, which
// no child inherits.
result<unique_fd> duplicate(int fd, const char *name);

// Waits until what was written to the file of `out` is on the disk, so
// that a crash or a power cut after the file is renamed into its place
// can't leave it short.
outcome flush_to_disk(const sink &out);

// Waits until the names in the folder that holds `path` are on the disk,
// where the system can be asked to; a folder that can't be is no failure.
void flush_folder_of(const char *path);

// The system's call behind duplicate(): a second descriptor of `fd` that
// no child inherits, or -1 with errno set.
int duplicate_descriptor(int fd);

// Whether a signal that ends the run empties an output (io/signals.hpp):
// a regular file that will hold the track is guarded until it is closed.
enum class signal_guard { none, until_closed };

// Closes `file`, the output `name` of kind `kind`. When `guarded`, it
// stays registered to be emptied on a signal while the system closes it,
// through a duplicate of its descriptor, and is no longer once the close
// has returned: a file system may take long over a close, or report a
// write that failed late, and the track is whole only once the close has
// returned. A close that fails empties a regular file and is the error.
outcome close_output(unique_fd file, const char *name, file_kind kind,
                     signal_guard guarded);

// Raises the number of descriptors the process may have open to the most
// the system allows it, so that a run that names many files can open them.
void allow_every_descriptor();

// Holds each standard stream that is closed at start open on the null
// device (/dev/null, NUL) the wrong way round, so that it keeps failing as
// a closed stream does and no file the run opens can take its number.
void hold_standard_streams();

// Whether `fd` is a terminal (on Windows, a console) that a person reads.
bool is_terminal(int fd);

// Whether the terminal `fd` takes escape sequences ("\033[K"): every
// terminal does; a Windows console does once it is asked to, where it can
// be (Windows 10 and later), which this asks.
bool terminal_takes_escapes(int fd);

// Switches `fd` to binary mode where the system has a text mode.
void set_binary_mode(int fd);

// Whether "\" separates folders in a path, as "/" does everywhere: on
// Windows.
extern const bool backslash_separates_folders;

// Whether the system's names can hold an unpaired surrogate, kept as
// io/utf16.hpp says: Windows' can.
extern const bool names_may_hold_surrogates;

// Writes `text`, `size` bytes of UTF-8 with "\n" line ends, to `out` as
// the system shows text, as write_message() says.
outcome write_text(const sink &out, const char *text, std::size_t size);

// Writes `text`, `size` bytes of UTF-8 with "\n" line ends, to standard
// error as the system shows text: on a Windows console as UTF-16, with
// what is no UTF-8 shown as U+FFFD; elsewhere on Windows as UTF-8 with
// "\r\n" line ends; on POSIX systems as it is. A failure is not reported,
// for there is nowhere left to report it.
void write_message(const char *text, std::size_t size);
