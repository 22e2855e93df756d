// check_wav_header on arbitrary bytes, from a regular file and from a pipe
// read as standard input is: both must give the same result and messages;
// a failure prints exactly one reason, and a success leaves the input at
// byte 44.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "cli/texts.hpp"
#include "fuzz_support.hpp"
#include "tests/support/byte_pipes.hpp"
#include "wav/wav_header.hpp"

namespace {

struct check_outcome {
    std::optional<std::uint32_t> size;
    std::string messages;
    std::string rest; // what the input held after the check
};

check_outcome check_as(const std::string &bytes, bool as_stdin)
{
    int fd;
    if (as_stdin) {
        fd = pipe_holding(bytes);
    } else {
        fd = ::memfd_create("input", 0);
        check(fd >= 0);
        check(::write(fd, bytes.data(), bytes.size()) ==
              static_cast<ssize_t>(bytes.size()));
        check(::lseek(fd, 0, SEEK_SET) == 0);
    }
    unique_fd owner(fd);
    const auto checked = check_wav_header(
        source{fd, "input", as_stdin ? source::standard_input : source::named});
    std::optional<std::uint32_t> size;
    captured_messages messages;
    if (checked)
        size = checked.value();
    else
        print_header_error(checked.error());
    std::string text = messages.finish();
    if (!as_stdin && size)
        check(::lseek(fd, 0, SEEK_CUR) == wav_header_size);
    return {size, text, read_rest(fd)};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size)
{
    const auto input = input_bytes(data, size);
    if (!input)
        return 0;
    const std::string &bytes = *input;
    const check_outcome file = check_as(bytes, false);
    const check_outcome pipe = check_as(bytes, true);
    check(file.size == pipe.size);
    check(file.messages == pipe.messages);
    check(file.rest == pipe.rest);
    check(count_messages(file.messages) == (file.size ? 0 : 1));
    if (file.size) {
        check(size >= wav_header_size);
        check(file.rest == bytes.substr(wav_header_size));
    }
    return 0;
}
