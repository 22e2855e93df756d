#!/usr/bin/env bash
# Runs every recipe of the README exactly as it is printed there, on tones
# made for it, and checks each track against sox's and ffmpeg's own raw
# export of the same audio. Also checks that the manual shows the same
# recipes, and converts what real producers write: a WAVE file tagged by
# libsndfile, and an intro straight from ffmpeg through a pipe. Skipped
# (status 77) where ffmpeg, ffplay, sox or sndfile-metadata-set is
# missing.
#
#   tests/recipes_test.sh ZAVRICK ZAVRICK-PACK README MANUAL [EMULATOR...]
#
# With an EMULATOR (qemu-user and its options, for programs built for
# another machine), the recipes' zavrick and zavrick-pack run under it.
set -euo pipefail
zavrick=$(realpath "$1")
zavrick_pack=$(realpath "$2")
readme=$(realpath "$3")
manual=$(realpath "$4")
shift 4
for tool in ffmpeg ffplay sox sndfile-metadata-set; do
    command -v $tool >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
for program in "$zavrick" "$zavrick_pack"; do
    name=$(basename "$program")
    if [ $# -eq 0 ]; then
        ln -s "$program" "$work/bin/$name"
    else
        printf '#!/bin/sh\nexec %s "$@"\n' "$(printf '%q ' "$@" "$program")" >"$work/bin/$name"
        chmod +x "$work/bin/$name"
    fi
done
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
# The track recipes on the intro's track, whose loop point lies past its
# end.
run check
if [ "$(cat recipe.out)" = "loop point $((intro_frames + 551250)), 0 s, PAST THE END" ]; then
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
if cmp -s played.raw <(cat intro.raw loop.raw); then
    echo "ok: listen: play plays the samples alone"; passes=$((passes + 1))
else
    echo "FAILED: listen: play does not play the track's samples"; failures=$((failures + 1))
fi
cd ..

# The README's pack: its tracks.txt as printed, from flac, mp3 and ogg,
# with an intro and a ROM whose name holds blanks and parentheses.
mkdir pack && cd pack
save tracks.txt tracks.txt
source_tone title.flac 0.4 200 && raw title.flac title.raw
sox -R -n -r 44100 -c 2 -b 16 stage1.wav synth 13 sine 400 vol 0.5
ffmpeg -nostdin -v error -i stage1.wav -c:a libmp3lame -q:a 4 "Stage 1 loop.mp3"
raw "Stage 1 loop.mp3" stage1.raw
sox -R -n -r 44100 -c 2 -b 16 intro1.wav synth 0.3 sine 600 vol 0.5
ffmpeg -nostdin -v error -i intro1.wav -c:a libmp3lame -q:a 4 "Stage 1 intro.mp3"
raw "Stage 1 intro.mp3" stage1-intro.raw
source_tone boss.wav 13 700 && ffmpeg -nostdin -v error -i boss.wav -c:a libvorbis boss.ogg
raw boss.ogg boss.raw
printf 'ROM' >"My Game (USA).sfc"
run pack
expect "pack: track 1" "My Game (USA)-1.pcm" 0 title.raw
expect "pack: track 2, with its intro" "My Game (USA)-2.pcm" \
    $(($(stat -c %s stage1-intro.raw) / 4 + 562275)) stage1-intro.raw stage1.raw
expect "pack: track 3" "My Game (USA)-3.pcm" 551250 boss.raw
if [ -f "My Game (USA).msu" ] && [ ! -s "My Game (USA).msu" ]; then
    echo "ok: pack: an empty My Game (USA).msu"; passes=$((passes + 1))
else
    echo "FAILED: pack: no empty My Game (USA).msu"; failures=$((failures + 1))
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
