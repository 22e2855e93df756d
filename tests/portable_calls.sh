#!/usr/bin/env bash
# Shows with strace that the portable build makes none of Linux's own calls
# (the kernel's copy, pipes enlarged and measured, unnamed temporary files,
# a file's facts through statx), where the normal build makes them, and
# that both give the same bytes.
#
#   tests/portable_calls.sh PORTABLE_ZAVRICK NORMAL_ZAVRICK
set -euo pipefail
portable=$(realpath "$1")
normal=$(realpath "$2")
linux_only='sendfile|splice|copy_file_range|F_SETPIPE_SZ|O_TMPFILE|statx|FIONREAD'

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$normal" -h >/dev/null
sox -V1 -R -n -r 44100 -c 2 -b 16 -e signed-integer intro.wav synth 0.5 sine 300
sox -V1 -R -n -r 44100 -c 2 -b 16 -e signed-integer loop.wav synth 2 sine 500

# Each run, as sh -c runs it with $zavrick set: the two ends of every copy.
runs=(
    '"$zavrick" -i intro.wav loop.wav | cat >out.pcm'
    'cat loop.wav | "$zavrick" - | cat >out.pcm'
    '"$zavrick" -o out.pcm -i intro.wav loop.wav'
    'cat intro.wav | "$zavrick" -o out.pcm -i /dev/stdin loop.wav'
)
failures=0
for run in "${runs[@]}"; do
    for build in normal portable; do
        zavrick=${!build} strace -f -qq -o "$build.trace" sh -c "$run" 2>/dev/null
        mv out.pcm "$build.pcm"
    done
    found=$(grep -Eo "$linux_only" portable.trace | sort -u | tr '\n' ' ' || true)
    expected=$(grep -Eo "$linux_only" normal.trace | sort -u | tr '\n' ' ' || true)
    if [ -n "$found" ]; then
        echo "FAILED: $run: the portable build calls $found"
        failures=$((failures + 1))
    elif ! cmp -s normal.pcm portable.pcm; then
        echo "FAILED: $run: the two builds wrote different tracks"
        failures=$((failures + 1))
    else
        echo "ok: $run: the normal build calls ${expected:-nothing of them}, the portable one none"
    fi
done
echo "$((${#runs[@]} - failures)) passed, $failures failed"
[ $failures -eq 0 ]
