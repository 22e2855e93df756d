/*
 * Keeps the run's inputs in two lists with matching places, filled from the command line before
 * anything is opened, and tells whether an output is one of them. Opening an input records its
 * identity and descriptor at its own place: intros go from the front, in order, and the main input
 * comes right after them. every_one() then completes the entries that were not opened, so that an
 * output can be judged against the whole list, by identity first and by content after that.
 */
#include "cli/inputs.hpp"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

std::optional<std::uint64_t> bytes_to_compare(const file_id &output,
                                              const file_id &input)
{
    // An empty file has no bytes to tell it from another empty one, so it is left to identity
    // alone. For sizes 4096 and 100, the first 100 bytes are compared.
    if (!output.content || !input.content || output.content->size == 0 ||
        input.content->size == 0)
        return std::nullopt;
    return std::min(output.content->size, input.content->size);
}

const char *input_that_is(const std::optional<file_id> &output,
                          std::span<const input_identity> inputs)
{
    // The answer is always no, so the content pass of the template finds nothing and only its
    // identity pass can match.
    return input_that_is(
        output, inputs,
        [](const input_identity &, std::uint64_t) { return false; });
}

bool holds_the_same(int fd, const input_identity &input, std::uint64_t size)
{
    // The descriptor goes before the name, which may lead to another file by now.
    if (input.fd >= 0)
        return same_ends(fd, input.fd, size);
    // `opened` has to live until the comparison is done, as it owns the descriptor. An input that
    // can't be opened counts as different.
    const auto opened = open_for_reading(input.name);
    return opened && same_ends(fd, opened.value().get(), size);
}

namespace {

// Counts every operand, even where there are too many for a conversion, since each is still an
// input that no output may overwrite. `-i a -i b c d` gives 4.
std::size_t inputs_named(const command_line &line)
{
    return static_cast<std::size_t>(
               std::count_if(line.options.begin(), line.options.end(),
                             [](const scanned_option &option) {
                                 return option.letter == 'i';
                             })) +
           line.operands.size();
}

// An operand can begin with "-" in two ways: as "-" alone, or as any such word after "--".
bool is_standard_input(const char *word)
{
    return word[0] == '-';
}

} // namespace

// The count is taken before the lists are built, because their room can't grow later.
input_set::input_set(const command_line &line)
    : input_set(line, inputs_named(line))
{
}

input_set::input_set(const command_line &line, std::size_t named)
    : line_(line), every_(named), owned_(named)
{
    if (!has_room())
        return;
    // Both loops add to the two lists together, options before operands, and the opening methods
    // rely on these places: `-i a -i b c` puts a at 0, b at 1 and c at 2.
    for (const scanned_option &option : line.options) {
        if (option.letter == 'i') {
            every_.push_back(input_identity{.name = option.argument});
            owned_.push_back(unique_fd{});
        }
    }
    for (const char *word : line.operands) {
        // The pointer standard_input_name itself is stored, because every_one() recognizes
        // standard input by comparing pointers, not text.
        every_.push_back(input_identity{
            .name = is_standard_input(word) ? standard_input_name : word});
        owned_.push_back(unique_fd{});
    }
}

result<source, complaint> input_set::open(std::size_t which,
                                          complaint::kind_type not_taken)
{
    input_identity &input = every_[which];
    auto opened = open_for_reading(input.name);
    if (!opened && opened.error().errno_value == EISDIR)
        return complaint{.kind = not_taken,
                         .header_failure =
                             header_error{.reason = header_error::unreadable,
                                          .read_error = opened.error()}};
    if (!opened)
        return complaint{.kind = complaint::cannot_open, .name = input.name};
    const auto facts = examine(opened.value().get());
    // The entry is still untouched here, so after a failure every_one() goes by the name, as for
    // an input that was never opened.
    if (!facts)
        return complaint{.kind = complaint::io,
                         .io_failure = io_error{io_error::reading, input.name,
                                                facts.error()}};
    // owned_ takes the descriptor first; input.fd and the returned source only borrow its number,
    // which stays good as long as the set keeps it.
    owned_[which] = std::move(opened.value());
    input.id = facts.value().id;
    input.fd = owned_[which].get();
    return source{input.fd, input.name, source::named, facts.value()};
}

// Call this at most once for each -i, as the next place belongs to the main input. Each success
// replaces intro_, so the last -i wins, while the earlier files stay open in owned_.
result<void, complaint> input_set::open_next_intro()
{
    const auto opened = open(intros_opened_, complaint::intro_not_taken);
    if (!opened)
        return opened.error();
    ++intros_opened_;
    intro_ = opened.value();
    return {};
}

