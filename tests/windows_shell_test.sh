#!/usr/bin/env bash
# Starts zavrick.exe under Wine from a Unix shell, whose redirections hand
# it standard streams that Wine can't tell the identity of: each run that
# can't tell whether its output is its input must fail and leave the input
# as it was. Also: a full disk says so, and a folder can't be read.
#
#   tests/windows_shell_test.sh ZAVRICK_EXE
set -euo pipefail
exe=$(realpath "$1")
command -v wine >/dev/null || { echo "skipped: wine is not installed"; exit 77; }
export WINEDEBUG=-all

work=$(mktemp -d)
trap 'umount "$work/full" 2>/dev/null || true; rm -rf "$work"' EXIT
cd "$work"
printf 'RIFF\044\020\000\000WAVEfmt \020\000\000\000\001\000\002\000\104\254\000\000\020\261\002\000\004\000\020\000data\000\020\000\000' >song.wav
head -c 4096 /dev/urandom >>song.wav
cp song.wav original.wav

passes=0 failures=0
# check NAME STATUS MESSAGE COMMAND: the shell command must end with
# STATUS, say MESSAGE among its messages, and leave song.wav as it was.
check() {
    local name=$1 status=$2 message=$3 got=0
    cp original.wav song.wav
    bash -c "$4" >/dev/null 2>err.txt || got=$?
    if [ $got -ne "$status" ]; then
        echo "FAILED: $name: status $got, not $status"; cat err.txt
        failures=$((failures + 1))
    elif ! tr -d '\r' <err.txt | grep -qF "$message"; then
        echo "FAILED: $name: no \"$message\" in"; cat err.txt
        failures=$((failures + 1))
    elif ! cmp -s song.wav original.wav; then
        echo "FAILED: $name: song.wav changed"
        failures=$((failures + 1))
    else
        echo "ok: $name"; passes=$((passes + 1))
    fi
}

check "-o the input, the input on standard input" 1 "can't read stdin" \
    "wine '$exe' -o song.wav - <song.wav"
check "standard output the input, appended" 1 "can't write stdout" \
    "wine '$exe' song.wav >>song.wav"
check "standard output the input, read and written" 1 "can't write stdout" \
    "wine '$exe' song.wav 1<>song.wav"
mkdir folder
check "a folder" 1 "can't read folder" "wine '$exe' folder"

mkdir full
if mount -t tmpfs -o size=64k tmpfs full 2>/dev/null; then
    head -c $((256 << 10)) /dev/zero >>song.wav
    cp song.wav original.wav
    check "a full disk" 1 "No space left on device" \
        "wine '$exe' -o full/out.pcm song.wav"
    if [ -s full/out.pcm ]; then
        echo "FAILED: a full disk: out.pcm holds a partial track"
        failures=$((failures + 1))
    fi
else
    echo "skipped: a full disk (no tmpfs can be mounted here)"
fi
echo "$passes passed, $failures failed"
[ $failures -eq 0 ]
