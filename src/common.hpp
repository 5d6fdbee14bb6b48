// The dialogue every program shares: the prompt, reading the size, the two
// tokens every row is built from, the row loop and the end of a run.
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

// What a run that fails says, after the program's name: a failed write, a
// failed read, and a size that cannot be read for a cause of no read's
// (the parser's own, or this one where it gives none).
inline constexpr std::string_view write_error = "write error";
inline constexpr std::string_view read_error = "read error";
inline constexpr std::string_view unreadable = "the size cannot be read";

// Row and column counts are 64-bit so that counting past the largest
// 32-bit size cannot overflow.
using count = std::int64_t;
static_assert(std::numeric_limits<count>::max() > std::numeric_limits<std::int32_t>::max(),
              "a count must go one past the largest size");

// Writes the prompt and reads the size once. Input that is not a whole number
// in the 32-bit range gives 0, which draws nothing. A prompt that cannot be
// written leaves `out` failed and nothing read. Right after the extraction
// the buffer of `in` is synced, which leaves its source just after the
// number, so that the next reader starts there however the run ends from
// then on.
std::int32_t read_size(std::istream& in, std::ostream& out);

// Writes the tokens of row `row` of a drawing of `size` rows; false when a
// write failed.
using row_rule = bool(standard_output::token_buffer& out, count row, count size);

// Draws rows 1 to `size` through a token buffer in `area`, each closed with a
// line end and a flush; false when a write failed.
bool draw(std::ostream& out, std::int32_t size, row_rule& rule, standard_output::area& area);

// A whole run on the given streams, drawing through `area`: prompt, read,
// rows, end. Returns the exit status: 0, or 1 after a write to `out` failed,
// which is reported on `err` as "PROGRAM: `write_error`: CAUSE", or after a
// read of `in` failed, reported as "PROGRAM: `read_error`: CAUSE" with
// nothing drawn; a stream left bad by anything else, as a parser out of
// memory, draws nothing either and is reported as "PROGRAM: CAUSE", or
// "PROGRAM: `unreadable`" where it gives none.
int run(std::string_view program, std::istream& in, std::ostream& out, std::ostream& err,
        row_rule& rule, standard_output::area& area);

// Closes `output` at the end of a run whose exit status so far is `status`,
// and returns the final status: a failed close is a failed write, since some
// file systems report a lost write only then.
int close_output(std::string_view program, int status, std::FILE* output, std::ostream& err);

// A run on standard input and output, which then closes standard output.
int run_console(std::string_view program, row_rule& rule);

}  // namespace common
