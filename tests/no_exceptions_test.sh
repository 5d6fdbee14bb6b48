#!/bin/sh
# Checks that every object given was built without exceptions: none refers
# to the C++ runtime's exception personality, which every function that
# unwinds through a destructor or a catch needs, nor throws or catches. The
# read path promises that no exception is thrown or caught, and this holds
# only as long as its code is compiled so.
#
#     sh tests/no_exceptions_test.sh NM OBJECT...
set -eu

nm=$1
shift
if ! command -v "$nm" >/dev/null 2>&1; then
    echo "no_exceptions_test: skipped: no $nm here"
    exit 77
fi
status=0
for object in "$@"; do
    symbols=$("$nm" "$object") || {
        echo "no_exceptions_test: $nm cannot read $object" >&2
        exit 1
    }
    found=$(printf '%s\n' "$symbols" |
        grep -E '__gxx_personality|__cxa_(throw|rethrow|begin_catch|end_catch|allocate_exception)' || true)
    if [ -n "$found" ]; then
        echo "no_exceptions_test: $object is built with exceptions:" >&2
        printf '%s\n' "$found" >&2
        status=1
    fi
done
exit "$status"