// Needs at least one operand. The first operand's place follows from the sizes: 3 inputs of which
// 1 is an operand give place 2.
result<void, complaint> input_set::open_main_input()
{
    const std::size_t which = every_.size() - line_.operands.size();
    if (!is_standard_input(line_.operands[0])) {
        const auto opened = open(which, complaint::input_not_taken);
        if (!opened)
            return opened.error();
        main_ = opened.value();
        return {};
    }
    print_notice(notice::reading_from_stdin);
    set_binary_mode(STDIN_FILENO);
    const auto facts = examine(STDIN_FILENO);
    if (!facts)
        return complaint{.kind = complaint::io,
                         .io_failure =
                             io_error{io_error::reading, standard_input_name,
                                      facts.error()}};
    every_[which].id = facts.value().id;
    // Nothing goes into owned_ here, so the set does not own standard input.
    every_[which].fd = STDIN_FILENO;
    main_ = source{STDIN_FILENO, standard_input_name, source::standard_input,
                   facts.value()};
    return {};
}

// The pointer leads to a member, so a later open_next_intro() changes what it shows.
const source *input_set::intro() const
{
    return intro_.fd >= 0 ? &intro_ : nullptr;
}

// Waits for the intro, then for the main input, and stops at the first failure; an -i before the
// last is not waited for. The "::" is needed, since the method's own name hides the function.
outcome input_set::ready_for_reading() const
{
    for (const source *in : {intro(), &main_}) {
        if (!in || in->fd < 0)
            continue;
        if (const auto ready = ::ready_for_reading(*in); !ready)
            return ready;
    }
    return {};
}

std::span<const input_identity> input_set::every_one()
{
    // Static, because the returned span points at it. Being unknown, it matches whatever output it
    // is compared with, so without a list no output is taken for a file that may be emptied.
    static const input_identity any_file{.name = standard_input_name,
                                         .unknown = true};
    if (!has_room())
        return std::span(&any_file, 1);
    if (listed_)
        return std::span(every_.begin(), every_.end());
    listed_ = true;
    for (input_identity &input : every_) {
        if (input.fd >= 0)
            continue;
        // Standard input goes by the one name, whatever word stood for it.
        if (input.name != standard_input_name) {
            // Where this gives no identity, the input matches no output, unlike one marked
            // unknown, which matches them all.
            input.id = identify(input.name);
            continue;
        }
        const auto in = examine(STDIN_FILENO);
        if (in) {
            input.id = in.value().id;
            input.fd = STDIN_FILENO;
        } else {
            input.unknown = true;
        }
    }
    return std::span(every_.begin(), every_.end());
}

// Takes identities afresh and stores none, so it can be asked before the inputs are opened without
// settling the list that every_one() keeps.
const char *input_set::named_one_that_is(const std::optional<file_id> &id) const
{
    if (!id)
        return nullptr;
    // A list of one lets input_that_is() apply its rule here too, in the form that compares no
    // content.
    const auto is = [&](const char *name, std::optional<file_id> input) {
        const input_identity one{name, input};
        return input_that_is(id, std::span(&one, 1)) != nullptr;
    };
    for (const scanned_option &option : line_.options) {
        if (option.letter == 'i' &&
            is(option.argument, identify(option.argument)))
            return option.argument;
    }
    for (const char *word : line_.operands) {
        if (!is_standard_input(word) && is(word, identify(word)))
            return word;
        if (is_standard_input(word)) {
            const auto in = examine(STDIN_FILENO);
            if (in && is(standard_input_name, in.value().id))
                return standard_input_name;
        }
    }
    return nullptr;
}

result<standard_output> input_set::on_standard_output()
{
    const auto out = examine(STDOUT_FILENO);
    if (!out)
        return io_error{io_error::writing, standard_output_name, out.error()};
    const file_facts &facts = out.value();
    // For other kinds, such as a pipe, the input is null and every_one() is not called.
    if (facts.kind != file_kind::regular &&
        facts.kind != file_kind::block_device)
        return standard_output{facts, nullptr};
    return standard_output{
        facts, input_that_is(facts.id, every_one(),
                             [](const input_identity &in, std::uint64_t size) {
                                 return holds_the_same(STDOUT_FILENO, in, size);
                             })};
}

// An intro without a length counts as 0 frames, so a stream has to be measured first. Loop point
// 1000 after 44100 intro frames gives 45100. The sum is unsigned because signed overflow would be
// undefined: 2147483647 plus 1 frame gives -2147483648.
std::int32_t loop_point_of_track(std::int32_t loop_point,
                                 const sample_plan *intro)
{
    if (!intro)
        return loop_point;
    const auto frames =
        static_cast<std::uint32_t>(intro->length.value_or(0) / frame_size);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(loop_point) +
                                     frames);
}
