#!/bin/sh
# Builds the Debian package from the build folder given, checks what it
# holds, unpacks it into a scratch root and runs the unpacked ascend there.
set -eu

build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
    echo "package_test: $*" >&2
    exit 1
}

(cd "$build" && cpack -G DEB -B "$scratch/out" >"$scratch/cpack.log") ||
    fail "cpack failed: $(cat "$scratch/cpack.log")"

set -- "$scratch"/out/*.deb
[ $# -eq 1 ] && [ -f "$1" ] || fail "expected one .deb, found: $*"
deb=$1

dpkg-deb -c "$deb" | awk '{ print $NF }' >"$scratch/contents"
for file in ./usr/bin/ascend ./usr/bin/descend \
    ./usr/share/man/man1/ascend.1.gz ./usr/share/man/man1/descend.1.gz; do
    grep -qxF "$file" "$scratch/contents" || fail "$file is not in the package"
done

dpkg-deb -x "$deb" "$scratch/root"
printf '2\n' | "$scratch/root/usr/bin/ascend" >"$scratch/drawn"
printf 'Enter the size: * \n* * \n' >"$scratch/expected"
cmp "$scratch/expected" "$scratch/drawn" || fail "the unpacked ascend drew something else"
