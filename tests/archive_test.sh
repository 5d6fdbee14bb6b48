#!/bin/sh
# Checks what the portable archives hold: every program, stripped (and on
# Linux linked static-pie, or static where the C library cannot start a
# static-pie program), the man pages, the manual as text and a README, in
# the line ends of the archive's system, and the license as it stands in
# the sources. Given a folder with reference programs, it also checks that
# a Linux archive's programs draw the same bytes as those, at a few sizes,
# running a foreign one under qemu-user.
#
#     sh tests/archive_test.sh [--same-bytes-as FOLDER] ARCHIVE...
#                                          (.tar.gz or .zip)
set -eu
me=archive_test
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"

reference=
if [ "${1:-}" = --same-bytes-as ]; then
    reference=$2
    shift 2
fi

license=$(dirname "$0")/../LICENSE
# The programs, as the build names them.
programs=$(cmake -P "$(dirname "$0")/../cmake/programs.cmake")
[ -n "$programs" ] || fail "cmake/programs.cmake names no program"
make_scratch

# The machine a program is for, as `uname -m` says it there, read from its
# ELF or PE header.
machine_of() {
    header_of=$1
    # shellcheck disable=SC2046 # the bytes are meant to split into words
    set -- $(od -An -v -t u1 -N 64 "$header_of")
    if [ "$1 $2 $3 $4" = "127 69 76 70" ]; then
        # ELF: e_machine at byte 18, in the byte order byte 5 gives.
        if [ "$6" -eq 1 ]; then
            code=$((${19} + 256 * ${20})) order=le
        else
            code=$((${19} * 256 + ${20})) order=be
        fi
        case $code-$order in
        62-*) echo x86_64 ;;
        3-*) echo i686 ;;
        183-*) echo aarch64 ;;
        40-*) echo armv7l ;;
        22-*) echo s390x ;;
        21-le) echo ppc64le ;;
        21-be) echo ppc64 ;;
        243-*) echo riscv64 ;;
        *) echo "elf-machine-$code" ;;
        esac
    elif [ "$1 $2" = "77 90" ]; then
        # PE: the machine follows the signature that byte 60 points to.
        header=$((${61} + 256 * ${62} + 65536 * ${63}))
        # shellcheck disable=SC2046
        set -- $(od -An -v -t u1 -j "$((header + 4))" -N 2 "$header_of")
        case $(($1 + 256 * $2)) in
        34404) echo x86_64 ;;
        332) echo i686 ;;
        *) echo "pe-machine-$(($1 + 256 * $2))" ;;
        esac
    else
        echo unknown
    fi
}

# check_texts ROOT NAME SUFFIX: the manual as plain text, for a system
# without man, and a README that names the programs as they are called
# there (with SUFFIX), each with the line ends of its system (CR LF where
# there is a SUFFIX), and no overstrike or terminal escape left by the
# renderer, which a reader would see as garbage.
check_texts() {
    texts=README.txt
    for program in $programs; do
        texts="$texts share/doc/triangles/$program.txt"
    done
    for file in $texts; do
        [ -s "$1/$file" ] || fail "$2: $file is missing or empty"
        crs=$(tr -cd '\r' <"$1/$file" | wc -c)
        lines=$(wc -l <"$1/$file")
        if [ -n "$3" ]; then
            [ "$crs" -eq "$lines" ] || fail "$2: $file has lines that do not end in CR LF"
        else
            [ "$crs" -eq 0 ] || fail "$2: $file has CR LF line ends"
        fi
        [ "$(tr -cd '\010\033' <"$1/$file" | wc -c)" -eq 0 ] ||
            fail "$2: $file holds the renderer's overstrike or escapes"
        # A page's blank lines, as man shows it: one at a time.
        tr -d '\r' <"$1/$file" | awk '/^$/ { if (blank++) exit 1; next } { blank = 0 }' ||
            fail "$2: $file has blank lines in a row"
    done
    for program in $programs; do
        title=$(printf '%s' "$program" | tr '[:lower:]' '[:upper:]')
        head -n 1 "$1/share/doc/triangles/$program.txt" | grep -q "^$title(1) " ||
            fail "$2: share/doc/triangles/$program.txt is not the manual of $program"
        grep -qF "bin/$program$3" "$1/README.txt" ||
            fail "$2: README.txt does not name bin/$program$3"
    done
}

