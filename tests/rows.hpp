// What each program draws, written from the rules of the rows as the README
// states them and apart from src/, so that a check of the programs' output
// holds them to the rules, not to their own code. Row r of a drawing of
// `size` rows holds, for ascend, r cells; for descend, r - 1 indents and
// then size - r + 1 cells; a cell is an asterisk and a blank, an indent two
// blanks, and every row ends with a line end.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace rows {

enum class program { ascend, descend };

inline constexpr std::string_view cell = "* ";
inline constexpr std::string_view indent = "  ";

struct tokens {
    std::int64_t indents;
    std::int64_t cells;
};

// The tokens of row `r` of a drawing of `size` rows.
constexpr tokens of_row(program p, std::int64_t r, std::int64_t size)
{
    return p == program::ascend ? tokens{0, r} : tokens{r - 1, size - r + 1};
}

// Appends `times` copies of `token` to `into`, cut where `into` reaches
// `limit` bytes: the first copy, then copies of what is there, doubling, so
// that a long row costs a few copies, not one for each token.
inline void append_copies(std::string& into, std::string_view token, std::int64_t times,
                          std::size_t limit)
{
    if (times <= 0 || into.size() >= limit) {
        return;
    }
    const std::size_t start = into.size();
    const std::size_t room = limit - start;
    // No more copies are counted than the room holds, so nothing overflows.
    const std::size_t copies = std::min(static_cast<std::size_t>(times), room / token.size() + 1);
    const std::size_t size = std::min(copies * token.size(), room);
    into.append(token.substr(0, size));
    while (into.size() - start < size) {
        const std::size_t done = into.size() - start;
        into.append(into, start, std::min(done, size - done));
    }
}

// Rows 1 to `last` of a drawing of `size` rows, cut after `limit` bytes, so
// that the start of a drawing of any size is cheap.
inline std::string drawing(program p, std::int64_t size, std::int64_t last,
                           std::size_t limit = SIZE_MAX)
{
    std::string drawn;
    for (std::int64_t r = 1; r <= last && drawn.size() < limit; ++r) {
        const tokens row = of_row(p, r, size);
        append_copies(drawn, indent, row.indents, limit);
        append_copies(drawn, cell, row.cells, limit);
        append_copies(drawn, "\n", 1, limit);
    }
    return drawn;
}

// The whole drawing of `size` rows.
inline std::string drawing(program p, std::int64_t size)
{
    return drawing(p, size, size);
}

}  // namespace rows
