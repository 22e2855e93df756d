// The words of the check run, and the prefix and standard output that both
// of zavrick-pack's runs share. Names are shown as io/report shows them.
#pragma once

#include <string_view>

#include "io/file.hpp"

inline constexpr char pack_prefix[] = "zavrick-pack: ";

enum class check_complaint {
    cannot_read_folder,        // the ROM's, to check its pack; and the reason
    cannot_write,              // the page or stdout, and the reason
    report_is_of_the_pack,     // the page would be written over a file it read
    report_is_standard_output, // which holds the table
};
void say(check_complaint what, std::string_view name, int errno_value = 0);

// Standard output, where both runs write their tables.
extern const sink standard_output;
// Whether what was to go to standard output went; says "can't write
// stdout" and the reason where not.
bool said(const outcome &written);
// Writes `text` to standard output as text, as said() says.
bool write_standard_output(std::string_view text);
