#!/usr/bin/env bash
# Runs every recipe of the README exactly as it is printed there, on tones
# made for it, and checks each track against sox's and ffmpeg's own raw
# export of the same audio. Also checks that the manual shows the same
# recipes, and converts what real producers write: a WAVE file tagged by
# libsndfile, and an intro straight from ffmpeg through a pipe. Skipped
# (status 77) where ffmpeg, sox or sndfile-metadata-set is missing.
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
for tool in ffmpeg sox sndfile-metadata-set; do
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
# 48 kHz, mono, 24-bit: every recipe must resample and convert it.
sox -R -n -r 48000 -c 1 -b 24 song.flac synth 0.7 sine 440 vol 0.5

for name in ffmpeg ffmpeg-pipe sox; do
    mkdir "$name" && cp song.flac "$name/" && (cd "$name" && run "$name")
done
ffmpeg -v error -i song.flac -ar 44100 -ac 2 -c:a pcm_s16le -f s16le ffmpeg.raw
sox -R song.flac -b 16 -e signed-integer -c 2 -r 44100 -t raw sox.raw
expect "ffmpeg to a WAVE file" ffmpeg/game-1.pcm 0 ffmpeg.raw
expect "ffmpeg through a pipe" ffmpeg-pipe/game-1.pcm 0 ffmpeg.raw
expect "sox" sox/game-1.pcm 0 sox.raw

# Run again on other audio, the ffmpeg recipe converts the new song, not
# the WAVE file that the first run left.
sox -R -n -r 48000 -c 1 -b 24 ffmpeg/song.flac synth 0.4 sine 660 vol 0.5
(cd ffmpeg && run ffmpeg)
ffmpeg -v error -i ffmpeg/song.flac -ar 44100 -ac 2 -c:a pcm_s16le -f s16le again.raw
expect "ffmpeg again, on new audio" ffmpeg/game-1.pcm 0 again.raw

mkdir intro && cd intro
tone intro.wav 0.3 300 && tone intro.raw 0.3 300 -t raw
tone loop.wav 0.5 500 && tone loop.raw 0.5 500 -t raw
run intro
expect "intro and loop point" game-2.pcm $((13230 + 551250)) intro.raw loop.raw
cd ..

mkdir pack pack/tracks && cd pack
tone tracks/1.wav 0.2 200 && tone 1.raw 0.2 200 -t raw
tone tracks/2.wav 0.4 400 && tone 2.raw 0.4 400 -t raw
# Blank lines, as editors leave them, are skipped.
printf '1 0\n\n2 551250\n\n' >loops.txt
run pack
expect "pack, track 1" game-1.pcm 0 1.raw
expect "pack, track 2 among blank lines" game-2.pcm 551250 2.raw
rm game-*.pcm
printf '1 0\n2 551250' >loops.txt
run pack
expect "pack, track 1" game-1.pcm 0 1.raw
expect "pack, track 2 on a last line without a newline" game-2.pcm 551250 2.raw
# A track that fails stops the loop with a status that says so.
rm game-*.pcm tracks/2.wav && cp tracks/1.wav tracks/3.wav
printf '1 0\n2 0\n3 0\n' >loops.txt
run pack fails
expect "failing pack, track 1" game-1.pcm 0 1.raw
expect_missing "the pack stops at the failed track" game-3.pcm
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
for name in ffmpeg ffmpeg-pipe sox intro pack; do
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
