// The dialogue every program shares: the prompt, the size, the tokens rows
// are made of, the row loop and the end of a run.
#pragma once

#include <cstdint>
#include <cstdio>
#include <iosfwd>
#include <limits>
#include <string_view>

#include "standard_output.hpp"

namespace common {

inline constexpr std::string_view prompt = "Enter the size: ";
inline constexpr std::string_view cell = "* ";
inline constexpr std::string_view indent = "  ";

// What a failed run says after the program's name; `unreadable` where the
// parser failed and gave no cause.
inline constexpr std::string_view write_error = "write error";
inline constexpr std::string_view read_error = "read error";
inline constexpr std::string_view unreadable = "the size cannot be read";

// Row and cell counts: 64-bit, so that counting past the largest size cannot
// overflow.
using count = std::int64_t;
static_assert(std::numeric_limits<count>::max() > std::numeric_limits<std::int32_t>::max(),
              "a count must go one past the largest size");

// Writes the prompt and reads the size: 0 for anything but a whole number in
// the 32-bit range. A prompt that fails leaves `out` failed and reads
// nothing. The input is synced right after the number, so the next reader
// starts there however the run ends.
std::int32_t read_size(std::istream& in, std::ostream& out);

// Writes the tokens of row `row` of `size`; false when a write failed.
using row_rule = bool(standard_output::token_buffer& out, count row, count size);

// Draws rows 1 to `size` through `area`, each ended by a line end and a
// flush; false when a write failed.
bool draw(std::ostream& out, std::int32_t size, row_rule& rule, standard_output::area& area);

// A whole run on the given streams: prompt, read, rows. Returns the exit
// status, 1 after a failure, which `err` gets in the words of the man
// page's DIAGNOSTICS; a failed read draws nothing.
int run(std::string_view program, std::istream& in, std::ostream& out, std::ostream& err,
        row_rule& rule, standard_output::area& area);

// Closes `output` after a run that ended with `status`, and returns the final
// status: a failed close is a failed write, as some file systems report a lost
// write only then.
int close_output(std::string_view program, int status, std::FILE* output, std::ostream& err);

// A run on standard input and output, which then closes standard output.
int run_console(std::string_view program, row_rule& rule);

}  // namespace common
