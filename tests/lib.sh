# What the shell scripts of .ci/ and tests/ all do, in one place: each sets
# `me`, the name it speaks under, and sources this file.
# shellcheck shell=sh

# fail WORDS...: says on standard error what went wrong, and ends the script.
fail() {
    # shellcheck disable=SC2154 # the sourcing script's own
    echo "$me: $*" >&2
    exit 1
}

# make_scratch: makes $scratch, a folder of the script's own in TMPDIR (else
# /tmp), which goes when the script ends.
make_scratch() {
    scratch=$(mktemp -d "${TMPDIR:-/tmp}/triangles-${me##*/}-XXXXXX") ||
        fail "cannot make a scratch folder in ${TMPDIR:-/tmp} (TMPDIR chooses it), above"
    trap 'rm -rf "$scratch"' EXIT
}

# took SINCE WHAT...: says how long WHAT took, begun at SINCE (date +%s).
took() {
    took_since=$1
    shift
    echo "$me: took $(($(date +%s) - took_since)) s: $*"
}

# timed COMMAND...: runs COMMAND, and then says how long it took.
timed() {
    timed_since=$(date +%s)
    "$@"
    took "$timed_since" "$@"
}

# skipped LOG: whether a test run's LOG says a test was skipped, as CTest
# says it of a test and in its summary.
skipped() {
    grep -E '\*\*\*Skipped|\(Skipped\)' "$1"
}

# run_tests COMMAND...: runs a command that runs tests, as it stands, showing
# what it prints, and fails if it fails or any test was skipped: where every
# tool is installed, a skip is a check lost. Says how long it took.
run_tests() {
    echo "$me: \$ $*"
    run_tests_log=$(mktemp) || fail "cannot make a scratch file for the log"
    run_tests_since=$(date +%s)
    { "$@" 2>&1 || echo "$?" >"$run_tests_log.failed"; } | tee "$run_tests_log"
    if [ -f "$run_tests_log.failed" ]; then
        run_tests_status=$(cat "$run_tests_log.failed")
        rm -f "$run_tests_log" "$run_tests_log.failed"
        exit "$run_tests_status"
    fi
    if skipped "$run_tests_log"; then
        rm -f "$run_tests_log"
        fail "tests were skipped, above"
    fi
    rm -f "$run_tests_log"
    took "$run_tests_since" "$@"
}

# packager_build NAME CMAKE-ARGUMENT...: configures the current folder into
# $scratch/NAME with the arguments given, as a distribution's packager does
# (no preset, the flags the environment holds and no build type from it),
# and builds it verbosely, its compile and link lines in $scratch/NAME.log.
packager_build() {
    packager_name=$1
    shift
    echo "$me: $packager_name: \$ cmake -S . -B $packager_name -G Ninja $*"
    env -u CMAKE_BUILD_TYPE cmake -S . -B "$scratch/$packager_name" -G Ninja "$@" \
        >"$scratch/$packager_name.configure.log" 2>&1 ||
        fail "$packager_name: configure failed: $(tail -n 30 "$scratch/$packager_name.configure.log")"
    cmake --build "$scratch/$packager_name" --verbose >"$scratch/$packager_name.log" 2>&1 ||
        fail "$packager_name: the build failed: $(tail -n 30 "$scratch/$packager_name.log")"
}

# quick_start README: the two commands of the README's Quick start, one a
# line: its indented lines, as a new user copies them.
quick_start() {
    quick_start_commands=$(awk '/^## / { inside = ($0 == "## Quick start") }
        inside && /^    [^ ]/ { sub(/^    /, ""); print }' "$1")
    [ "$(printf '%s\n' "$quick_start_commands" | wc -l)" -eq 2 ] ||
        fail "$1's Quick start should give two commands"
    printf '%s\n' "$quick_start_commands"
}

# make_release CLONE: makes the source release in CLONE's build-release,
# logging to CLONE.dist.log, and sets $source_release to its path.
make_release() {
    cmake --build "$1/build-release" --target dist >"$1.dist.log" 2>&1 ||
        fail "dist failed in $1: $(cat "$1.dist.log")"
    set -- "$1"/build-release/triangles-*.tar.gz
    [ "$#" -eq 1 ] && [ -f "$1" ] || fail "dist should make one source release, and made: $*"
    # shellcheck disable=SC2034 # the caller's
    source_release=$1
}

# unpack_release RELEASE: unpacks the source release into $tarball, a
# scratch folder, and into $enclosed, one inside another git repository whose
# own commit (of 2001-09-09) must neither name nor date what is built there.
unpack_release() {
    tarball=$scratch/tarball enclosed=$scratch/enclosing/repository
    mkdir -p "$tarball" "$enclosed"
    git -C "$scratch/enclosing" init --quiet
    GIT_COMMITTER_DATE=2001-09-09T01:46:40Z git -C "$scratch/enclosing" -c user.name=other \
        -c user.email=other@example.org commit --quiet --allow-empty --date=2001-09-09T01:46:40Z \
        -m "another project"
    tar -xzf "$1" -C "$tarball"
    tar -xzf "$1" -C "$enclosed"
}

# build_packages SOURCE PRESET...: runs the workflows named in the source
# folder SOURCE, each of which must pass and skip no test, its log beside
# the folder; says what its tests came to, as CTest sums them up.
build_packages() {
    build_packages_source=$1
    shift
    for build_packages_preset in "$@"; do
        echo "$me: in $build_packages_source: \$ cmake --workflow --preset $build_packages_preset"
        build_packages_log=$build_packages_source.$build_packages_preset.log
        (cd "$build_packages_source" && env -u SOURCE_DATE_EPOCH cmake --workflow --preset "$build_packages_preset") \
            >"$build_packages_log" 2>&1 ||
            fail "the $build_packages_preset workflow failed in $build_packages_source: $(tail -n 30 "$build_packages_log")"
        ! skipped "$build_packages_log" || fail "the $build_packages_preset workflow skipped tests in $build_packages_source"
        grep -E '^[0-9]+% tests passed' "$build_packages_log" | sed "s|^|$me: $build_packages_preset: |" || true
    done
}
