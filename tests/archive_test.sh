#!/bin/sh
# Checks what the portable archives hold: both programs, stripped (and on
# Linux linked static-pie), the man pages, and the license as it stands in
# the sources.
#
#     sh tests/archive_test.sh ARCHIVE...      (.tar.gz or .zip)
set -eu

license=$(dirname "$0")/../LICENSE
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
    echo "archive_test: $*" >&2
    exit 1
}

[ $# -gt 0 ] || fail "no archive given"
for archive in "$@"; do
    name=$(basename "$archive")
    case $name in
    *-Windows-*.zip) top=${name%.zip} suffix=.exe linked='' ;;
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

    for file in share/man/man1/ascend.1.gz share/man/man1/descend.1.gz; do
        [ -f "$root/$file" ] || fail "$name: $file is missing"
    done
    cmp -s "$license" "$root/share/doc/triangles/LICENSE" ||
        fail "$name: share/doc/triangles/LICENSE is missing or not the project's"
    for program in ascend descend; do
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
    done
done
