#!/usr/bin/env python3
"""Prints io/unicode_forms_table.inc: the canonical decompositions, fully
decomposed, of the letters that names most often hold in either Unicode
form: Latin, Greek, Cyrillic and kana. Hangul syllables decompose by rule
in io/unicode_forms.cpp, and need no table.

    python3 cmake/unicode_forms.py >io/unicode_forms_table.inc
"""
import unicodedata

RANGES = [(0xC0, 0x24F), (0x370, 0x3FF), (0x400, 0x4FF), (0x1E00, 0x1EFF),
          (0x1F00, 0x1FFF), (0x3040, 0x30FF)]


def decomposed(code):
    fields = unicodedata.decomposition(chr(code)).split()
    if not fields or fields[0].startswith('<'):
        return None
    out = []
    for field in fields:
        part = int(field, 16)
        out.extend(decomposed(part) or [part])
    return out


print('// Made by cmake/unicode_forms.py from Unicode %s; do not edit.'
      % unicodedata.unidata_version)
for first, last in RANGES:
    for code in range(first, last + 1):
        parts = decomposed(code)
        if parts:
            print('{0x%04X, {%s}},' % (code, ', '.join('0x%04X' % p
                                                        for p in parts)))
