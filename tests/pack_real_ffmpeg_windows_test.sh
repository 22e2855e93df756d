#!/usr/bin/env bash
# Runs zavrick-pack.exe under Wine with a real Windows ffmpeg.exe, as a
# Windows pack maker would: from flac, ogg and mp3, with a loop point, an
# intro, and tracks whose level changes (--loudness, gain= and fades),
# which ffmpeg decodes in floating point. The plain tracks must hold the
# samples that this machine's ffmpeg decodes from flac; the pack must reach
# its loudness as this machine's ffmpeg measures it, and its fades must end
# in exact silence. Skipped (status 77) where sox or ffmpeg is missing.
#
#   tests/pack_real_ffmpeg_windows_test.sh ZAVRICK-PACK.EXE FFMPEG.EXE
set -euo pipefail
pack=$(realpath "$1")
windows_ffmpeg=$(realpath "$2")
command -v sox >/dev/null || { echo "skipped: sox is not installed"; exit 77; }
command -v ffmpeg >/dev/null || { echo "skipped: ffmpeg is not installed"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$(realpath "$0")")/support/recipes.sh"
cd "$work"
# The samples that this machine's ffmpeg decodes from SOURCE.
decoded() {
    ffmpeg -nostdin -v error -i "$1" -ar 44100 -ac 2 -c:a pcm_s16le -f s16le -
}
# The integrated loudness of the track FILE, as ffmpeg's ebur128 hears it.
loudness() {
    ffmpeg -nostdin -nostats -f s16le -ar 44100 -ac 2 -skip_initial_bytes 8 \
        -i "$1" -af ebur128 -f null - 2>&1 | awk '$1 == "I:" { value = $2 } END { print value }'
}
near() { # near VALUE TARGET TOLERANCE
    awk -v v="$1" -v t="$2" -v d="$3" 'BEGIN { exit !(v != "" && v - t <= d && t - v <= d) }'
}

sox -R -n -r 48000 -c 2 -b 16 title.flac synth 3 sine 300 vol 0.1
sox -R -n -r 44100 -c 2 -b 16 intro.flac synth 0.5 sine 600 vol 0.5
sox -R -n -r 44100 -c 2 -b 16 boss.wav synth 4 sine 440 vol 0.6
ffmpeg -nostdin -v error -i boss.wav -c:a libvorbis boss.ogg
sox -R -n -r 44100 -c 2 -b 16 quiet.wav synth 4 pinknoise vol 0.02
ffmpeg -nostdin -v error -i quiet.wav -c:a libmp3lame -q:a 4 quiet.mp3
printf 'ROM' >game.sfc
printf '1 title.flac 1s intro.flac\r\n2 boss.ogg 0\r\n3 quiet.mp3 once\r\n' >plain.txt
printf '1 title.flac 1s intro.flac\r\n2 boss.ogg 0 fade-in=0.5s\r\n3 quiet.mp3 once fade-out=1s\r\n4 title.flac 0 gain=-6dB\r\n' >level.txt

run_pack() { # run_pack OPTION... LIST
    wine "$pack" --ffmpeg "$(winepath -w "$windows_ffmpeg")" "$@" game.sfc \
        >table.txt 2>errors.txt
}
status=0
run_pack plain.txt || status=$?
check_that "the plain pack is made" [ "$status" -eq 0 ]
decoded intro.flac >intro.raw && decoded title.flac >title.raw
expect "a flac track with its intro holds the samples decoded here" game-1.pcm \
    $((22050 + 44100)) intro.raw title.raw

status=0
run_pack --loudness -20 level.txt || status=$?
check_that "the leveled pack is made" [ "$status" -eq 0 ]
for n in 1 2 3; do
    check_that "track $n is at -20 LUFS" near "$(loudness game-$n.pcm)" -20 0.5
done
check_that "track 4 is 6 dB under -20 LUFS" near "$(loudness game-4.pcm)" -26 0.5
check_that "track 2's fade starts in silence" [ "$(head -c 12 game-2.pcm | tail -c 4 | od -An -tx1 | tr -d ' \n')" = 00000000 ]
check_that "track 3's fade ends in silence" [ "$(tail -c 4 game-3.pcm | od -An -tx1 | tr -d ' \n')" = 00000000 ]
status=0
run_pack --loudness -20 level.txt || status=$?
check_that "a second run keeps every track" grep -q "^4 tracks: 0 made, 4 kept, 0 failed" <(tr -d '\r' <table.txt)
if [ "$failures" -ne 0 ]; then cat table.txt errors.txt; fi
echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
