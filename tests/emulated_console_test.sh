#!/bin/sh
# The programs of a build for another system, end to end under what runs
# them here: wine for Windows, node's WASI for WebAssembly. Exact bytes, with
# every line end as that system writes it; the prompt alone for input that
# draws nothing; what a file on standard input leaves the next reader; and a
# write to a full device or a read of input that cannot be read ending with
# status 1 and the one-line message, whose cause is the system's own word.
#
# Each program given as NAME=PATH is checked; TABLE is the table of what
# each draws, tests/drawings.txt.
#
#     sh tests/emulated_console_test.sh windows|wasi TABLE NAME=PATH... -- RUNNER [ARG]
set -eu

system=$1 table=$2
shift 2
# The programs go behind the runner and its argument, which are then taken
# off, so that "$@" holds the programs alone.
count=0 given=$#
while [ "$count" -lt "$given" ] && [ "$1" != -- ]; do
    set -- "$@" "$1"
    shift
    count=$((count + 1))
done
[ "${1-}" = -- ] && shift
runner=${1-} runner_arg=''
[ $(($# - count)) -ge 2 ] && runner_arg=$2
shift $(($# - count))
[ $# -gt 0 ] || {
    echo "emulated_console_test: no program given" >&2
    exit 2
}
# The first program and the last, for the checks that need one or two.
first=${1%%=*} first_path=${1#*=}
eval "last_named=\${$#}"
# shellcheck disable=SC2154 # set by the eval above
last=${last_named%%=*} last_path=${last_named#*=}
if [ -z "$runner" ] || ! command -v "$runner" >/dev/null 2>&1; then
    echo "emulated_console_test: skipped: ${runner:-the runner of $system programs} is not installed"
    exit 77
fi
me=emulated_console_test
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
make_scratch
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
    launch "$first_path" </dev/null >/dev/null 2>&1 || true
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
# The words of the errors, as the system's C library says them: asked of
# it, by a program of the same build (tests/errno_words.c).
[ -n "${TRIANGLES_ERRNO_WORDS:-}" ] || fail "TRIANGLES_ERRNO_WORDS names no program that says the errors' words"
words() {
    launch "$TRIANGLES_ERRNO_WORDS" "$1" </dev/null | tr -d '\r'
}
no_space=$(words ENOSPC) bad_descriptor=$(words EBADF) invalid=$(words EINVAL)

# What each program draws, by the table of drawings.
# shellcheck source=drawing.sh
. "$(dirname "$0")/drawing.sh"

for named in "$@"; do
    name=${named%%=*} path=${named#*=}
    expect "$name draws 3" "$path" '3\n' 0 "$prompt$(drawing "$table" "$name" 3 "$nl")" ''
    expect "$name, full device" "$path" '3\n' 1 '' \
        "$name: $write_error: $no_space$nl" /dev/full
    # Rows far longer than any buffer, the widest 4 GiB.
    expect "$name, full device, size 2147483647" "$path" '2147483647\n' 1 '' \
        "$name: $write_error: $no_space$nl" /dev/full
done
first_2=$(drawing "$table" "$first" 2 "$nl")
expect "input with CR LF" "$first_path" '2\r\n' 0 "$prompt$first_2" ''
expect "not a number" "$first_path" 'abc\n' 0 "$prompt" ''
expect "no input" "$last_path" '' 0 "$prompt" ''
expect "out of range" "$last_path" '2147483648\n' 0 "$prompt" ''
expect "negative" "$first_path" '-3\n' 0 "$prompt" ''

# What a file on standard input leaves the next reader, with line ends of
# LF and of CR LF: just what followed the number. On Windows, standard input
# is read in binary mode, where the C runtime's idea of the position is the
# file's.
leaves() {
    what=$1 input=$2 expected=$3
    printf "$input" >"$scratch/in"
    rc=0
    { launch "$first_path" && cat; } <"$scratch/in" >"$scratch/out" 2>"$scratch/err" || rc=$?
    check "$what" 0 "$prompt$first_2$expected" ''
}
leaves "a file, LF" '2\nrest\n' '\nrest\n'
leaves "a file, CR LF" '2\r\nrest\r\n' '\r\nrest\r\n'
leaves "a file, the number last" '2' ''
leaves "a file, a second number on the line" '2 9\nrest\n' ' 9\nrest\n'
for ending in '\n' '\r\n'; do
    printf "2${ending}3${ending}" >"$scratch/in"
    rc=0
    { launch "$first_path" && launch "$last_path"; } <"$scratch/in" >"$scratch/out" 2>"$scratch/err" || rc=$?
    check "two programs on one file, line end $ending" 0 \
        "$prompt$first_2$prompt$(drawing "$table" "$last" 3 "$nl")" ''
done

# A pipe of this machine's, which neither build can peek at without reading
# it (WASI has no call for it, and wine's PeekNamedPipe does not reach
# a pipe of the host), is read a byte at a time: the character that ends
# the number goes with it.
rc=0
printf '2\nrest\n' | { launch "$first_path" && cat; } >"$scratch/out" 2>"$scratch/err" || rc=$?
check "a pipe of the host" 0 "$prompt$first_2"'rest\n' ''
# A pipe of Windows' own, made by tests/windows_pipe.c, is peeked at with
# PeekNamedPipe: the next reader gets just what followed the number, though
# the writer stays until the program has ended; and a pipe still empty when
# the program first peeks, its writer there, is waited on, not taken for the
# end of the input.
if [ "$system" = windows ]; then
    [ -n "${TRIANGLES_WINDOWS_PIPE:-}" ] || fail "TRIANGLES_WINDOWS_PIPE names no program that makes a pipe"
    for written in before after; do
        text=$(printf '2\nrest')
        before='' after=''
        if [ "$written" = before ]; then before=$text; else after=$text; fi
        rc=0
        launch "$TRIANGLES_WINDOWS_PIPE" "$(launch winepath -w "$first_path")" "$before" "$after" \
            >"$scratch/out" 2>"$scratch/err" || rc=$?
        check "a pipe of Windows' own, written $written the start" 0 "$prompt$first_2"'\nrest' ''
    done
fi

# Pipelines under node: a writer that writes only once the program waits
# for it, and a reader that reads only once the program waits for room, both
# through the runner as it is and through a node whose own standard streams
# were made, which makes a pipe under them non-blocking (an import of
# tests/wasi_non_blocking.mjs): the program waits in either, and so draws
# the whole drawing. That it waits is read from /proc, where there is one.
if [ "$system" = wasi ]; then
    # waiting PIDFILE BYTES [FILE]: returns once the process whose id PIDFILE
    # holds, as soon as it holds one, has ended, or sleeps having written
    # BYTES or more (to FILE, if given, else in all, as /proc/PID/io counts
    # them); at once without /proc, and after 100000 rounds in any case, so
    # that only the verdict, not the run, can hang on it.
    waiting() {
        rounds=0
        while [ "$rounds" -lt 100000 ] && [ -d /proc/self ]; do
            rounds=$((rounds + 1))
            pid=$(cat "$1" 2>/dev/null) && [ -n "$pid" ] || continue
            state=$(cut -d ' ' -f 3 "/proc/$pid/stat" 2>/dev/null) || return 0
            if [ -n "${3-}" ]; then
                written=$(wc -c <"$3")
            else
                written=$(sed -n 's/^wchar: //p' "/proc/$pid/io" 2>/dev/null) || return 0
            fi
            case $state in
            Z | X) return 0 ;;
            S) [ "${written:-0}" -lt "$2" ] || return 0 ;;
            esac
        done
    }
    big=1000
    big_drawing=$((${#prompt} + $(drawn_bytes "$table" "$first" "$big")))
    for imported in '' "$(dirname "$0")/wasi_non_blocking.mjs"; do
        with=${imported:+", node's streams made"}
        # started PROGRAM: the program under node, its process id in
        # $scratch/pid before it starts.
        started() {
            sh -c 'echo $$ >"$1"; shift; exec "$@"' sh "$scratch/pid" \
                "$runner" ${imported:+--import "$imported"} "$runner_arg" "$@"
        }
        rm -f "$scratch/pid"
        : >"$scratch/out"
        rc=0
        { waiting "$scratch/pid" ${#prompt} "$scratch/out" && printf '3\n'; } |
            started "$first_path" >"$scratch/out" 2>"$scratch/err" || rc=$?
        check "a pipe written late$with" 0 "$prompt$(drawing "$table" "$first" 3 "$nl")" ''
        # A writer that goes having written nothing, once the program waits:
        # the end of the input, which draws nothing at once. A program that
        # waited there too would wait for ever, so a minute ends it.
        rm -f "$scratch/pid"
        : >"$scratch/out"
        rc=0
        waiting "$scratch/pid" ${#prompt} "$scratch/out" |
            timeout 60 sh -c 'echo $$ >"$1"; shift; exec "$@"' sh "$scratch/pid" \
                "$runner" ${imported:+--import "$imported"} "$runner_arg" "$first_path" \
                >"$scratch/out" 2>"$scratch/err" || rc=$?
        check "a pipe closed late, nothing written$with" 0 "$prompt" ''
        # Half of what a pipe holds, 64 KiB on Linux, and less as its pages
        # fill: past that, a program asleep waits for room.
        rm -f "$scratch/pid"
        rc=0
        counted=$(printf '%s\n' "$big" | { started "$first_path" 2>"$scratch/err" || echo "status $?" >&2; } |
            { waiting "$scratch/pid" 32768 && wc -c; } 2>&1) || rc=$?
        if [ "$rc" -ne 0 ] || [ "$counted" != "$big_drawing" ] || [ -s "$scratch/err" ]; then
            echo "emulated_console_test: wasi: a pipe read late$with: $counted bytes, expected $big_drawing" >&2
            cat "$scratch/err" >&2
            failures=$((failures + 1))
        fi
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
    launch "$first_path" </ >"$scratch/out" 2>"$scratch/err" || rc=$?
    failed_read "input a directory" "$first" "$invalid"
    rc=0
    launch "$last_path" <&- >"$scratch/out" 2>"$scratch/err" || rc=$?
    failed_read "input closed" "$last" "$invalid"
    rc=0
    launch "$first_path" 0>"$scratch/write-only" >"$scratch/out" 2>"$scratch/err" || rc=$?
    failed_read "input open for writing only" "$first" "$bad_descriptor"
    ;;
wasi)
    # A closed standard input or output is not tried: node opens /dev/null
    # in its place before the program starts. Nor is a terminal, which a
    # test cannot give node here.
    echo "emulated_console_test: wasi: skipped: a closed standard input or output, which node replaces with /dev/null"
    rc=0
    launch "$first_path" </ >"$scratch/out" 2>"$scratch/err" || rc=$?
    failed_read "input a directory" "$first" "$bad_descriptor"
    rc=0
    launch "$first_path" 0>"$scratch/write-only" >"$scratch/out" 2>"$scratch/err" || rc=$?
    failed_read "input open for writing only" "$first" "$bad_descriptor"
    ;;
esac
rc=0
launch "$last_path" </ >/dev/full 2>"$scratch/err" || rc=$?
: >"$scratch/out"
check "input a directory, output full" 1 '' "$last: $write_error: $no_space$nl"

# A failed close of standard output is not tried here: the Linux tests make
# it fail with strace's fault injection, and strace cannot reach into a
# program that an emulator runs. The in-process tests check how a failed
# close is reported on every system.

[ "$failures" -eq 0 ]
