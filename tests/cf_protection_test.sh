#!/bin/sh
# Checks that every x86 object given was built for x86's control-flow
# protection: its notes mark it as taking both indirect branch tracking
# (every function whose address may be taken starts with endbr) and the
# shadow stack. Which objects are x86's is read from their own headers, not
# from the build, so that a build that takes itself for another machine
# fails here. The programs' own notes cannot tell, since the C library's
# start files linked into them carry no such mark.
#
#     sh tests/cf_protection_test.sh READELF OBJECT...
set -eu

readelf=$1
shift
if ! command -v "$readelf" >/dev/null 2>&1; then
    echo "cf_protection_test: skipped: no $readelf here"
    exit 77
fi
status=0
checked=0
for object in "$@"; do
    machine=$("$readelf" -h "$object" | sed -n 's/^ *Machine: *//p')
    case $machine in
    *X86-64* | *80386*) ;;
    *) continue ;;
    esac
    checked=$((checked + 1))
    if ! "$readelf" -n "$object" | grep -q 'x86 feature: IBT, SHSTK'; then
        echo "cf_protection_test: $object ($machine) is not marked for IBT and SHSTK:" >&2
        "$readelf" -n "$object" >&2
        status=1
    fi
done
echo "cf_protection_test: $checked of $# objects are x86's, and were checked"
exit "$status"
