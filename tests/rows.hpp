// What each program draws, as tests/drawings.txt states it (the build puts
// that table's text in drawings.hpp, and it is read here), apart from src/,
// so that a check of the programs' output holds them to the rules, not to
// their own code.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "drawings.hpp"  // rows::table, the table's text

namespace rows {

inline constexpr std::string_view cell = "* ";
inline constexpr std::string_view indent = "  ";

struct tokens {
    std::int64_t indents;
    std::int64_t cells;
};

// The value of `text`, the table's arithmetic in `r` and `size`: integers,
// + - * / with C's precedence and truncation, unary minus and brackets. A
// text that is none throws, and so stops a build that evaluates it.
class arithmetic {
public:
    constexpr arithmetic(std::string_view text, std::int64_t r, std::int64_t size)
        : text_{text}, r_{r}, size_{size}
    {
    }

    constexpr std::int64_t value()
    {
        const std::int64_t v = sum();
        if (at_ < text_.size()) {
            throw std::invalid_argument("not the table's arithmetic");
        }
        return v;
    }

private:
    constexpr bool next_is(char c)
    {
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }

    constexpr std::int64_t sum()
    {
        std::int64_t v = product();
        for (;;) {
            if (next_is('+')) {
                v += product();
            } else if (next_is('-')) {
                v -= product();
            } else {
                return v;
            }
        }
    }

    constexpr std::int64_t product()
    {
        std::int64_t v = factor();
        for (;;) {
            if (next_is('*')) {
                v *= factor();
            } else if (next_is('/')) {
                v /= factor();
            } else {
                return v;
            }
        }
    }

    constexpr std::int64_t factor()
    {
        if (next_is('-')) {
            return -factor();
        }
        if (next_is('(')) {
            const std::int64_t v = sum();
            if (!next_is(')')) {
                throw std::invalid_argument("a bracket not closed");
            }
            return v;
        }
        const std::pair<std::string_view, std::int64_t> names[] = {{"size", size_}, {"r", r_}};
        for (const auto& [name, v] : names) {
            if (text_.substr(at_).starts_with(name)) {
                at_ += name.size();
                return v;
            }
        }
        if (at_ == text_.size() || text_[at_] < '0' || text_[at_] > '9') {
            throw std::invalid_argument("neither a number, r nor size");
        }
        std::int64_t v = 0;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
            v = v * 10 + (text_[at_++] - '0');
        }
        return v;
    }

    std::string_view text_;
    std::int64_t r_;
    std::int64_t size_;
    std::size_t at_ = 0;
};

// A program's drawing: its line of the table.
struct model {
    std::string_view program;
    std::string_view indents;  // of row r, in r and size
    std::string_view cells;

    // The tokens of row `r` of a drawing of `size` rows.
    [[nodiscard]] constexpr tokens of_row(std::int64_t r, std::int64_t size) const
    {
        return {arithmetic{indents, r, size}.value(), arithmetic{cells, r, size}.value()};
    }
};

// The words of `line`, apart by blanks, into `into`; their count, or one
// more than `into` holds where there are more.
template <std::size_t N>
constexpr std::size_t words(std::string_view line, std::array<std::string_view, N>& into)
{
    std::size_t count = 0;
    for (;;) {
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string_view::npos) {
            return count;
        }
        if (count == N) {
            return N + 1;
        }
        line.remove_prefix(start);
        const std::size_t end = std::min(line.find_first_of(" \t"), line.size());
        into[count++] = line.substr(0, end);
        line.remove_prefix(end);
    }
}

// The model of each line of `text` but its comments (#) and blank lines, and
// their count; throws at a line of other than three words or past `N`.
template <std::size_t N>
constexpr std::pair<std::array<model, N>, std::size_t> read_table(std::string_view text)
{
    std::array<model, N> read{};
    std::size_t count = 0;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        std::array<std::string_view, 3> fields{};
        const std::size_t found = line.starts_with('#') ? 0 : words(line, fields);
        if (found == 0) {
            continue;
        }
        if (found != fields.size() || count == N) {
            throw std::invalid_argument("not a program, its indents and its cells");
        }
        read[count] = {fields[0], fields[1], fields[2]};
        static_cast<void>(read[count].of_row(1, 1));  // the arithmetic, tried
        ++count;
    }
    return {read, count};
}

// Every line of the table, read as the tests build.
inline constexpr auto models = [] {
    constexpr auto all = read_table<64>(table);
    std::array<model, all.second> lines{};
    std::copy_n(all.first.begin(), lines.size(), lines.begin());
    return lines;
}();

// Whether the table has a line for `program`: a constant expression where a
// pointer's comparison is not, as under GCC's sanitizers.
constexpr bool has_model(std::string_view program)
{
    return std::any_of(models.begin(), models.end(),
                       [program](const model& m) { return m.program == program; });
}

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
