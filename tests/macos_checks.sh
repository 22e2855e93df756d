#!/usr/bin/env bash
# Checks the programs of a macOS build here, where they can't run: each is
# a Mach-O executable for CPU, every symbol it imports is one of the POSIX
# and C library calls in macos_imports.txt (so that no Linux-only call
# slips in), and the build's feature checks chose the POSIX paths: no
# kernel copy (sendfile, splice), and a file's time from st_mtimespec.
#
#   tests/macos_checks.sh BUILD_DIR CPU      CPU: arm64 or x86_64
set -euo pipefail
build=$1 cpu=$2
allowed=$(dirname "$0")/macos_imports.txt
status=0
for program in zavrick zavrick-pack; do
    kind=$(file -b "$build/$program")
    if [[ $kind != "Mach-O 64-bit $cpu executable"* ]]; then
        echo "$program: $kind, not a Mach-O executable for $cpu" >&2
        status=1
    fi
    unknown=$(llvm-nm -u "$build/$program" | sed 's/^ *U //' | sort -u |
        comm -23 - <(grep -v '^#' "$allowed" | sort -u))
    if [ -n "$unknown" ]; then
        echo "$program imports calls that $allowed does not list:" $unknown >&2
        status=1
    fi
done
commands=$build/compile_commands.json
for feature in SENDFILE SPLICE F_SETPIPE_SZ O_TMPFILE ST_MTIM; do
    if ! grep -q -- "-DZAVRICK_HAVE_$feature=0" "$commands" ||
        grep -q -- "-DZAVRICK_HAVE_$feature=1" "$commands"; then
        echo "the build did not turn ZAVRICK_HAVE_$feature off" >&2
        status=1
    fi
done
if grep -q kernel_copy_linux "$commands" || ! grep -q kernel_copy_portable "$commands"; then
    echo "the build takes Linux's kernel copy" >&2
    status=1
fi
[ $status -eq 0 ] && echo "$build: Mach-O $cpu, POSIX calls only, POSIX paths"
exit $status
