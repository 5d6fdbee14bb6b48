#!/bin/sh
# The programs of a build for another system, end to end under what runs
# them here: wine for Windows, node's WASI for WebAssembly. Exact bytes, with
# every line end as that system writes it; the prompt alone for input that
# draws nothing; what a file on standard input leaves the next reader; and a
# write to a full device or a read of input that cannot be read ending with
# status 1 and the one-line message, whose cause is the system's own word.
#
#     sh tests/emulated_console_test.sh windows|wasi ASCEND DESCEND RUNNER [ARG]
set -eu

system=$1 ascend=$2 descend=$3 runner=$4 runner_arg=${5-}
if [ -z "$runner" ] || ! command -v "$runner" >/dev/null 2>&1; then
    echo "emulated_console_test: skipped: ${runner:-the runner of $system programs} is not installed"
    exit 77
fi
scratch=$(mktemp -d) || {
    echo "emulated_console_test: cannot make a scratch folder in ${TMPDIR:-/tmp} (TMPDIR chooses it), above" >&2
    exit 1
}
trap 'rm -rf "$scratch"' EXIT
failures=0

# launch PROGRAM: runs it under the runner, with the standard streams given.
launch() {
    if [ -n "$runner_arg" ]; then
        "$runner" "$runner_arg" "$@"
    else
        "$runner" "$@"
    fi
}

case $system in
windows)
    export WINEDEBUG=-all
    # The first run in a new wine prefix sets the prefix up, and says so on
    # standard error.
    launch "$ascend" </dev/null >/dev/null 2>&1 || true
    # Standard output is in text mode.
    nl='\r\n'
    ;;
wasi)
    nl='\n'
    ;;
*)
    echo "emulated_console_test: no such system: $system" >&2
    exit 2
    ;;
esac

# check WHAT STATUS STDOUT STDERR: the last run, whose exit status is $rc and
# whose output is in $scratch; the last two are printf formats.
check() {
    what=$1 status=$2 out=$3 err=$4
    printf "$out" >"$scratch/expected-out"
    printf "$err" >"$scratch/expected-err"
    if [ "$rc" -ne "$status" ] || ! cmp -s "$scratch/out" "$scratch/expected-out" ||
        ! cmp -s "$scratch/err" "$scratch/expected-err"; then
        echo "emulated_console_test: $system: $what: status $rc, expected $status" >&2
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
    printf '%s' "$input" | launch "$program" >"$to" 2>"$scratch/err" || rc=$?
    [ "$to" = "$scratch/out" ] || : >"$scratch/out"
    check "$what" "$4" "$5" "$6"
}

prompt='Enter the size: '
# The messages of a failed run, which name the program and the cause.
write_error='write error'
read_error='read error'

ascend_2="* $nl* * $nl"
expect "ascend 3" "$ascend" '3\n' 0 "$prompt$ascend_2* * * $nl" ''
expect "descend 3" "$descend" '3\n' 0 "$prompt* * * $nl  * * $nl    * $nl" ''
expect "input with CR LF" "$ascend" '2\r\n' 0 "$prompt$ascend_2" ''
expect "not a number" "$ascend" 'abc\n' 0 "$prompt" ''
expect "no input" "$descend" '' 0 "$prompt" ''
expect "out of range" "$descend" '2147483648\n' 0 "$prompt" ''
expect "negative" "$ascend" '-3\n' 0 "$prompt" ''
expect "full device" "$ascend" '3\n' 1 '' "ascend: $write_error: No space left on device$nl" /dev/full
expect "full device, 4 GiB row" "$descend" '2147483647\n' 1 '' \
    "descend: $write_error: No space left on device$nl" /dev/full

