// Names in either of Unicode's canonical forms: "Café" written with "é"
// as one character (NFC, as Windows and Linux keyboards type it) or as
// "e" and a combining accent (NFD, as macOS names files). Both look the
// same, but are other bytes, so one never opens the other's file.
#pragma once

#include <string>
#include <string_view>

// `utf8` in a decomposed form of its own: each letter of Latin, Greek,
// Cyrillic, kana or Hangul decomposed, and each run of combining marks in
// the order of its code points, so that two names that differ only in
// their form come out the same. Bytes that are no UTF-8 stay as they are.
std::string decomposed(std::string_view utf8);

// Whether `a` and `b` are other bytes for the same name.
bool same_name_in_another_form(std::string_view a, std::string_view b);
