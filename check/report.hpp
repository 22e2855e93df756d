// What a pack's check says, in three forms over the same facts: the table
// for a terminal, one JSON object for scripts, and one self-contained HTML
// page with a picture and a player of each loop seam. Names are shown as
// io/report shows them, safely, in the table and the page, and as JSON strings
// (what is no UTF-8 as U+FFFD) in the object.
#pragma once

#include <string>

#include "check/check_pack.hpp"

// The pack's errors, then a line for each track with its errors and
// warnings spelt out under it, and a closing line that counts them.
std::string check_table(const pack_check &pack);

// The same facts as one JSON object, with a newline after it.
std::string check_json(const pack_check &pack);

// The same table as a page that loads nothing from elsewhere, with the
// waveform 20 ms before each track's end joined to 20 ms after its loop
// point drawn beside it, the seam marked, the same 1 ms on each side, and
// a player of the track's last 2 s and then 2 s from its loop point,
// where the check kept them.
std::string check_html(const pack_check &pack);
