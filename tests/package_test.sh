#!/bin/sh
# Builds the Debian package from the build folder given, checks what it
# holds, puts it through Debian's own checkers (lintian, every tag down to the
# pedantic ones, and hardening-check with the options given, unless told
# --no-hardening-check for a build hardened by its caller's flags, whose
# hardening neither checker then judges), unpacks it
# into a scratch root and runs each unpacked program there. The programs
# are those TRIANGLES_PROGRAMS names, blank-separated. Where a tool it needs
# is missing it says so and skips, with status 77.
#
#     TRIANGLES_PROGRAMS='NAME...' sh tests/package_test.sh BUILD-FOLDER [--no-hardening-check | HARDENING-CHECK-OPTION...]
set -eu
programs=${TRIANGLES_PROGRAMS:?names no program}
# shellcheck source=drawing.sh
. "$(dirname "$0")/drawing.sh"

build=$1
shift
hardening_check=true
if [ "${1:-}" = --no-hardening-check ]; then
    hardening_check=false
    shift
fi

needed="dpkg-deb dpkg-shlibdeps file lintian perl"
if $hardening_check; then
    needed="$needed hardening-check"
fi
for tool in $needed; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "package_test: skipped: $tool is not installed"
        exit 77
    fi
done
me=package_test
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
make_scratch

(cd "$build" && cpack -G DEB -B "$scratch/out" >"$scratch/cpack.log") ||
    fail "cpack failed: $(cat "$scratch/cpack.log")"

deb=
for made in "$scratch"/out/*.deb; do
    if [ -n "$deb" ] || [ ! -f "$made" ]; then
        fail "expected one .deb, found: $(ls "$scratch/out")"
    fi
    deb=$made
done

# The description as apt shows it, written out here rather than made from
# the lists the build makes it from, so that a fault in the making shows.
cat >"$scratch/description" <<'EOF'
draw triangles of asterisks of a size read from standard input
 Small interactive console programs that ask for a size, read one whole
 number from standard input and draw a triangle of asterisks that many rows
 high, one row at a time:
 ascend, to draw a left-aligned triangle of asterisks that grows row by row;
 descend, to draw a right-aligned triangle of asterisks that shrinks row by row.
EOF
dpkg-deb -f "$deb" Description | diff -u "$scratch/description" - >"$scratch/description.diff" ||
    fail "the package's description is not the text expected:
$(cat "$scratch/description.diff")"

dpkg-deb -c "$deb" | awk '{ print $NF }' >"$scratch/contents"
for program in $programs; do
    for file in "./usr/bin/$program" "./usr/share/man/man1/$program.1.gz"; do
        grep -qxF "$file" "$scratch/contents" || fail "$file is not in the package"
    done
done
for file in ./usr/share/doc/triangles/copyright ./usr/share/doc/triangles/changelog.gz; do
    grep -qxF "$file" "$scratch/contents" || fail "$file is not in the package"
done

# lintian says on standard error that it runs as root; only tags count. It
# leaves files of its own in TMPDIR, which is then the scratch folder. Where
# the hardening is the caller's, so are lintian's tags of it.
# A build told --nofortify has no fortified calls by design (a debug or
# sanitizer build), and so lintian's tag of them is not the package's fault.
lintian_options="--pedantic -I"
if ! $hardening_check; then
    lintian_options="$lintian_options --suppress-tags hardening-no-bindnow,hardening-no-fortify-functions,hardening-no-pie,hardening-no-relro"
else
    for option in "$@"; do
        if [ "$option" = --nofortify ]; then
            lintian_options="$lintian_options --suppress-tags hardening-no-fortify-functions"
        fi
    done
fi
lintian_status=0
mkdir "$scratch/lintian-tmp"
# shellcheck disable=SC2086 # the options are words
TMPDIR=$scratch/lintian-tmp lintian $lintian_options "$deb" >"$scratch/lintian" 2>"$scratch/lintian.err" ||
    lintian_status=$?
[ ! -s "$scratch/lintian" ] || fail "lintian has tags for the package:
$(cat "$scratch/lintian")"
[ "$lintian_status" -eq 0 ] || fail "lintian failed: $(cat "$scratch/lintian.err")"

dpkg-deb -x "$deb" "$scratch/root"

# The changelog's newest entry is the package's own version: a snapshot's
# its snapshot, a release's the release.
version=$(dpkg-deb -f "$deb" Version)
newest=$(gzip -dc "$scratch/root/usr/share/doc/triangles/changelog.gz" | sed -n '1s/^triangles (\([^)]*\)).*/\1/p')
[ "$newest" = "$version" ] ||
    fail "the changelog's newest entry is for '$newest', the package is $version"

# The copyright file, read by dpkg's own parser of control files, one
# paragraph at a time: the header of the machine-readable format, then one
# paragraph for every file, whose license is the text of LICENSE.
copyright=$scratch/root/usr/share/doc/triangles/copyright
license=$(dirname "$0")/../LICENSE
perl -MDpkg::Control::HashCore -e '
    my ($copyright, $license) = @ARGV;
    open(my $file, "<", $copyright) or die "cannot open $copyright: $!\n";
    my @paragraphs;
    while (1) {
        my $paragraph = Dpkg::Control::HashCore->new(name => $copyright);
        last unless $paragraph->parse($file, $copyright);
        push @paragraphs, $paragraph;
    }
    die "2 paragraphs expected, not " . @paragraphs . "\n" unless @paragraphs == 2;
    my ($header, $files) = @paragraphs;
    die "no Format 1.0 header\n"
        unless ($header->{Format} // "") =~ m{/copyright-format/1\.0/$} && $header->{"Upstream-Name"};
    die "not a paragraph for every file\n" unless ($files->{Files} // "") eq "*" && $files->{Copyright};
    open(my $text, "<", $license) or die "cannot open $license: $!\n";
    my @lines = <$text>;
    chomp @lines;
    my $expected = join("\n", "Expat", @lines[4 .. $#lines]);
    die "the license is not Expat with the text of LICENSE\n" unless ($files->{License} // "") eq $expected;
' "$copyright" "$license" >"$scratch/copyright.log" 2>&1 ||
    fail "the copyright file is not in Debian's machine-readable format: $(cat "$scratch/copyright.log")"
# Branch protection (BTI and PAC) is arm64's alone, but a hardening-check
# that knows it (devscripts 2.25 and later) asks it of every architecture;
# an older one takes no option for it.
if $hardening_check && [ "$(dpkg --print-architecture)" != arm64 ] &&
    hardening-check --help 2>&1 | grep -q -e '--nobranchprotection'; then
    set -- "$@" --nobranchprotection
fi
for name in $programs; do
    program=$scratch/root/usr/bin/$name
    # What follows the build folder are hardening-check's options.
    if $hardening_check; then
        hardening-check "$@" "$program" >"$scratch/hardening" ||
            fail "hardening-check finds $program wanting:
$(cat "$scratch/hardening")"
    fi
    file -b "$program" | grep -q ', stripped$' || fail "$program is not stripped"
    printf '2\n' | "$program" >"$scratch/drawn"
    printf "Enter the size: $(drawing "$(dirname "$0")/drawings.txt" "$name" 2)" >"$scratch/expected"
    cmp "$scratch/expected" "$scratch/drawn" || fail "the unpacked $name drew something else"
done
