#!/bin/sh
# Checks that every object given was built without exceptions and calls
# nothing that throws: none refers to the C++ runtime's exception
# personality, which every function that unwinds through a destructor or a
# catch needs, nor throws or catches, nor calls the library's own throwing
# functions. The read path promises
# that no exception is thrown or caught, and this holds only as long as its
# code is compiled so; a throw from inside the library would end the
# program. std::__throw_bad_cast is allowed: the headers' check behind every
# stream insertion refers to it, for a facet the classic locale always has.
#
# The controls come first: objects that must be found, one built with
# exceptions and one without that calls a throwing library function. A
# check that finds neither finds nothing, and fails.
#
#     sh tests/no_exceptions_test.sh NM CONTROL... -- OBJECT...
set -eu

nm=$1
shift
if ! command -v "$nm" >/dev/null 2>&1; then
    echo "no_exceptions_test: skipped: no $nm here"
    exit 77
fi

# What in OBJECT shows exceptions, thrown, caught or called for, one symbol
# a line; nothing when it is clean.
found_in() {
    symbols=$("$nm" "$1") || {
        echo "no_exceptions_test: $nm cannot read $1" >&2
        exit 1
    }
    printf '%s\n' "$symbols" |
        grep -E '__gxx_personality|__cxa_(throw|rethrow|begin_catch|end_catch|allocate_exception)| U .*__throw_' |
        grep -v '__throw_bad_castv' || true
}

while [ $# -gt 0 ] && [ "$1" != -- ]; do
    if [ -z "$(found_in "$1")" ]; then
        echo "no_exceptions_test: the control $1 is not found to use exceptions: the check sees nothing" >&2
        exit 1
    fi
    shift
done
[ $# -gt 0 ] && shift

status=0
for object in "$@"; do
    found=$(found_in "$object")
    if [ -n "$found" ]; then
        echo "no_exceptions_test: $object is built with exceptions, or calls what throws:" >&2
        printf '%s\n' "$found" >&2
        status=1
    fi
done
exit "$status"
