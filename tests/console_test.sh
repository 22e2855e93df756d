#!/bin/sh
# Runs console_events.exe under Wine in a terminal of its own, once under
# code page 1252 and once under 932, and reads the terminal: Ctrl-C leaves
# no half track, and a message about a name shows it as typed.
#
# Usage: console_test.sh CONSOLE_EVENTS.EXE ZAVRICK.EXE ZAVRICK-PACK.EXE FFMPEG.EXE
set -eu
helper=$(winepath -w "$1")
zavrick=$(winepath -w "$2")
pack=$(winepath -w "$3")
ffmpeg=$(winepath -w "$4")
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
for locale in C.UTF-8 ja_JP.UTF-8; do
    rm -f "$folder"/*
    # A terminal of its own gives Wine a console to send Ctrl-C in.
    status=0
    LC_ALL=$locale script -qec \
        "wine '$helper' '$zavrick' '$(winepath -w "$folder")' '$pack' '$ffmpeg'" \
        "$folder/terminal" </dev/null >/dev/null || status=$?
    echo "under $locale:"
    cat "$folder/report.txt"
    [ "$status" -eq 0 ]
    # WriteConsoleW shows the name as typed, whatever the code page.
    grep -q "zavrick: can't open no ＦＦ６.wav" "$folder/terminal" || {
        echo "FAILED: the message shows the name as typed" >&2
        exit 1
    }
done
