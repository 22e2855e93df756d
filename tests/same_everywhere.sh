#!/usr/bin/env bash
# Runs two builds of zavrick, this machine's and one for another machine
# (under its emulator), on the cases where machines differ: byte order, the
# width of off_t and long, how a number past 32 bits is clamped. Each case
# must end with the same status, the same track and the same messages.
#
#   tests/same_everywhere.sh ZAVRICK OTHER_ZAVRICK [EMULATOR...]
set -euo pipefail
here=$(realpath "$1")
other=$(realpath "$2")
shift 2
emulator=("$@")

. "$(dirname "$(realpath "$0")")/support/le32.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# wav FILE FRAMES [FORMAT CHANNELS RATE BITS [DATA_ID [DECLARED]]]: a
# canonical header and FRAMES frames of counting bytes.
wav() {
    local file=$1 frames=$2 format=${3:-1} channels=${4:-2} rate=${5:-44100}
    local bits=${6:-16} id=${7:-data} declared=${8:-$(($2 * 4))}
    {
        printf RIFF; le32 $((36 + frames * 4)); printf 'WAVEfmt '; le32 16
        le32 $((format | channels << 16)); le32 "$rate"; le32 $((rate * 4))
        le32 $((4 | bits << 16)); printf %s "$id"; le32 "$declared"
        head -c $((frames * 4)) < <(while :; do printf '\001\002\003\004\005\006\007\010'; done)
    } >"$file"
}
wav intro.wav 100
wav loop.wav 300
wav tagged.wav 50 && { printf 'LIST'; le32 4; printf 'tags'; } >>tagged.wav
wav rifx.wav 1 && printf RIFX | dd of=rifx.wav conv=notrunc status=none
wav float.wav 1 3
wav extensible.wav 1 65534
wav mono.wav 1 1 1
wav rate.wav 1 1 2 48000
wav bits.wav 1 1 2 44100 24
wav fmt18.wav 1 1 2 44100 16 'fact'
head -c 30 loop.wav >short.wav
# More than 4 GiB of samples, sparse, of unknown length, ending in "tail".
wav huge.wav 1 1 2 44100 16 data 4294967295
truncate -s $((44 + (4 << 30) + 4096 - 4)) huge.wav
printf tail >>huge.wav

# Each case: a line of arguments, with "<" and a file to read from a pipe.
cases=(
    "-l -1 loop.wav"
    "-l 0x7fffffff -i intro.wav loop.wav"
    "-l 4294967295 loop.wav"
    "-l 99999999999 loop.wav"
    "-l -99999999999 loop.wav"
    "-l 0xfffffff0 -i intro.wav loop.wav"
    "-l 2147483600 -i intro.wav loop.wav"
    "-i intro.wav tagged.wav"
    "-i tagged.wav loop.wav"
    "- < loop.wav"
    "-i intro.wav - < tagged.wav"
    "huge.wav"
    "rifx.wav" "float.wav" "extensible.wav" "mono.wav" "rate.wav"
    "bits.wav" "fmt18.wav" "short.wav" "missing.wav"
    "-x loop.wav" "-o" "loop.wav loop.wav"
)

# What a run of `$@` gives for one case: a checksum and the length of what
# it wrote, its messages (without the emulator's own), and its status.
outcome() {
    local words=$case input=/dev/null
    if [[ $case == *"<"* ]]; then
        words=${case%% <*}
        input=${case##*< }
    fi
    # shellcheck disable=SC2086 # the case's words are split on purpose
    { "$@" $words <"$input" 2>err; echo "status $?" >status; } | cksum
    grep -v '^qemu: ' err || true
    cat status
}

failures=0
for case in "${cases[@]}"; do
    expected=$(outcome "$here")
    got=$(outcome "${emulator[@]}" "$other")
    if [ "$expected" = "$got" ]; then
        echo "same: zavrick $case: $(echo "$got" | tr "\n" " ")"
    else
        echo "DIFFERENT: zavrick $case"
        diff <(echo "$expected") <(echo "$got") || true
        failures=$((failures + 1))
    fi
done
echo "$((${#cases[@]} - failures)) passed, $failures failed"
[ $failures -eq 0 ]
