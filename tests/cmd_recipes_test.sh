#!/usr/bin/env bash
# Runs the recipes for cmd.exe of docs/windows.md exactly as they are
# printed there, under Wine's cmd, with zavrick.exe on its PATH, and checks
# each track against the samples of the WAVE files it was made from.
# Skipped (status 77) where sox is missing.
#
#   tests/cmd_recipes_test.sh ZAVRICK.EXE WINDOWS.MD
set -euo pipefail
zavrick=$(realpath "$1")
readme=$(realpath "$2")
command -v sox >/dev/null || { echo "skipped: sox is not installed"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export WINEPATH="$(winepath -w "$(dirname "$zavrick")")"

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

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
