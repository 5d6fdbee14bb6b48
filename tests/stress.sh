#!/bin/sh
# Runs the in-process and end-to-end tests of a build folder in several
# copies at once, each in its own order and many times over, as on a loaded
# machine: every run of every copy must pass, or the test that failed is a
# flaky one. Each copy's random seed is printed, so that its order can be
# run again with --gtest_shuffle --gtest_random_seed=SEED.
#
#     sh tests/stress.sh BUILD-FOLDER [COPIES [REPEATS]]
set -eu

build=$1 copies=${2:-8} repeats=${3:-100}
me=stress
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
make_scratch

started=$(date +%s)
copy=1
while [ "$copy" -le "$copies" ]; do
    for suite in common_test standard_input_test standard_output_test console_test; do
        # A seed of every copy's own, from 1 to 99999.
        seed=$(((started + copy * 7919) % 99999 + 1))
        echo "stress: $suite, copy $copy, seed $seed"
        (
            status=0
            "$build/tests/$suite" --gtest_shuffle --gtest_random_seed="$seed" \
                --gtest_repeat="$repeats" --gtest_brief=1 >"$scratch/$suite.$copy.log" 2>&1 || status=$?
            echo "$status" >"$scratch/$suite.$copy.status"
        ) &
    done
    copy=$((copy + 1))
done
wait
failed=0
for log in "$scratch"/*.log; do
    run=${log%.log}
    if [ "$(cat "$run.status")" -ne 0 ]; then
        failed=1
        echo "stress: $(basename "$run") ended with status $(cat "$run.status"):"
        grep -E '^\[  FAILED  \]|Failure' "$log" | sort | uniq -c | head -n 20
    fi
done
if [ "$failed" -ne 0 ]; then
    echo "stress: FAILED"
    exit 1
fi
echo "stress: $copies copies of each test program, $repeats runs each, all passed in $(($(date +%s) - started)) s"
