#!/bin/sh
# Runs the fuzz target for a fixed number of inputs, starting from the seed
# corpus, and prints how many it tried and how long that took. A failing
# input is left in the work folder, and shown.
#
# The random seed is FUZZ_SEED where that is set, else taken from the commit
# of the source tree, so that every commit tries other inputs and a failure
# can be run again with the seed printed.
#
#     sh tests/fuzz_test.sh FUZZER RUNS SEED-CORPUS WORK-FOLDER SOURCE-FOLDER [CMAKE]
set -eu

fuzzer=$1 runs=$2 seeds=$3 work=$4 source=$5 cmake=${6:-cmake}
mkdir -p "$work/corpus" "$work/failures"
log=$work/fuzz.log

# The commit of the source tree, as the build decides it.
source_commit() {
    "$cmake" -D SOURCE="$source" -P "$source/cmake/git-checkout.cmake"
}

seed=${FUZZ_SEED:-}
if [ -z "$seed" ]; then
    commit=$(source_commit)
    if [ -n "$commit" ]; then
        # The commit's first 28 bits; libFuzzer takes 0 for "pick one".
        seed=$((0x$(printf '%s' "$commit" | cut -c 1-7) + 1))
        echo "fuzz_test: seed $seed, from commit $(printf '%s' "$commit" | cut -c 1-12)"
    else
        seed=1
        echo "fuzz_test: seed $seed, as the source names no commit"
    fi
else
    echo "fuzz_test: seed $seed, from FUZZ_SEED"
fi

if "$fuzzer" -runs="$runs" -seed="$seed" -print_final_stats=1 \
    -artifact_prefix="$work/failures/" "$work/corpus" "$seeds" >"$log" 2>&1; then
    grep -E '^Done [0-9]+ runs in [0-9]+ second' "$log"
    grep -E '^stat::(number_of_executed_units|new_units_added|peak_rss_mb)' "$log"
    exit 0
fi
tail -n 40 "$log"
echo "fuzz_test: to run these inputs again: FUZZ_SEED=$seed ctest --preset fuzz"
for input in "$work"/failures/*; do
    [ -f "$input" ] || continue
    echo "fuzz_test: the failing input, kept as $input:"
    od -A d -t x1z "$input" | head -n 20
done
exit 1
