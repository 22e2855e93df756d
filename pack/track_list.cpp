/*
 * Turns the text of a list into tracks and errors, one line at a time. A line goes through
 * read_line in stages: its characters are checked, line_reader cuts it into fields, the first
 * three are read as number, source and loop, and take_the_rest adds the intro and options and
 * compares the times. The first stage that finds something wrong ends the line with a single
 * error. parse_track_list counts the lines and makes the one check across them, that no two tracks
 * share a number. Helpers that don't know the line number leave 0 in their errors, which read_line
 * replaces.
 */
#include "pack/track_list.hpp"

#include <algorithm>
#include <map>

#include "io/utf8.hpp"
#include "pack/lines.hpp"

namespace {

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

// One line cut into fields, or the first error in it.
struct line_reader {
    // What is still to be cut. column is the place of its first character, so the two change
    // together, in take alone.
    std::string_view rest;
    unsigned line;
    unsigned column = 1;
    std::optional<list_error> error{};

    list_error make_error(list_problem problem, std::string field = {}) const
    {
        return list_error{line, column, problem, std::move(field)};
    }

    // Takes one character off the rest into `out`, if given.
    void take(std::string *out)
    {
        // check_characters has passed the line before a reader sees it, so a step is a whole
        // character: after "é" column is one higher, though two bytes are gone. Callers make sure
        // that rest is not empty.
        std::size_t size = 1;
        utf8::take_code_point(rest, size);
        if (out)
            out->append(rest.substr(0, size));
        rest.remove_prefix(size);
        ++column;
    }

    void skip_blanks()
    {
        while (!rest.empty() && is_blank(rest[0]))
            take(nullptr);
    }

    // The next field, or nothing at the end of the line or a comment, or
    // when `error` is set.
    std::optional<list_field> next()
    {
        skip_blanks();
        // "#" counts only where a field would start; in "a#b" it belongs to the name. column is
        // left at the "#" or one past the last character, and read_line reports a missing source
        // or loop there.
        if (rest.empty() || rest[0] == '#')
            return std::nullopt;
        list_field field{{}, column};
        if (rest[0] == '"')
            return quoted(field);
        while (!rest.empty() && !is_blank(rest[0])) {
            // Quotes have to open a field, so start="8" ends here and is not read as an option.
            if (rest[0] == '"') {
                error = make_error(list_problem::quote_inside_field);
                return std::nullopt;
            }
            take(&field.text);
        }
        return field;
    }