# The archive's README as a reader reads it, line ends aside: VERSION the
# archive's, SUFFIX the programs' (.exe on Windows). Written out here rather
# than made from the lists the build makes it from, so that a fault in the
# making shows.
expected_readme() {
    cat <<EOF
triangles $1: ascend and descend

Small interactive console programs that ask for a size, read one whole
number from standard input and draw a triangle of asterisks that many rows
high, one row at a time:
ascend, to draw a left-aligned triangle of asterisks that grows row by row;
descend, to draw a right-aligned triangle of asterisks that shrinks row by row.

Run a program of bin/ in a terminal, type a size at its prompt and press
Enter.
$3
What this archive holds:

- bin/ascend$2 and bin/descend$2: the programs;
- share/doc/triangles/ascend.txt and descend.txt: the manual of each, as plain
  text;
- share/man/man1/: the same as man pages;
- share/doc/triangles/LICENSE: the license, MIT.
EOF
}

# First on texts made here, which pass, and then with a CR LF line end in a
# Linux archive's README, and a renderer's overstrike and a printed page's
# blank lines in a manual, each of which must fail the check with its own
# message.
control=$scratch/control
mkdir -p "$control/share/doc/triangles"
named=''
for program in $programs; do
    printf '%s(1)   General Commands\n\nNAME\n' "$(printf '%s' "$program" | tr '[:lower:]' '[:upper:]')" \
        >"$control/share/doc/triangles/$program.txt"
    named="$named bin/$program"
done
printf '%s\n' "$named" >"$control/README.txt"
(check_texts "$control" control '') || fail "the control texts, which are clean, fail the check"
planted_check() {
    what=$1 expected=$2
    if (check_texts "$control" control '') 2>"$scratch/said"; then
        fail "the check passes texts with $what"
    fi
    grep -qF "$expected" "$scratch/said" || fail "the check of texts with $what says: $(cat "$scratch/said")"
}
printf '%s\r\n' "$named" >"$control/README.txt"
planted_check "a CR LF line end" "README.txt has CR LF line ends"
printf '%s\n' "$named" >"$control/README.txt"
for program in $programs; do
    cp "$control/share/doc/triangles/$program.txt" "$scratch/clean.txt"
    printf 'N\010NAME\n' >>"$control/share/doc/triangles/$program.txt"
    planted_check "overstrike" "$program.txt holds the renderer's overstrike or escapes"
    printf '%s\n\n\n\nNAME\n' "$(head -n 1 "$scratch/clean.txt")" >"$control/share/doc/triangles/$program.txt"
    planted_check "blank lines in a row" "$program.txt has blank lines in a row"
    cp "$scratch/clean.txt" "$control/share/doc/triangles/$program.txt"
done

