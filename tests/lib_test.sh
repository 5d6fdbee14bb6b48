#!/bin/sh
# Tries each path of tests/lib.sh, what every script of CI leans on, with
# small commands that pass, fail or skip: a helper that lost its verdict
# would pass every script that uses it, since no passing run takes the
# path that fails.
#
#     sh tests/lib_test.sh
set -eu
me=lib_test
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
make_scratch
lib=$(cd "$(dirname "$0")" && pwd)/lib.sh

# expect WHAT STATUS SAID COMMAND...: COMMAND, in a shell that sources the
# library as `me=caller`, ends with STATUS and says SAID (a fixed string) on
# standard output or error.
expect() {
    what=$1 status=$2 said=$3
    shift 3
    got=0
    # shellcheck source=tests/lib.sh
    (cd "$scratch" && me=caller && . "$lib" && "$@") >"$scratch/said" 2>&1 || got=$?
    [ "$got" -eq "$status" ] || fail "$what: status $got, expected $status: $(cat "$scratch/said")"
    grep -qF -- "$said" "$scratch/said" || fail "$what: does not say '$said': $(cat "$scratch/said")"
    echo "$me: $what: status $status, saying '$said'"
}

expect "fail" 1 "caller: it broke" fail it broke
expect "run_tests, a command that passes" 0 "caller: took " run_tests sh -c 'echo 100% tests passed'
expect "run_tests, a command that fails" 3 "exit-three" run_tests sh -c 'echo exit-three; exit 3'
expect "run_tests, a test skipped" 1 "caller: tests were skipped" run_tests sh -c 'echo "1/1 Test #1: t ...***Skipped"'
expect "run_tests, a summary of skips" 1 "caller: tests were skipped" run_tests sh -c 'echo "  1 - t (Skipped)"'
expect "timed" 0 "caller: took " timed true

# A README whose Quick start gives two commands, and one that gives three.
printf '## Quick start\n\n    first one\n\n    second one\n\n## After\n\n    not this\n' >"$scratch/two.md"
printf '## Quick start\n\n    one\n    two\n    three\n' >"$scratch/three.md"
expect "quick_start" 0 "second one" quick_start two.md
expect "quick_start, three commands" 1 "caller: three.md's Quick start should give two commands" quick_start three.md

# make_scratch makes a folder in TMPDIR that goes when its script ends.
mkdir "$scratch/tmp"
TMPDIR=$scratch/tmp sh -c '. "$1"; make_scratch; [ -d "$scratch" ] && echo "made $scratch"' sh "$lib" >"$scratch/made"
grep -q "^made $scratch/tmp/triangles-" "$scratch/made" || fail "make_scratch: $(cat "$scratch/made")"
[ -z "$(ls -A "$scratch/tmp")" ] || fail "make_scratch left $(ls -A "$scratch/tmp") behind"
echo "$me: make_scratch: a folder in TMPDIR, gone at the end"

# build_packages, on a project of one test whose workflow passes, skips or
# fails as PLANTED says.
project=$scratch/project
mkdir "$project"
cat >"$project/CMakeLists.txt" <<'PROJECT'
cmake_minimum_required(VERSION 3.25)
project(planted NONE)
enable_testing()
add_test(NAME planted COMMAND sh -c "exit ${PLANTED}")
set_tests_properties(planted PROPERTIES SKIP_RETURN_CODE 77)
PROJECT
for planted in 0 77 1; do
    cat >"$project/CMakePresets.json" <<PRESETS
{"version": 6,
 "configurePresets": [{"name": "p", "binaryDir": "\${sourceDir}/build-$planted", "cacheVariables": {"PLANTED": "$planted"}}],
 "buildPresets": [{"name": "p", "configurePreset": "p"}],
 "testPresets": [{"name": "p", "configurePreset": "p"}],
 "workflowPresets": [{"name": "p", "steps": [{"type": "configure", "name": "p"}, {"type": "build", "name": "p"}, {"type": "test", "name": "p"}]}]}
PRESETS
    case $planted in
    0) expect "build_packages, a workflow that passes" 0 "caller: p: 100% tests passed" build_packages "$project" p ;;
    77) expect "build_packages, a test skipped" 1 "caller: the p workflow skipped tests in $project" build_packages "$project" p ;;
    1) expect "build_packages, a test that fails" 1 "caller: the p workflow failed in $project" build_packages "$project" p ;;
    esac
done

# packager_build, on a project that builds and on one whose configure or
# build fails; build_in FOLDER builds one with its own scratch folder.
build_in() {
    cd "$1" && scratch=$PWD/scratch && packager_build p -DX=1
}
for planted in builds configure build; do
    mkdir "$scratch/$planted" "$scratch/$planted/scratch"
    case $planted in
    builds) body='add_custom_target(planted ALL COMMAND echo planted-line)' ;;
    configure) body='message(FATAL_ERROR "planted-configure")' ;;
    build) body='add_custom_target(planted ALL COMMAND sh -c "echo planted-build; exit 1")' ;;
    esac
    printf 'cmake_minimum_required(VERSION 3.25)\nproject(planted NONE)\n%s\n' "$body" >"$scratch/$planted/CMakeLists.txt"
done
expect "packager_build, a build" 0 "caller: p: \$ cmake -S . -B p -G Ninja -DX=1" build_in "$scratch/builds"
grep -q planted-line "$scratch/builds/scratch/p.log" || fail "packager_build: no build log in its scratch folder"
expect "packager_build, a failed configure" 1 "caller: p: configure failed: " build_in "$scratch/configure"
expect "packager_build, a failed build" 1 "caller: p: the build failed: " build_in "$scratch/build"
