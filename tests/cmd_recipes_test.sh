#!/usr/bin/env bash
# Runs the README's recipes for cmd.exe exactly as they are printed there,
# under Wine's cmd, with zavrick.exe on its PATH, and checks each track
# against the samples of the WAVE files it was made from. Skipped (status
# 77) where sox is missing.
#
#   tests/cmd_recipes_test.sh ZAVRICK.EXE README
set -euo pipefail
zavrick=$(realpath "$1")
readme=$(realpath "$2")
command -v sox >/dev/null || { echo "skipped: sox is not installed"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export WINEPATH=$(winepath -w "$(dirname "$zavrick")")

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

mkdir pack pack/tracks && cd pack
tone tracks/1.wav 0.2 200 && tone 1.raw 0.2 200 -t raw
tone tracks/2.wav 0.4 400 && tone 2.raw 0.4 400 -t raw
# Blank lines, as editors leave them, and Windows' line ends.
printf '1 0\r\n\r\n2 551250\r\n\r\n' >loops.txt
run cmd-pack
expect "cmd: pack, track 1" game-1.pcm 0 1.raw
expect "cmd: pack, track 2 among blank lines" game-2.pcm 551250 2.raw
# A track that fails stops the pack with a status that says so.
rm game-*.pcm tracks/2.wav && cp tracks/1.wav tracks/3.wav
printf '1 0\r\n2 0\r\n3 0\r\n' >loops.txt
run cmd-pack fails
expect "cmd: failing pack, track 1" game-1.pcm 0 1.raw
expect_missing "cmd: the pack stops at the failed track" game-3.pcm
cd ..

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
