# Sourced by the test scripts that check a drawing, which read it from the
# table of drawings TABLE (tests/drawings.txt).
# shellcheck shell=sh

# counts_of TABLE NAME sets indents_of and cells_of to the expressions of
# row r's indents and cells that TABLE gives NAME; fails, saying so, where
# it has no line for NAME.
counts_of() {
    counts=$(awk -v name="$2" '$1 == name { print $2, $3 }' "$1")
    if [ -z "$counts" ]; then
        echo "$1 has no drawing of $2" >&2
        return 1
    fi
    indents_of=${counts% *} cells_of=${counts#* }
}

# drawing TABLE NAME SIZE [NL] prints, as a printf format, what the program
# NAME draws at SIZE, each line ended with NL, itself a printf format (\n
# unless given); it fails, saying so, where the table has no line for NAME.
# In a subshell of its own, so that the table's r and size are no caller's.
drawing() (
    counts_of "$1" "$2" || exit 1
    size=$3 nl=${4:-\\n} r=1 drawn=''
    while [ "$r" -le "$size" ]; do
        eval "indents=\$(($indents_of)) cells=\$(($cells_of))"
        while [ "$indents" -gt 0 ]; do
            drawn="$drawn  " indents=$((indents - 1))
        done
        while [ "$cells" -gt 0 ]; do
            drawn="$drawn* " cells=$((cells - 1))
        done
        drawn="$drawn$nl" r=$((r + 1))
    done
    printf '%s' "$drawn"
)

# drawn_bytes TABLE NAME SIZE prints how many bytes the program NAME draws
# at SIZE, each line ended with one byte: for drawings too large to spell.
drawn_bytes() (
    counts_of "$1" "$2" || exit 1
    size=$3 r=1 bytes=0
    while [ "$r" -le "$size" ]; do
        eval "bytes=\$((bytes + 2 * ($indents_of) + 2 * ($cells_of) + 1))"
        r=$((r + 1))
    done
    echo "$bytes"
)
