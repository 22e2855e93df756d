#!/usr/bin/env bash
# Runs the recipes for cmd.exe of docs/windows.md exactly as they are
# printed there, under Wine's cmd, with zavrick.exe on its PATH and, for
# ffmpeg, a stand-in that copies WAVE files, and checks each track against
# the samples of the WAVE files it was made from. Skipped (status 77)
# where sox is missing.
#
#   tests/cmd_recipes_test.sh ZAVRICK.EXE WINDOWS.MD FFMPEG_STANDIN.EXE
set -euo pipefail
zavrick=$(realpath "$1")
readme=$(realpath "$2")
standin=$(realpath "$3")
command -v sox >/dev/null || { echo "skipped: sox is not installed"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export WINEPATH="$(winepath -w "$(dirname "$zavrick")");$(winepath -w "$(dirname "$standin")")"

. "$(dirname "$(realpath "$0")")/support/recipes.sh"

# cmd runs each recipe as a batch file, with the line ends it expects.
run_recipe_text() {
    printf '%s\n' "$1" | sed 's/$/\r/' >recipe.cmd
    wine cmd /c recipe.cmd
}

cd "$work"
mkdir one && cd one
tone song.wav 0.7 440 && tone song.raw 0.7 440 -t raw
run cmd-one
expect "cmd: one file" game-1.pcm 0 song.raw
cd ..

mkdir intro && cd intro
tone intro.wav 0.3 300 && tone intro.raw 0.3 300 -t raw
tone loop.wav 0.5 500 && tone loop.raw 0.5 500 -t raw
run cmd-intro
expect "cmd: intro and loop point" game-2.pcm $((13230 + 551250)) intro.raw loop.raw
cd ..

mkdir pack && cd pack
tone 'title(live)&more.wav' 0.2 200 && tone title.raw 0.2 200 -t raw
tone 보스.wav 0.4 400 && tone boss.raw 0.4 400 -t raw
tone intro.wav 0.1 600 && tone intro.raw 0.1 600 -t raw
tone 'a%PATH%z.wav' 0.3 300 && tone percent.raw 0.3 300 -t raw
# Windows' line ends, a comment, a blank line, cmd's own ( and &, an
# intro, a Korean name, a name that holds %PATH%, and a missing source.
# Wine's cmd decodes the file as UTF-8 only after a byte order mark,
# whatever chcp says; Windows' cmd decodes it by chcp, and the mark is
# here only for Wine's sake.
printf '\xef\xbb\xbf1 title(live)&more.wav 0\r\n# the boss\r\n\r\n2 보스.wav 551250 intro.wav\r\n3 a%%PATH%%z.wav 0\r\n4 missing.wav 0\r\n' >tracks.txt
run cmd-pack fails
expect "cmd: pack, track 1" game-1.pcm 0 title.raw
expect "cmd: pack, track 2, with a Korean name and its intro" game-2.pcm $((4410 + 551250)) intro.raw boss.raw
expect "cmd: pack, track 3, whose name holds %PATH%" game-3.pcm 0 percent.raw
if tr -d '\r' <recipe.out | grep -qx "track 4: can't decode missing.wav"; then
    echo "ok: cmd: pack names the track that failed"; passes=$((passes + 1))
else
    echo "FAILED: cmd: pack does not name track 4"; cat recipe.out; failures=$((failures + 1))
fi
leftovers=$(ls | grep -v -x -e tracks.txt -e recipe.cmd -e recipe.out -e recipe.err -e 'game-[123].pcm' -e '.*\.wav' -e '.*\.raw' || true)
if [ -z "$leftovers" ]; then
    echo "ok: cmd: pack makes no other file"; passes=$((passes + 1))
else
    echo "FAILED: cmd: pack made $leftovers"; failures=$((failures + 1))
fi
cd ..

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
