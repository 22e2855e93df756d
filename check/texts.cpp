/*
 * Puts the check run's complaints into words and writes its text to standard output. Failed writes
 * there come back through said(), which reports the reason and turns the outcome into a plain bool
 * for the caller.
 */
#include "check/texts.hpp"

#include <cstring>
#include <string>
#include <unistd.h>

#include "io/report.hpp"

void say(check_complaint what, std::string_view name, int errno_value)
{
    // A string_view need not end in a null character, which %s relies on, so the name is copied;
    // the copy must outlive every report() below.
    const std::string shown_name(name);
    const char *const named = shown_name.c_str();
    switch (what) {
    case check_complaint::cannot_read_folder:
        report(pack_prefix, "can't read the folder %s\n%s", named,
               std::strerror(errno_value));
        break;
    case check_complaint::cannot_write:
        report(pack_prefix, "can't write %s\n%s", named,
               std::strerror(errno_value));
        break;
    case check_complaint::report_is_standard_output:
        report(pack_prefix,
               "%s is standard output, which the table goes to: the page "
               "goes elsewhere",
               named);
        break;
    case check_complaint::report_is_of_the_pack:
        report(pack_prefix,
               "%s is a file of the pack, its list or its ROM: the "
               "page goes elsewhere",
               named);
        break;
    }
}

const sink standard_output{STDOUT_FILENO, "stdout"};

bool said(const outcome &written)
{
    // The outcome holds an error only when it is false, so error() is read only here.
    if (!written)
        say(check_complaint::cannot_write, "stdout",
            written.error().errno_value);
    return static_cast<bool>(written);
}

bool write_standard_output(std::string_view text)
{
    return said(write_text(standard_output, text.data(), text.size()));
}