    std::optional<list_field> quoted(list_field field)
    {
        field.quoted = true;
        // Kept because column has reached the end of the line by the time the closing quote is
        // missed.
        const unsigned opened = column;
        take(nullptr);
        for (;;) {
            if (rest.empty()) {
                error = make_error(list_problem::unclosed_quote);
                error->column = opened;
                return std::nullopt;
            }
            if (rest[0] == '"')
                break;
            // \" is a quote; any other backslash is itself, as in a path
            // that Windows copies in quotes.
            if (rest[0] == '\\' && rest.size() >= 2 && rest[1] == '"')
                take(nullptr);
            // Either a plain character or the quote whose backslash was just dropped: "a \"b\""
            // gives a "b". Taking that quote here keeps the loop from seeing it as the closing
            // one.
            take(&field.text);
        }
        take(nullptr);
        if (!rest.empty() && !is_blank(rest[0])) {
            error = make_error(list_problem::text_after_quote);
            return std::nullopt;
        }
        return field;
    }
};

// The first byte of `line` that is no UTF-8, or a control character, as
// an error at its column.
std::optional<list_error> check_characters(std::string_view line,
                                           unsigned number)
{
    // Runs over the whole line before it is cut, so a bad byte inside a comment is an error too.
    unsigned column = 1;
    while (!line.empty()) {
        std::size_t size = 1;
        const auto code = utf8::take_code_point(line, size);
        if (!code || utf8::is_surrogate(*code))
            return list_error{number, column, list_problem::not_utf8};
        if ((*code < 0x20 && *code != '\t') || *code == 0x7F)
            return list_error{number, column, list_problem::control_character};
        line.remove_prefix(size);
        ++column;
    }
    return std::nullopt;
}

// Takes digits only, with no sign or blank, and says through problem what is wrong when it returns
// nothing. Leading zeros are dropped, so "07" is track 7 and collides with "7".
std::optional<unsigned> parse_number(const std::string &text,
                                     list_problem &problem)
{
    unsigned long value = 0;
    if (text.empty()) {
        problem = list_problem::bad_number;
        return std::nullopt;
    }
    for (const char c : text) {
        if (c < '0' || c > '9') {
            problem = list_problem::bad_number;
            return std::nullopt;
        }
        value = value * 10 + static_cast<unsigned long>(c - '0');
        // Tested after each digit, which keeps value from overflowing however long the text is: it
        // is at most 65535 before a step and 655359 after it.
        if (value > highest_track_number) {
            problem = list_problem::number_too_large;
            return std::nullopt;
        }
    }
    return static_cast<unsigned>(value);
}

// Whether `field`, an INTRO, is more likely the rest of a loop point
// written with a blank ("8 s", "1 500"): a unit or a number, unquoted.
bool looks_like_a_loop(const list_field &field)
{
    // Quotes are how a list names an INTRO file that really is called "s" or "1500".
    if (field.quoted)
        return false;
    const std::string &text = field.text;
    // all_of is true for an empty text, but an unquoted field has at least one character.
    return text == "s" || text == "ms" ||
           std::all_of(text.begin(), text.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

// gain='s value: a number of decibels with its unit, a sign where it is
// to be, "-6dB", "+1.5dB", "0dB", from -60 to +60.
std::optional<double> read_gain(std::string_view text)
{
    if (!text.ends_with("dB") && !text.ends_with("db") && !text.ends_with("DB"))
        return std::nullopt;
    // Cuts the two letters of the unit, so "-6dB" is read as "-6". Both limits are allowed values.
    const auto gain = read_decimal(text.substr(0, text.size() - 2));
    if (!gain || *gain < -60 || *gain > 60)
        return std::nullopt;
    return gain;
}

// Whether `field` is an option, KEY=VALUE, rather than a name: an
// unquoted word with "=" in it.
bool is_option(const list_field &field)
{
    // An INTRO whose file name holds "=" therefore needs quotes, or it is read as an option.
    return !field.quoted && field.text.find('=') != std::string::npos;
}

// Takes the option `field` into `track`; what is wrong with it, but for
// its line.
std::optional<list_error> take_option(const list_field &field,
                                      track_entry &track)
{
    // Callers have asked is_option, so there is an "=" to find. The first one splits the field;
    // later ones stay in the value.
    const auto equals = field.text.find('=');
    const std::string_view key = std::string_view(field.text).substr(0, equals);
    const std::string_view value =
        std::string_view(field.text).substr(equals + 1);
    // Points at the member of track that the key fills, so that the four times share the checks
    // below. Null means a key that is none of them.
    std::optional<std::uint32_t> *slot = key == "start"      ? &track.start
                                         : key == "end"      ? &track.end
                                         : key == "fade-in"  ? &track.fade_in
                                         : key == "fade-out" ? &track.fade_out
                                                             : nullptr;
    const auto error = [&](list_problem problem) {
        return list_error{0, field.column, problem, field.text};
    };
    // Handled apart from the others because its value is decibels, not a time.
    if (key == "gain") {
        if (track.gain_db)
            return list_error{0, field.column, list_problem::option_twice,
                              std::string(key)};
        track.gain_db = read_gain(value);
        if (!track.gain_db)
            return error(list_problem::bad_gain);
        return std::nullopt;
    }
    if (!slot)
        return list_error{0, field.column, list_problem::unknown_option,
                          std::string(key)};
    // Comes before the value is read, so a repeated key is reported as such even if its second
    // value is bad.
    if (*slot)
        return list_error{0, field.column, list_problem::option_twice,
                          std::string(key)};
    const auto frames = read_loop_point(value);
    if (!frames) {
        list_error bad = error(list_problem::bad_option);
        bad.loop = frames.error();
        return bad;
    }
    *slot = frames.value();
    // Columns are kept for check_trims, which runs when the option fields are no longer at hand.
    if (key == "end")
        track.end_column = field.column;
    // With both fades given, the later one on the line sets the column.
    if (key.starts_with("fade"))
        track.fade_column = field.column;
    return std::nullopt;
}

// Whether the track's start, end and loop point lie in that order.
std::optional<list_error> check_trims(const track_entry &track)
{
    const auto at_loop = [&](list_problem problem) {
        return list_error{0, track.loop_field.column, problem,
                          track.loop_field.text};
    };
    // An end equal to the start is refused too, as the track would have no frames. Past this test,
    // end minus start can't wrap.
    if (track.start && track.end && *track.end <= *track.start)
        return list_error{
            0, track.end_column, list_problem::start_after_end, {}};
    // For "once" and "tags", loop is only the 0 that read_line filled in, which would lie before
    // any later start. A loop with "~" is compared as written.
    const bool loops = track.plays == playing::loops &&
                       track.choice != loop_choice::from_source;
    // The loop may be at start but not at end: with start 1000 and end 5000, 1000 to 4999 pass.
    if (loops && track.start && track.loop < *track.start)
        return at_loop(list_problem::loop_before_start);
    if (loops && track.end && track.loop >= *track.end)
        return at_loop(list_problem::loop_after_end);
    // Added in 64 bits, since two 32-bit lengths can wrap.
    const std::uint64_t fades =
        std::uint64_t{track.fade_in.value_or(0)} + track.fade_out.value_or(0);
    // Without an end the length is not known here, so the fades are not judged. From 1000 to 5000,
    // fades of 2000 and 2000 frames just fit.
    if (track.end && fades > *track.end - track.start.value_or(0))
        return list_error{
            0, track.fade_column, list_problem::fade_too_long, {}};
    return std::nullopt;
}

// Takes what follows LOOP into `track`: the INTRO, where a name comes
// first, then the options; what is wrong, but for its line.
std::optional<list_error> take_the_rest(std::vector<list_field> &fields,
                                        track_entry &track)
{
    // The first three fields have already been moved into track and must not be read from here on.
    std::size_t next = 3;
    if (fields.size() > 3 && !is_option(fields[3])) {
        if (looks_like_a_loop(fields[3]))
            return list_error{0, fields[3].column,
                              list_problem::intro_like_a_loop, fields[3].text};
        track.intro = std::move(fields[next++]);
    }
    for (; next < fields.size(); ++next) {
        if (!is_option(fields[next]))
            return list_error{0, fields[next].column,
                              list_problem::too_many_fields, fields[next].text};
        if (auto bad = take_option(fields[next], track))
            return bad;
    }
    // Waits until the last option is in, so that their order on the line doesn't matter.
    return check_trims(track);
}

// The track on `text`, line `number`, or nothing for a line without one;
// an error goes into `errors`.
std::optional<track_entry> read_line(std::string_view text, unsigned number,
                                     std::vector<list_error> &errors)
{
    if (auto bad = check_characters(text, number)) {
        errors.push_back(std::move(*bad));
        return std::nullopt;
    }
    line_reader reader{text, number};
    std::vector<list_field> fields;
    while (auto field = reader.next())
        fields.push_back(std::move(*field));
    // next returns nothing both at the end of a line and at an error, so this has to be asked
    // before the fields are trusted to be complete.
    if (reader.error) {
        errors.push_back(std::move(*reader.error));
        return std::nullopt;
    }
    // A blank line, or one with only a comment: neither a track nor an error.
    if (fields.empty())
        return std::nullopt;
    if (fields.size() < 3) {
        errors.push_back(reader.make_error(fields.size() == 1
                                               ? list_problem::no_source
                                               : list_problem::no_loop));
        return std::nullopt;
    }
    track_entry track{.line = number};
    auto fail = [&](const list_field &field, list_problem problem) {
        errors.push_back(list_error{number, field.column, problem, field.text});
        return std::nullopt;
    };
    list_problem problem{};
    const auto track_number = parse_number(fields[0].text, problem);
    if (!track_number)
        return fail(fields[0], problem);
    // Only a pair of quotes with nothing between them gives an empty text. An empty number was
    // already refused by parse_number.
    for (std::size_t name : {std::size_t{1}, std::size_t{3}}) {
        if (name < fields.size() && fields[name].text.empty())
            return fail(fields[name], list_problem::empty_name);
    }
    const bool once = fields[2].text == "once";
    const bool tags = fields[2].text == "tags";
    const bool nearby = fields[2].text.starts_with('~');
    // "once" and "tags" carry no time, so they get 0 and skip the reader. A leading "~" is taken
    // off first: "~1500" is read as "1500".
    const auto loop =
        once || tags
            ? result<std::uint32_t, loop_problem>(0u)
            : read_loop_point(
                  std::string_view(fields[2].text).substr(nearby ? 1 : 0));
    if (!loop) {
        fail(fields[2], list_problem::bad_loop);
        // fail has just added the error, so back() is the one that needs the reason.
        errors.back().loop = loop.error();
        return std::nullopt;
    }
    track.number = *track_number;
    // Moved only now, since fail copies text and column out of these fields.
    track.number_field = std::move(fields[0]);
    track.source = std::move(fields[1]);
    track.loop_field = std::move(fields[2]);
    track.loop = loop.value();
    track.plays = once ? playing::once : playing::loops;
    track.choice = nearby ? loop_choice::nearby
                   : tags ? loop_choice::from_source
                          : loop_choice::as_written;
    if (auto bad = take_the_rest(fields, track)) {
        bad->line = number;
        errors.push_back(std::move(*bad));
        return std::nullopt;
    }
    return track;
}

} // namespace

track_list parse_track_list(std::string_view text)
{
    // Removed before any counting, so that column 1 is the first character of the list itself.
    constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
    if (text.starts_with(byte_order_mark))
        text.remove_prefix(byte_order_mark.size());
    track_list list;
    // Filled only by lines that read_line accepts; a line with an error doesn't claim its number.
    std::map<unsigned, unsigned> first_line_of;
    for (unsigned number = 1; !text.empty(); ++number) {
        const std::string_view line = take_line(text);
        auto track = read_line(line, number, list.errors);
        if (!track)
            continue;
        const auto [first, fresh] =
            first_line_of.emplace(track->number, number);
        if (!fresh) {
            list.errors.push_back(list_error{
                number, track->number_field.column,
                list_problem::duplicate_number, track->number_field.text,
                loop_problem::not_a_loop_point, first->second});
            continue;
        }
        list.tracks.push_back(std::move(*track));
    }
    return list;
}
