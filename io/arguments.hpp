// The command line as Windows hands it over, in UTF-16, taken as the
// programs take it: UTF-8. Windows only.
#pragma once

// The arguments in UTF-8, with their count in `count`; an unpaired
// surrogate is kept as io/utf16.hpp says, so that such a name can be shown
// but opens no file. A command line holds at most 32767 UTF-16 units, so
// the arguments fit whatever they are, and nothing is allocated. Called
// once.
const char *const *arguments_in_utf8(int argc, wchar_t **argv, int &count);
