#!/bin/sh
# The Windows programs end to end under wine: exact bytes in text mode (every
# line end CR LF), the prompt alone for input that draws nothing, what a file
# on standard input leaves the next reader, and a write
# to a full device or a read of input that cannot be read ending with status
# 1 and the one-line message.
set -eu

wine=$1 ascend=$2 descend=$3
if [ -z "$wine" ] || ! command -v "$wine" >/dev/null 2>&1; then
    echo "windows_console_test: skipped: wine is not installed"
    exit 77
fi
scratch=$(mktemp -d) || {
    echo "windows_console_test: cannot make a scratch folder in ${TMPDIR:-/tmp} (TMPDIR chooses it), above" >&2
    exit 1
}
trap 'rm -rf "$scratch"' EXIT
export WINEDEBUG=-all
failures=0

# The first run in a new wine prefix sets the prefix up, and says so on
# standard error.
"$wine" "$ascend" </dev/null >/dev/null 2>&1 || true

# check WHAT STATUS STDOUT STDERR: the last run, whose exit status is $rc and
# whose output is in $scratch; the last two are printf formats.
check() {
    what=$1 status=$2 out=$3 err=$4
    printf "$out" >"$scratch/expected-out"
    printf "$err" >"$scratch/expected-err"
    if [ "$rc" -ne "$status" ] || ! cmp -s "$scratch/out" "$scratch/expected-out" ||
        ! cmp -s "$scratch/err" "$scratch/expected-err"; then
        echo "windows_console_test: $what: status $rc, expected $status" >&2
        od -c "$scratch/out" | head -n 5 >&2
        od -c "$scratch/err" | head -n 5 >&2
        failures=$((failures + 1))
    fi
}

# expect WHAT PROGRAM INPUT STATUS STDOUT STDERR [REDIRECT]: a run with INPUT
# on standard input, standard output to REDIRECT, if given.
expect() {
    what=$1 program=$2 input=$3 to=${7:-$scratch/out}
    rc=0
    printf '%s' "$input" | "$wine" "$program" >"$to" 2>"$scratch/err" || rc=$?
    [ "$to" = "$scratch/out" ] || : >"$scratch/out"
    check "$what" "$4" "$5" "$6"
}

prompt='Enter the size: '
# The messages of a failed run, which name the program and the cause.
write_error='write error'
read_error='read error'
expect "ascend 3" "$ascend" '3\n' 0 "$prompt"'* \r\n* * \r\n* * * \r\n' ''
expect "descend 3" "$descend" '3\n' 0 "$prompt"'* * * \r\n  * * \r\n    * \r\n' ''
expect "input with CR LF" "$ascend" '2\r\n' 0 "$prompt"'* \r\n* * \r\n' ''
expect "not a number" "$ascend" 'abc\n' 0 "$prompt" ''
expect "no input" "$descend" '' 0 "$prompt" ''
expect "out of range" "$descend" '2147483648\n' 0 "$prompt" ''
expect "negative" "$ascend" '-3\n' 0 "$prompt" ''
expect "full device" "$ascend" '3\n' 1 '' "ascend: $write_error: No space left on device"'\r\n' /dev/full
expect "full device, 4 GiB row" "$descend" '2147483647\n' 1 '' \
    "descend: $write_error: No space left on device"'\r\n' /dev/full

# What a file on standard input leaves the next reader, with line ends of
# LF and of CR LF: just what followed the number. Standard input is read in
# binary mode, where the C runtime's idea of the position is the file's.
leaves() {
    what=$1 input=$2 expected=$3
    printf "$input" >"$scratch/in"
    rc=0
    { "$wine" "$ascend" && cat; } <"$scratch/in" >"$scratch/out" 2>"$scratch/err" || rc=$?
    check "$what" 0 "$prompt"'* \r\n* * \r\n'"$expected" ''
}
leaves "a file, LF" '2\nrest\n' '\nrest\n'
leaves "a file, CR LF" '2\r\nrest\r\n' '\r\nrest\r\n'
leaves "a file, the number last" '2' ''
for ending in '\n' '\r\n'; do
    printf "2${ending}3${ending}" >"$scratch/in"
    rc=0
    { "$wine" "$ascend" && "$wine" "$descend"; } <"$scratch/in" >"$scratch/out" 2>"$scratch/err" || rc=$?
    check "two programs on one file, line end $ending" 0 \
        "$prompt"'* \r\n* * \r\n'"$prompt"'* * * \r\n  * * \r\n    * \r\n' ''
done

# A failed read of standard input. Its cause is the C runtime's word for the
# error Windows gives, here as wine maps it. A terminal that hangs up and a
# non-blocking input are not tried: wine gives a program neither.
rc=0
"$wine" "$ascend" </ >"$scratch/out" 2>"$scratch/err" || rc=$?
check "input a directory" 1 "$prompt" "ascend: $read_error: Invalid argument"'\r\n'
rc=0
"$wine" "$descend" <&- >"$scratch/out" 2>"$scratch/err" || rc=$?
check "input closed" 1 "$prompt" "descend: $read_error: Invalid argument"'\r\n'
rc=0
"$wine" "$ascend" 0>"$scratch/write-only" >"$scratch/out" 2>"$scratch/err" || rc=$?
check "input open for writing only" 1 "$prompt" "ascend: $read_error: Bad file descriptor"'\r\n'
rc=0
"$wine" "$descend" </ >/dev/full 2>"$scratch/err" || rc=$?
: >"$scratch/out"
check "input a directory, output full" 1 '' "descend: $write_error: No space left on device"'\r\n'

# A failed close of standard output is not tried here: the Linux tests make
# it fail with strace's fault injection, and strace cannot reach into a
# program that wine runs. The in-process tests check how a failed close is
# reported on every system.

[ "$failures" -eq 0 ]
