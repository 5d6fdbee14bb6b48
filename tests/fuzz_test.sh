#!/bin/sh
# Runs the fuzz target for a fixed number of inputs, starting from the seed
# corpus, and prints how many it tried and how long that took. A failing
# input is left in the work folder, and shown.
set -eu

fuzzer=$1 runs=$2 seeds=$3 work=$4
mkdir -p "$work/corpus" "$work/failures"
log=$work/fuzz.log

if "$fuzzer" -runs="$runs" -seed=1 -print_final_stats=1 \
    -artifact_prefix="$work/failures/" "$work/corpus" "$seeds" >"$log" 2>&1; then
    grep -E '^Done [0-9]+ runs in [0-9]+ second' "$log"
    grep -E '^stat::(number_of_executed_units|new_units_added|peak_rss_mb)' "$log"
    exit 0
fi
tail -n 40 "$log"
for input in "$work"/failures/*; do
    [ -f "$input" ] || continue
    echo "fuzz_test: the failing input, kept as $input:"
    od -A d -t x1z "$input" | head -n 20
done
exit 1
