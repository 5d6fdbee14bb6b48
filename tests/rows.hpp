// What each program draws, as tests/drawings.txt states it (the build turns
// that table into drawings.hpp), apart from src/, so that a check of the
// programs' output holds them to the rules, not to their own code.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace rows {

inline constexpr std::string_view cell = "* ";
inline constexpr std::string_view indent = "  ";

struct tokens {
    std::int64_t indents;
    std::int64_t cells;
};

// A program's drawing: the tokens of row `r` of a drawing of `size` rows.
struct model {
    std::string_view program;
    tokens (*of_row)(std::int64_t r, std::int64_t size);
};

}  // namespace rows

#include "drawings.hpp"  // rows::models, one for each line of the table

namespace rows {

// The model of `program`, or nullptr where the table has none.
constexpr const model* model_of(std::string_view program)
{
    for (const model& m : models) {
        if (m.program == program) {
            return &m;
        }
    }
    return nullptr;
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
    // More copies than the room holds whole fill the room, the last one cut;
    // nothing is multiplied past the room, so nothing overflows.
    const std::size_t whole = room / token.size();
    const std::size_t size =
        std::cmp_greater(times, whole) ? room : static_cast<std::size_t>(times) * token.size();
    into.append(token.substr(0, size));
    while (into.size() - start < size) {
        const std::size_t done = into.size() - start;
        into.append(into, start, std::min(done, size - done));
    }
}

// Rows 1 to `last` of a drawing of `size` rows, cut after `limit` bytes, so
// that the start of a drawing of any size is cheap.
inline std::string drawing(const model& m, std::int64_t size, std::int64_t last,
                           std::size_t limit = SIZE_MAX)
{
    std::string drawn;
    for (std::int64_t r = 1; r <= last && drawn.size() < limit; ++r) {
        const tokens row = m.of_row(r, size);
        append_copies(drawn, indent, row.indents, limit);
        append_copies(drawn, cell, row.cells, limit);
        append_copies(drawn, "\n", 1, limit);
    }
    return drawn;
}

// The whole drawing of `size` rows.
inline std::string drawing(const model& m, std::int64_t size)
{
    return drawing(m, size, size);
}

}  // namespace rows
