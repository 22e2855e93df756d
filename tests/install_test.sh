#!/usr/bin/env bash
# Installs and removes zavrick with the README's own lines, as printed,
# each time into a home of its own that has no ~/.local yet: from the
# tarball, and from the source. The program must then run from
# ~/.local/bin, and the removal must leave nothing of zavrick's behind.
#
#   tests/install_test.sh README SOURCE BUILD
#
# BUILD is the release build, with its tarball made by cpack.
set -euo pipefail
readme=$(realpath "$1")
source=$(realpath "$2")
build=$(realpath "$3")

# The README's one inline command that starts with PREFIX.
command_of() {
    local found
    found=$(grep -o "\`$1[^\`]*\`" "$readme" | tr -d '`')
    [ "$(printf '%s\n' "$found" | grep -c .)" -eq 1 ] ||
        { echo "FAILED: the README has no one command that starts with $1" >&2; exit 1; }
    printf '%s\n' "$found"
}

# try WHERE INSTALL REMOVE: runs the two commands in WHERE with a new home.
try() {
    local where=$1 install=$2 remove=$3 home
    home=$(mktemp -d)
    (cd "$where" && HOME=$home bash -euo pipefail -c "$install")
    "$home/.local/bin/zavrick" -h | grep -q '^Usage: zavrick '
    "$home/.local/bin/zavrick-pack" -h | grep -q '^Usage: zavrick-pack '
    [ -f "$home/.local/share/man/man1/zavrick-pack.1.gz" ]
    [ -f "$home/.local/share/man/man1/zavrick.1.gz" ]
    (cd "$where" && HOME=$home bash -euo pipefail -c "$remove")
    local left
    left=$(cd "$home/.local" && find . -type f -o -name '*zavrick*')
    [ -z "$left" ] || { echo "FAILED: removing left $left" >&2; exit 1; }
    rm -rf "$home"
    echo "ok: installed and removed with: $install"
}

try "$build" "$(command_of 'mkdir -p ~/.local && tar -xzf')" "$(command_of 'tar -tzf')"
try "$source" "$(command_of 'cmake --install')" "$(command_of 'xargs rm -f')"
