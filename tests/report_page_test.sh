#!/usr/bin/env bash
# zavrick-pack --check --report PAGE, in a real browser: headless Chromium
# loads the page with no message on its console, and its screenshot shows
# the table's text and the seams' pictures, not a blank page.
#
#   report_page_test.sh ZAVRICK-PACK [EMULATOR...]
set -euo pipefail
pack=$1
shift
command -v chromium >/dev/null || { echo "no chromium here" >&2; exit 77; }
command -v python3 >/dev/null || { echo "no python3 here" >&2; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# A pack of three tracks: a sine looped at a zero crossing, the same a
# quarter period off (a click), and noise.
python3 - <<'PY'
import math, random, struct
def track(name, frames, loop):
    with open(name, "wb") as f:
        f.write(b"MSU1" + struct.pack("<I", loop))
        f.write(b"".join(struct.pack("<hh", s, s) for s in frames))
sine = [round(8000 * math.sin(2 * math.pi * 1000 * i / 44100)) for i in range(88200)]
track("game-1.pcm", sine, 0)
track("game-2.pcm", sine, 11)
random.seed(1)
track("game-3.pcm", [random.randint(-9000, 9000) for _ in range(88200)], 500)
PY
printf ROM >game.sfc
: >game.msu
status=0
"$@" "$pack" --check --report page.html game.sfc >table.txt || status=$?
[ "$status" -eq 0 ] || { echo "the check failed ($status):"; cat table.txt; exit 1; } >&2
grep -q 'click' table.txt || { echo "no click in the table" >&2; exit 1; }

chromium --headless --no-sandbox --disable-gpu --enable-logging=stderr \
    --v=0 --window-size=1400,900 --screenshot="$work/shot.png" \
    "file://$work/page.html" 2>chromium.log >/dev/null || true
if grep -q 'CONSOLE' chromium.log; then
    echo "the page has messages on the console:" >&2
    grep 'CONSOLE' chromium.log >&2
    exit 1
fi
[ -s shot.png ] || { echo "no screenshot" >&2; exit 1; }

# Counts the screenshot's pixels of text (near black) and of the pictures'
# strokes (the channels' blue and green, the seam's red).
python3 - shot.png <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
at, idat, width, height, kind = 8, b"", 0, 0, 0
while at < len(data):
    size, = struct.unpack(">I", data[at:at + 4])
    name, body = data[at + 4:at + 8], data[at + 8:at + 8 + size]
    if name == b"IHDR":
        width, height, depth, kind = struct.unpack(">IIBB", body[:10])
        assert depth == 8 and kind in (2, 6), (depth, kind)
    elif name == b"IDAT":
        idat += body
    at += 12 + size
raw, bpp = zlib.decompress(idat), 3 if kind == 2 else 4
stride, rows, previous = width * bpp, [], bytearray(width * bpp)
for y in range(height):
    filt, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
    for i in range(stride):
        a = line[i - bpp] if i >= bpp else 0
        b, c = previous[i], previous[i - bpp] if i >= bpp else 0
        if filt == 1: line[i] = (line[i] + a) & 255
        elif filt == 2: line[i] = (line[i] + b) & 255
        elif filt == 3: line[i] = (line[i] + (a + b) // 2) & 255
        elif filt == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    rows.append(line)
    previous = line
text = strokes = seam = 0
for line in rows:
    for x in range(0, stride, bpp):
        r, g, b = line[x], line[x + 1], line[x + 2]
        if r < 60 and g < 60 and b < 60: text += 1
        elif g > 120 and r < 90 and b < 120: strokes += 1
        elif r > 170 and r - g > 70 and r - b > 70: seam += 1
print(f"text {text}, strokes {strokes}, seam {seam}")
assert text > 2000, "no table on the page"
assert strokes > 2000, "no waveform on the page"
assert seam > 50, "no seam marked"
PY
