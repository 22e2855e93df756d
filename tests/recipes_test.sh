#!/usr/bin/env bash
# Runs every recipe of the README exactly as it is printed there, on tones
# made for it, and checks each track against sox's and ffmpeg's own raw
# export of the same audio. Also checks that the manual shows the same
# recipes, and converts what real producers write: a WAVE file tagged by
# libsndfile, and an intro straight from ffmpeg through a pipe. Skipped
# (status 77) where ffmpeg, ffplay, sox or sndfile-metadata-set is
# missing.
#
#   tests/recipes_test.sh ZAVRICK README MANUAL [EMULATOR...]
#
# With an EMULATOR (qemu-user and its options, for a program built for
# another machine), the recipes' zavrick runs under it.
set -euo pipefail
zavrick=$(realpath "$1")
readme=$(realpath "$2")
manual=$(realpath "$3")
shift 3
for tool in ffmpeg ffplay sox sndfile-metadata-set; do
    command -v $tool >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
if [ $# -eq 0 ]; then
    ln -s "$zavrick" "$work/bin/zavrick"
else
    printf '#!/bin/sh\nexec %s "$@"\n' "$(printf '%q ' "$@" "$zavrick")" >"$work/bin/zavrick"
    chmod +x "$work/bin/zavrick"
fi
export PATH="$work/bin:$PATH"

. "$(dirname "$(realpath "$0")")/support/recipes.sh"

# The shell runs each recipe, with the options a script would set.
run_recipe_text() {
    bash -euo pipefail -c "$1"
}

cd "$work"
# What ffmpeg itself makes of SOURCE as the track's raw samples.
raw() { ffmpeg -nostdin -v error -i "$1" -ar 44100 -ac 2 -c:a pcm_s16le -f s16le "$2"; }
# 48 kHz, mono, 24-bit: every recipe must resample and convert it.
source_tone() { sox -R -n -r 48000 -c 1 -b 24 "$1" synth "$2" sine "$3" vol 0.5; }

mkdir one && cd one
source_tone song.flac 0.4 440 && raw song.flac song.raw
run one
expect "one track through ffmpeg" game-1.pcm 0 song.raw
cd ..

mkdir intro && cd intro
source_tone intro.flac 0.3 300 && raw intro.flac intro.raw
source_tone loop.flac 0.5 500 && raw loop.flac loop.raw
intro_frames=$(($(stat -c %s intro.raw) / 4))
# Three times over: the two ffmpegs share standard input.
for try in 1 2 3; do
    rm -f game-2.pcm
    run intro
    expect "intro and loop point, try $try" game-2.pcm $((intro_frames + 551250)) intro.raw loop.raw
done
cd ..

mkdir pack && cd pack
save track.sh track.sh
source_tone title.flac 0.2 200 && raw title.flac title.raw
sox -R -n -r 44100 -c 2 -b 16 stage1.wav synth 0.4 sine 400 vol 0.5
ffmpeg -nostdin -v error -i stage1.wav -c:a libmp3lame -q:a 4 stage1-loop.mp3
raw stage1-loop.mp3 stage1.raw
raw stage1.wav stage1-wav.raw
source_tone stage1-intro.flac 0.1 600 && raw stage1-intro.flac stage1-intro.raw
printf 'not audio' >notes.txt
# Windows line ends, blank lines, a comment, blanks at the ends of lines,
# a source that is missing, one that is no audio, and a WAVE source.
printf '# the title\r\n1 title.flac 0\r\n\r\n2 stage1-loop.mp3 551250 stage1-intro.flac  \r\n3 missing.flac 0\r\n4 notes.txt 0\r\n5 stage1.wav 0\r\n' >tracks.txt
for recipe in pack pack-parallel; do
    rm -f game-*.pcm
    run $recipe fails
    expect "$recipe: track 1" game-1.pcm 0 title.raw
    expect "$recipe: track 2, with its intro" game-2.pcm \
        $(($(stat -c %s stage1-intro.raw) / 4 + 551250)) stage1-intro.raw stage1.raw
    expect "$recipe: track 5, from a WAVE file" game-5.pcm 0 stage1-wav.raw
    for bad in "3: can't decode missing.flac" "4: can't decode notes.txt"; do
        if grep -q "^track $bad\$" recipe.err; then
            echo "ok: $recipe names track $bad"; passes=$((passes + 1))
        else
            echo "FAILED: $recipe does not name track $bad"; cat recipe.err; failures=$((failures + 1))
        fi
    done
done
run check
if [ "$(cat recipe.out)" = "loop point $(($(stat -c %s stage1-intro.raw) / 4 + 551250)), 0 s, PAST THE END" ]; then
    echo "ok: check"; passes=$((passes + 1))
else
    echo "FAILED: check says: $(cat recipe.out)"; failures=$((failures + 1))
fi
# With no sound card: play's stand-in is sox, which writes what it would
# play to played.raw, and ffplay plays to SDL's device that plays nothing.
printf '%s\n' '#!/usr/bin/env bash' 'args=()' \
    'while [ $# -gt 0 ] && [ ! -f "$1" ]; do args+=("$1"); shift; done' \
    'exec sox "${args[@]}" "$1" -t raw played.raw "${@:2}"' >"$work/bin/play"
chmod +x "$work/bin/play"
SDL_AUDIODRIVER=dummy run listen
if cmp -s played.raw <(cat stage1-intro.raw stage1.raw); then
    echo "ok: listen: play plays the samples alone"; passes=$((passes + 1))
else
    echo "FAILED: listen: play does not play the track's samples"; failures=$((failures + 1))
fi
cd ..

# A WAVE file as libsndfile (and so Audacity) tags it, with a LIST chunk
# behind the samples: the track holds the samples alone.
mkdir tagged && cd tagged
tone plain.wav 0.3 330 && tone plain.raw 0.3 330 -t raw
sndfile-metadata-set --str-title "A title" plain.wav tagged.wav
if grep -q 'LIST' <(tail -c 64 tagged.wav); then
    zavrick -o tagged.pcm tagged.wav
    expect "a WAVE file tagged by libsndfile" tagged.pcm 0 plain.raw
else
    echo "FAILED: libsndfile wrote no LIST chunk at the end"; failures=$((failures + 1))
fi
cd ..

# An intro straight from ffmpeg, whose length a pipe does not tell, counts
# just as the same intro from a file does.
mkdir intro-pipe && cd intro-pipe
sox -R -n -r 48000 -c 1 -b 24 intro.flac synth 0.3 sine 300 vol 0.5
tone loop.wav 0.5 500
ffmpeg -v error -i intro.flac -map_metadata -1 -fflags +bitexact -ar 44100 -ac 2 -c:a pcm_s16le intro.wav
ffmpeg -v error -i intro.flac -ar 44100 -ac 2 -c:a pcm_s16le -f s16le intro.raw
zavrick -l 100 -i intro.wav -o from-file.pcm loop.wav
zavrick -l 100 -i <(ffmpeg -v error -i intro.flac -map_metadata -1 -fflags +bitexact \
    -ar 44100 -ac 2 -c:a pcm_s16le -f wav -) -o from-pipe.pcm loop.wav
sox loop.wav -t raw loop.raw
expect "an intro from a file" from-file.pcm $((100 + $(stat -c %s intro.raw) / 4)) intro.raw loop.raw
expect "an intro through a pipe" from-pipe.pcm $((100 + $(stat -c %s intro.raw) / 4)) intro.raw loop.raw
cd ..

# The manual's examples are the same commands, with long lines continued.
examples=$(sed 's/\\e$/\\/' "$manual" | awk '/^\.Bd -literal/ { inside = 1; next } /^\.Ed/ { inside = 0 } inside' |
    sed -e ':a' -e '/\\$/N; s/ *\\\n */ /; ta')
for name in intro; do
    if [[ "$examples" == *"$(recipe $name)"* ]]; then
        echo "ok: the manual shows recipe $name"
        passes=$((passes + 1))
    else
        echo "FAILED: the manual's examples lack recipe $name"
        failures=$((failures + 1))
    fi
done

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