# What a file on standard input leaves the next reader, with line ends of
# LF and of CR LF: just what followed the number. On Windows, standard input
# is read in binary mode, where the C runtime's idea of the position is the
# file's.
leaves() {
    what=$1 input=$2 expected=$3
    printf "$input" >"$scratch/in"
    rc=0
    { launch "$ascend" && cat; } <"$scratch/in" >"$scratch/out" 2>"$scratch/err" || rc=$?
    check "$what" 0 "$prompt$ascend_2$expected" ''
}
leaves "a file, LF" '2\nrest\n' '\nrest\n'
leaves "a file, CR LF" '2\r\nrest\r\n' '\r\nrest\r\n'
leaves "a file, the number last" '2' ''
leaves "a file, a second number on the line" '2 9\nrest\n' ' 9\nrest\n'
for ending in '\n' '\r\n'; do
    printf "2${ending}3${ending}" >"$scratch/in"
    rc=0
    { launch "$ascend" && launch "$descend"; } <"$scratch/in" >"$scratch/out" 2>"$scratch/err" || rc=$?
    check "two programs on one file, line end $ending" 0 \
        "$prompt$ascend_2$prompt* * * $nl  * * $nl    * $nl" ''
done

# A pipe of this machine's, which neither build can look at without taking
# from it (WASI has no call for it, and wine's PeekNamedPipe does not reach
# a pipe of the host), is read a byte at a time: the character that ends
# the number goes with it.
rc=0
printf '2\nrest\n' | { launch "$ascend" && cat; } >"$scratch/out" 2>"$scratch/err" || rc=$?
check "a pipe of the host" 0 "$prompt$ascend_2"'rest\n' ''
# A pipe of Windows' own, made by tests/windows_pipe.c, is looked at with
# PeekNamedPipe: the next reader gets just what followed the number, though
# the writer stays until the program has ended; and a pipe still empty when
# the program first looks, its writer there, is waited on, not taken for the
# end of the input.
if [ "$system" = windows ]; then
    [ -n "${TRIANGLES_WINDOWS_PIPE:-}" ] || {
        echo "emulated_console_test: TRIANGLES_WINDOWS_PIPE names no program that makes a pipe" >&2
        exit 1
    }
    for written in before after; do
        text=$(printf '2\nrest')
        before='' after=''
        if [ "$written" = before ]; then before=$text; else after=$text; fi
        rc=0
        launch "$TRIANGLES_WINDOWS_PIPE" "$(launch winepath -w "$ascend")" "$before" "$after" \
            >"$scratch/out" 2>"$scratch/err" || rc=$?
        check "a pipe of Windows' own, written $written the start" 0 "$prompt$ascend_2"'\nrest' ''
    done
fi

# A failed read of standard input. Its cause is the runtime's word for the
# error the system gives, here as the runner maps it.
failed_read() {
    what=$1 program=$2 cause=$3
    check "$what" 1 "$prompt" "$program: $read_error: $cause$nl"
}
case $system in
windows)
    # A terminal that hangs up and a non-blocking input are not tried: wine
    # gives a program neither.
    rc=0
    launch "$ascend" </ >"$scratch/out" 2>"$scratch/err" || rc=$?
    failed_read "input a directory" ascend 'Invalid argument'
    rc=0
    launch "$descend" <&- >"$scratch/out" 2>"$scratch/err" || rc=$?
    failed_read "input closed" descend 'Invalid argument'
    rc=0
    launch "$ascend" 0>"$scratch/write-only" >"$scratch/out" 2>"$scratch/err" || rc=$?
    failed_read "input open for writing only" ascend 'Bad file descriptor'
    ;;
wasi)
    # A closed standard input or output is not tried: node opens /dev/null
    # in its place before the program starts. Nor is a terminal, which a
    # test cannot give node here.
    echo "emulated_console_test: wasi: skipped: a closed standard input or output, which node replaces with /dev/null"
    rc=0
    launch "$ascend" </ >"$scratch/out" 2>"$scratch/err" || rc=$?
    failed_read "input a directory" ascend 'Bad file descriptor'
    rc=0
    launch "$ascend" 0>"$scratch/write-only" >"$scratch/out" 2>"$scratch/err" || rc=$?
    failed_read "input open for writing only" ascend 'Bad file descriptor'
    ;;
esac
rc=0
launch "$descend" </ >/dev/full 2>"$scratch/err" || rc=$?
: >"$scratch/out"
check "input a directory, output full" 1 '' "descend: $write_error: No space left on device$nl"

# A failed close of standard output is not tried here: the Linux tests make
# it fail with strace's fault injection, and strace cannot reach into a
# program that an emulator runs. The in-process tests check how a failed
# close is reported on every system.

[ "$failures" -eq 0 ]
