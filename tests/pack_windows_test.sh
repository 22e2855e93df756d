#!/usr/bin/env bash
# Runs zavrick-pack.exe under Wine, as a Windows pack maker would, with a
# stand-in for ffmpeg.exe that copies WAVE files: a UTF-8 list without a
# byte order mark, with CR LF line ends, names that cmd would mangle (%,
# !, &, parentheses, a Korean name) and a ROM whose name holds blanks; a
# source that is no audio, and a decoder that crashes part way. Each track
# made must be its source's samples, each failed one must keep the old
# track, and no temporary file may be left. Skipped (status 77) where sox
# is missing.
#
#   tests/pack_windows_test.sh ZAVRICK-PACK.EXE FFMPEG_STANDIN.EXE
set -euo pipefail
pack=$(realpath "$1")
standin=$(realpath "$2")
command -v sox >/dev/null || { echo "skipped: sox is not installed"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$(realpath "$0")")/support/recipes.sh"
cd "$work"

tone 'title(live)&more.wav' 0.2 200 && tone title.raw 0.2 200 -t raw
tone 보스.wav 0.4 400 && tone boss.raw 0.4 400 -t raw
tone intro.wav 0.1 600 && tone intro.raw 0.1 600 -t raw
tone 'a%PATH%z!b!.wav' 0.3 300 && tone percent.raw 0.3 300 -t raw
tone crash.wav 0.3 300
printf 'not audio' >notes.wav
printf 'ROM' >'My Game (USA).sfc'
printf 'old track 4' >'My Game (USA)-4.pcm'
printf 'old track 5' >'My Game (USA)-5.pcm'
printf '1 "title(live)&more.wav" 0\r\n# the boss\r\n\r\n2 보스.wav 0.25s intro.wav\r\n3 a%%PATH%%z!b!.wav 100@88200\r\n4 notes.wav 0\r\n5 crash.wav 0' >tracks.txt

status=0
wine "$pack" --ffmpeg "$(winepath -w "$standin")" tracks.txt 'My Game (USA).sfc' \
    >table.txt 2>errors.txt || status=$?
check_that "the status is 1" [ "$status" -eq 1 ]
expect "track 1, whose name holds ( & and )" 'My Game (USA)-1.pcm' 0 title.raw
expect "track 2, Korean, with its intro" 'My Game (USA)-2.pcm' $((4410 + 11025)) intro.raw boss.raw
expect "track 3, whose name holds %PATH% and !" 'My Game (USA)-3.pcm' 50 percent.raw
check_that "an empty My Game (USA).msu" test -f 'My Game (USA).msu' -a ! -s 'My Game (USA).msu'
check_that "track 4 keeps its old track" grep -qx 'old track 4' 'My Game (USA)-4.pcm'
check_that "track 5 keeps its old track" grep -qx 'old track 5' 'My Game (USA)-5.pcm'
check_that "track 4 is named with ffmpeg's words" grep -q "^zavrick-pack: track 4: Invalid data found when processing input" <(tr -d '\r' <errors.txt)
check_that "the crash is a failure" grep -q "^zavrick-pack: track 5 (crash.wav): ffmpeg crashed with status 0xC0000005 on its source" <(tr -d '\r' <errors.txt)
check_that "the table counts them" grep -q "^5 tracks: 3 made, 2 failed, " <(tr -d '\r' <table.txt)
check_that "the check of what was made warns in the table" grep -q "^       warning: " <(tr -d '\r' <table.txt)
check_that "the table shows the names as written" grep -q "보스.wav" table.txt
check_that "no temporary file is left" [ -z "$(ls -A | grep '^\.' | grep -v '\.zavrick-pack$')" ]
check_that "the record of what was made is kept" test -s '.My Game (USA).zavrick-pack'


# The check of the pack: tracks 4 and 5 are no tracks; the rest is measured.
status=0
wine "$pack" --check --json 'My Game (USA).sfc' tracks.txt >check.json || status=$?
check_that "the check fails on the old tracks" [ "$status" -eq 1 ]
check_that "the check says track 4 is no track" grep -q '"number":4,"file":"My Game (USA)-4.pcm","source":"notes.wav","frames":[0-9]*,"seconds":[0-9.]*,"loop_point":[0-9]*,[^]]*"errors":\[{"kind":"no_magic"' check.json
check_that "the check measures loudness (track 2 is long enough)" grep -q '"number":2,[^}]*"loudness_lufs":-[0-9]' check.json
check_that "the check's table names the files" grep -q ' My Game (USA)-2.pcm$' <(wine "$pack" --check 'My Game (USA).sfc' | tr -d '\r')

# ffmpeg.exe found on the PATH, as a pack maker puts it there.
mkdir on-path && cd on-path
cp ../intro.wav . && printf 'ROM' >game.sfc && printf '7 intro.wav 0\r\n' >tracks.txt
status=0
WINEPATH="$(winepath -w "$(dirname "$standin")")" wine "$pack" -q tracks.txt game.sfc \
    2>errors.txt || status=$?
check_that "ffmpeg.exe is found on the PATH" [ "$status" -eq 0 ]
expect "a track decoded by the ffmpeg.exe on the PATH" game-7.pcm 0 ../intro.raw
cd ..

# A list on another drive that names a source rooted without a drive, run
# from C:, where a decoy of the same path waits: the source is the one on
# the list's drive.
prefix=${WINEPREFIX:-$HOME/.wine}
mkdir -p q/music q/lists "$prefix/drive_c/music"
decoy="$prefix/drive_c/music/zavrick-decoy-$$.wav"
here="$prefix/drive_c/zavrick-test-$$"
mkdir "$here"
ln -sfn "$work/q" "$prefix/dosdevices/q:"
trap 'rm -rf "$work" "$decoy" "$here"; rm -f "$prefix/dosdevices/q:"' EXIT
tone "q/music/zavrick-decoy-$$.wav" 0.2 500 && tone ending.raw 0.2 500 -t raw
tone "$decoy" 0.2 900
printf 'ROM' >q/game.sfc
printf '1 "\\music\\zavrick-decoy-%s.wav" 0\r\n' "$$" >q/lists/tracks.txt
status=0
(cd "$here" && wine "$pack" -q --ffmpeg "$(winepath -w "$standin")" \
    'Q:\lists\tracks.txt' 'Q:\game.sfc' 2>"$work/errors.txt") || status=$?
check_that "a list on Q: makes its pack" [ "$status" -eq 0 ]
expect "a source rooted without a drive is on the list's drive" q/game-1.pcm 0 ending.raw
if [ "$failures" -ne 0 ]; then cat table.txt errors.txt; fi
echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
