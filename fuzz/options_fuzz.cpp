// The option scanner and the loop point conversion on an arbitrary argument
// vector: words are the input split at zero bytes, each in an allocation of
// its own, and the vector has no null entry at its end, so that a read past
// either is caught.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cli/options.hpp"
#include "fuzz_support.hpp"

namespace {

bool points_into(const char *p, const char *word)
{
    return p >= word && p <= word + std::strlen(word);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size)
{
    std::vector<std::unique_ptr<char[]>> words;
    words.push_back(std::make_unique<char[]>(8));
    std::strcpy(words.back().get(), "zavrick");
    const char *text = reinterpret_cast<const char *>(data);
    for (std::size_t start = 0; start <= size && words.size() < 64;) {
        std::size_t end = start;
        while (end < size && text[end] != '\0')
            ++end;
        words.push_back(std::make_unique<char[]>(end - start + 1));
        std::memcpy(words.back().get(), text + start, end - start);
        words.back()[end - start] = '\0';
        start = end + 1;
    }
    const int argc = static_cast<int>(words.size());
    const auto vector = std::make_unique<const char *[]>(words.size());
    for (std::size_t i = 0; i < words.size(); ++i)
        vector[i] = words[i].get();
    const char *const *argv = vector.get();

    option_scanner scanner(argc, argv);
    bool failed = false;
    while (const auto option = scanner.next()) {
        check(!failed); // an error ends the scan
        if (option->kind != scanned_option::option) {
            failed = true;
            continue;
        }
        check(std::strchr("hoil", option->letter) != nullptr);
        check((option->argument == nullptr) == (option->letter == 'h'));
        if (option->argument) {
            bool inside = false;
            for (int w = 1; w < argc; ++w)
                inside = inside || points_into(option->argument, argv[w]);
            check(inside);
        }
    }
    check(!scanner.next()); // and once over, the scan stays over
    const int first = scanner.first_operand();
    check(first >= 1 && first <= argc);
    if (!failed && first < argc) {
        const char *operand = argv[first];
        check(operand[0] != '-' || operand[1] == '\0' ||
              std::strcmp(argv[first - 1], "--") == 0);
    }

    for (int w = 1; w < argc; ++w) {
        const std::int32_t loop_point = parse_loop_point(argv[w]);
        // Plain decimal numbers that fit must come back as they are.
        const char *word = argv[w];
        const std::size_t length = std::strlen(word);
        if (length > 0 && length < 10 && word[0] != '0' &&
            std::strspn(word, "0123456789") == length) {
            std::int32_t expected = 0;
            std::from_chars(word, word + length, expected);
            check(loop_point == expected);
        }
    }
    return 0;
}