[ $# -gt 0 ] || fail "no archive given"
if [ -n "$reference" ]; then
    # Rows past 64 KiB, and up to 2 GiB in all, so only their CRC and length
    # are kept (cksum's, which a processor's CRC instructions make many
    # times faster than a digest, and a fault here is no attack), made once
    # for every archive.
    for program in $programs; do
        printf '32768\n' | "$reference/$program" | cksum >"$scratch/$program.32768"
    done
fi
for archive in "$@"; do
    name=$(basename "$archive")
    case $name in
    *-Windows-*.zip) top=${name%.zip} suffix=.exe linked='' ;;
    *-Linux-armv7l.tar.gz | *-Linux-s390x.tar.gz | *-Linux-ppc64le.tar.gz | *-Linux-riscv64.tar.gz)
        # Debian 12's C libraries for these machines have no start files for
        # a static position-independent program.
        top=${name%.tar.gz} suffix='' linked='statically linked'
        ;;
    *-Linux-*.tar.gz) top=${name%.tar.gz} suffix='' linked=static-pie ;;
    *) fail "$name: not an archive this test knows" ;;
    esac
    rm -rf "$scratch/unpacked"
    mkdir "$scratch/unpacked"
    # cmake reads both kinds, where unzip may not be installed.
    path=$(realpath "$archive")
    (cd "$scratch/unpacked" && cmake -E tar xf "$path") ||
        fail "$name: cannot unpack"
    root=$scratch/unpacked/$top

    for program in $programs; do
        file=share/man/man1/$program.1.gz
        [ -f "$root/$file" ] || fail "$name: $file is missing"
    done
    # The license in the line ends of the archive's system, as its other
    # texts.
    if [ -n "$suffix" ]; then
        awk '{ printf "%s\r\n", $0 }' "$license" >"$scratch/license"
    else
        cp "$license" "$scratch/license"
    fi
    cmp -s "$scratch/license" "$root/share/doc/triangles/LICENSE" ||
        fail "$name: share/doc/triangles/LICENSE is missing, not the project's, or not in its system's line ends"
    check_texts "$root" "$name" "$suffix"
    version=${top#triangles-}
    version=${version%-*-*}
    elsewhere=
    if [ -n "$suffix" ]; then
        elsewhere='
On Linux, run a program under wine, as wine bin/ascend.exe; the
first run sets wine up, which takes up to half a minute.
'
    fi
    expected_readme "$version" "$suffix" "$elsewhere" >"$scratch/readme"
    tr -d '\r' <"$root/README.txt" | diff -u "$scratch/readme" - >"$scratch/readme.diff" ||
        fail "$name: README.txt is not the text expected:
$(cat "$scratch/readme.diff")"
    for program in $programs; do
        file=$root/bin/$program$suffix
        [ -f "$file" ] || fail "$name: bin/$program$suffix is missing"
        kind=$(file -b "$file")
        # file says "not stripped" of an ELF program with its symbols and
        # nothing of a PE one; "stripped" of either without.
        case $kind in
        *"not stripped"*) fail "$name: bin/$program$suffix is not stripped: $kind" ;;
        *stripped*) ;;
        *) fail "$name: bin/$program$suffix is not stripped: $kind" ;;
        esac
        case $kind in
        *"$linked"*) ;;
        *) fail "$name: bin/$program$suffix is not linked $linked: $kind" ;;
        esac
        # The archive is named for the machine its programs are for.
        built_for=$(machine_of "$file")
        [ "$built_for" = "${top##*-}" ] ||
            fail "$name: bin/$program$suffix is for $built_for, not for ${top##*-}"
    done

    if [ -z "$reference" ] || [ -n "$suffix" ]; then
        continue
    fi
    machine=${top##*-}
    case $machine in
    x86_64) launcher= ;;
    i686)
        # Natively where the kernel runs 32-bit programs, else under
        # qemu-i386: a program the kernel refuses (ENOEXEC) the shell reads
        # as a script, so the probe is what the program draws.
        launcher=qemu-i386
        first=$(printf '%s\n' "$programs" | head -n 1)
        if [ "$(printf '1\n' | "$root/bin/$first" 2>/dev/null)" = "$(printf '1\n' | "$reference/$first")" ]; then
            launcher=
        fi
        echo "$me: $name runs ${launcher:+under }${launcher:-natively} here"
        ;;
    armv7l) launcher=qemu-arm ;;
    *) launcher=qemu-$machine ;;
    esac
    for size in 0 1 2 3 10 100 999 1000; do
        for program in $programs; do
            printf '%s\n' "$size" | $launcher "$root/bin/$program" >"$scratch/drawn" ||
                fail "$name: bin/$program failed at size $size"
            printf '%s\n' "$size" | "$reference/$program" >"$scratch/expected"
            cmp -s "$scratch/expected" "$scratch/drawn" ||
                fail "$name: bin/$program draws other bytes than $reference/$program at size $size"
        done
    done
    for program in $programs; do
        drawn=$(printf '32768\n' | $launcher "$root/bin/$program" | cksum)
        [ "$drawn" = "$(cat "$scratch/$program.32768")" ] ||
            fail "$name: bin/$program draws other bytes than $reference/$program at size 32768"
    done
done
