# Shell helpers for the scripts that run the README's recipes. Source it
# with $readme set: . tests/support/recipes.sh

. "$(dirname "${BASH_SOURCE[0]}")/le32.sh"

passes=0 failures=0

# The text of the README's code block marked "<!-- recipe: NAME -->".
recipe() {
    awk -v mark="<!-- recipe: $1 -->" '
        $0 == mark { found = 1; next }
        found && /^```/ { if (inside) exit; inside = 1; next }
        inside { print }' "$readme"
}

# save NAME FILE: writes the recipe NAME, a script, to FILE.
save() {
    recipe "$1" >"$2"
    [ -s "$2" ] || { echo "FAILED: no recipe $1 in the README"; exit 1; }
}

# expect NAME FILE LOOP RAW...: FILE must be the track of the RAW sample
# files, one after the other, with loop point LOOP.
expect() {
    local name=$1 file=$2 loop=$3
    shift 3
    if cmp -s "$file" <(printf MSU1; le32 "$loop"; cat "$@"); then
        echo "ok: $name"
        passes=$((passes + 1))
    else
        echo "FAILED: $name: $file is not the expected track"
        failures=$((failures + 1))
    fi
}

# check_that WHAT CONDITION...: the command CONDITION must succeed.
check_that() {
    local what=$1
    shift
    if "$@"; then
        echo "ok: $what"; passes=$((passes + 1))
    else
        echo "FAILED: $what"; failures=$((failures + 1))
    fi
}

# expect_missing NAME FILE: FILE must not have been made.
expect_missing() {
    if [ -e "$2" ]; then
        echo "FAILED: $1: $2 was made"; failures=$((failures + 1))
    else
        echo "ok: $1"; passes=$((passes + 1))
    fi
}

tone() { # tone FILE SECONDS HERTZ [sox output options]: a 44.1 kHz stereo tone
    local file=$1 seconds=$2 hertz=$3
    shift 3
    sox -R -n -r 44100 -c 2 -b 16 -e signed-integer "$@" "$file" synth "$seconds" sine "$hertz" vol 0.5
}

# run NAME [STATUS]: runs the recipe in the current folder through the
# caller's run_recipe_text TEXT; it must end with STATUS, "ok" (the
# default) or "fails".
run() {
    local text status=0
    text=$(recipe "$1")
    [ -n "$text" ] || { echo "FAILED: no recipe $1 in the README"; exit 1; }
    run_recipe_text "$text" </dev/null >recipe.out 2>recipe.err || status=$?
    if [ "${2:-ok}" = ok ] && [ $status -ne 0 ]; then
        echo "FAILED: recipe $1"; cat recipe.err; failures=$((failures + 1))
    elif [ "${2:-ok}" = fails ] && [ $status -eq 0 ]; then
        echo "FAILED: recipe $1 ended with status 0 after a failed track"
        failures=$((failures + 1))
    fi
}
