#!/bin/sh
# Runs the pipe benchmark and draws its cost curve: the tables go to
# standard output and to FOLDER/pipe_bench.txt, the figures to
# FOLDER/cost-curve.tsv and the picture to FOLDER/cost-curve.svg, captioned
# with this machine, the day and BUILD.
#
#     sh bench/cost_curve.sh PIPE_BENCH GNUPLOT FOLDER BUILD [--check] [PIPE_BENCH-OPTION...]
#
# --check makes sure the picture holds a line for each of the four programs
# and that the figures are the printed table's, and skips (status 77) where
# gnuplot is not installed.
set -eu

pipe_bench=$1 gnuplot=$2 folder=$3 build=$4
shift 4
check=false
if [ "${1:-}" = --check ]; then
    check=true
    shift
fi
if ! command -v "$gnuplot" >/dev/null 2>&1; then
    echo "cost_curve: skipped: gnuplot is not installed"
    exit 77
fi

data=$folder/cost-curve.tsv picture=$folder/cost-curve.svg
status=0
"$pipe_bench" --curve-data "$data" "$@" >"$folder/pipe_bench.txt" || status=$?
cat "$folder/pipe_bench.txt"
[ "$status" -eq 0 ] || exit "$status"

cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo 2>/dev/null | head -n 1)
# shellcheck disable=SC1091 # the system's own file, read where it is
system=$(. /etc/os-release 2>/dev/null && echo "$PRETTY_NAME")
caption="${cpu:-$(uname -m)}, $(nproc) cores, ${system:-$(uname -s)}; $build; $(date -u +%Y-%m-%d)"
# A caption in gnuplot's single quotes, in which only a quote needs care.
quoted=$(printf '%s' "$caption" | sed "s/'/''/g")
"$gnuplot" -e "data='$data'; output='$picture'; caption='$quoted'" \
    "$(dirname "$0")/cost_curve.gp"
echo "cost_curve: $picture"

if $check; then
    for line in floor ours "ours static" plain; do
        # The plot named LINE is a group titled so, with a path through two
        # points or more.
        awk -v title="<title>$line</title>" '
            index($0, title) { inside = 1 }
            inside && /<path/ && / L[0-9]/ { found = 1; exit }
            inside && /^\t<\/g>/ { inside = 0 }
            END { exit !found }' "$picture" ||
            { echo "cost_curve: $picture has no line for $line" >&2; exit 1; }
    done
    # Each row of the printed cost curve holds the figures of the data's row
    # for the same program and size, column by column: runs, ours/floor,
    # static/floor, ours/plain and the floor's time, rounded as printed.
    tr '\t' ' ' <"$data" | awk '
        NR == FNR {
            if (FNR > 1) {
                want[$1 " " $2] = sprintf("%s %.3fx %.3fx %.3fx %.3f", $3, $8, $11, $14, $4)
            }
            next
        }
        /^(ascend|descend) +[0-9]+ +[0-9]+ +[0-9.]+x / {
            key = $1 " " $2
            seen[key] = 1
            if (want[key] != $3 " " $4 " " $5 " " $6 " " $7) {
                print "cost_curve: " key ": the table has " $3 " " $4 " " $5 " " $6 " " $7 ", the data " want[key]
                bad = 1
            }
        }
        END {
            for (key in want) {
                if (!(key in seen)) {
                    print "cost_curve: the table has no row for " key
                    bad = 1
                }
            }
            exit bad
        }' - "$folder/pipe_bench.txt" >&2 || exit 1
fi
