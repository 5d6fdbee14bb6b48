#!/bin/sh
# Checks the pipe benchmark's progress line, on a pseudo-terminal that
# `script` makes: with standard output on the terminal and standard error
# not, nothing goes to standard error; with both on the terminal, progress
# is shown, and cleared before each row of results, so that no row is
# written after progress text on the same line. Skips (status 77) where
# `script` is missing or cannot make a pseudo-terminal, or where the
# benchmark skips.
#
#     sh bench/progress_test.sh PIPE_BENCH
set -eu

pipe_bench=$1
if ! command -v script >/dev/null 2>&1; then
    echo "progress_test: skipped: script (util-linux) is not installed"
    exit 77
fi
# A build chroot may have no pseudo-terminals (no /dev/pts), which script
# needs.
if ! script -qefc true /dev/null </dev/null >/dev/null 2>&1; then
    echo "progress_test: skipped: script cannot make a pseudo-terminal here"
    exit 77
fi
me=progress_test
# shellcheck source=../tests/lib.sh
. "$(dirname "$0")/../tests/lib.sh"
make_scratch

# Runs a shell command with a terminal as its standard input, output and
# error, and leaves what the terminal showed in the file given.
# The benchmark skips where it cannot measure, and so does this test.
on_terminal() {
    status=0
    script -qefc "$1" /dev/null </dev/null >"$2" || status=$?
    if [ "$status" -eq 77 ]; then
        tail -n 1 "$2"
        exit 77
    fi
    if [ "$status" -ne 0 ]; then
        errors=
        [ ! -s "$scratch/err" ] || errors="
and its standard error:
$(tail -n 20 "$scratch/err")"
        fail "failed on a terminal, with status $status: $1
The terminal showed:
$(tail -n 20 "$2")$errors"
    fi
}

on_terminal "'$pipe_bench' --smoke 2>'$scratch/err'" "$scratch/output-only"
[ ! -s "$scratch/err" ] ||
    fail "progress went to standard error, which is not a terminal: $(od -c "$scratch/err" | head -n 5)"

on_terminal "'$pipe_bench' --smoke" "$scratch/both"
grep -q 'pipe_bench: step' "$scratch/both" || fail "no progress was shown on a terminal"
# On each line (the terminal ends it with a carriage return too), what the
# terminal shows is what follows the last carriage return, and the clearing
# of the line after it: never progress, which a row's line end would leave.
awk '{ sub(/\r$/, ""); n = split($0, parts, "\r"); shown = parts[n]; sub(/^\033\[K/, "", shown) }
     shown ~ /pipe_bench: step/ { print "progress_test: " shown; bad = 1 }
     END { exit bad }' "$scratch/both" >&2 || fail "rows were written after progress text, above"
echo "progress_test: progress goes to a terminal only, and is cleared before every row"
