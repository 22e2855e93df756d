// The whole run on an arbitrary input file, named and on standard input:
// a valid header gives exactly the track and status 0; anything else gives
// status 1, messages ending in "did not validate", and an empty output; the
// input is never changed. Whether the header is valid, and which bytes are
// samples, is decided here from the formats alone, not by the program's own
// code.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "cli/run.hpp"
#include "fuzz_support.hpp"
#include "io/little_endian.hpp"
#include "tests/support/byte_pipes.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/wav_builder.hpp"

namespace {

// The folder of every run, made once, as the fuzzer runs for a long time.
const temp_dir &folder()
{
    static const temp_dir dir;
    return dir;
}

bool canonical_header(const std::string &bytes)
{
    if (bytes.size() < 44)
        return false;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    return bytes.compare(0, 4, "RIFF") == 0 && load_le16(p + 20) == 1 &&
           load_le16(p + 22) == 2 && load_le32(p + 24) == 44100 &&
           load_le16(p + 34) == 16 && bytes.compare(36, 4, "data") == 0;
}

// The samples of a file with a valid header: the declared data size when
// it is not 0 and a chunk id (printable ASCII) follows it, else everything
// to the end; in whole frames, from a file and from a stream alike.
std::string samples_of(const std::string &bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const std::size_t declared = load_le32(p + 40);
    std::string samples = bytes.substr(44);
    if (declared != 0 && samples.size() >= declared + 4 &&
        std::all_of(samples.begin() + static_cast<std::ptrdiff_t>(declared),
                    samples.begin() + static_cast<std::ptrdiff_t>(declared) + 4,
                    [](char c) { return c >= 0x20 && c <= 0x7E; }))
        samples.resize(declared);
    samples.resize(samples.size() - samples.size() % 4);
    return samples;
}

// Runs "zavrick -o out.pcm NAME" and checks what it did.
void convert(const std::string &bytes, const char *name)
{
    const std::string out = folder() / "out.pcm";
    // A track left by the last input could hold this input's very bytes,
    // and a copy of an input is refused as an output.
    ::unlink(out.c_str());
    const char *argv[] = {"zavrick", "-o", out.c_str(), name};
    captured_messages messages;
    const int status = run(4, argv);
    const std::string text = messages.finish();
    const std::string written = read_file(out);
    if (canonical_header(bytes)) {
        check(status == 0);
        check(written == track(0, samples_of(bytes)));
    } else {
        check(status == 1);
        check(written.empty());
        check(text.size() > 0 &&
              text.substr(text.rfind("zavrick: ")) ==
                  "zavrick: Input WAV data did not validate.\n");
    }
    count_messages(text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size)
{
    const auto input = input_bytes(data, size);
    if (!input)
        return 0;
    const std::string &bytes = *input;
    const std::string in = folder() / "in.wav";
    write_file(in, bytes);
    convert(bytes, in.c_str());
    check(read_file(in) == bytes);

    // The same bytes on standard input, through a pipe.
    const int pipe = pipe_holding(bytes);
    const int saved = ::dup(STDIN_FILENO);
    ::dup2(pipe, STDIN_FILENO);
    ::close(pipe);
    convert(bytes, "-");
    ::dup2(saved, STDIN_FILENO);
    ::close(saved);
    return 0;
}
