// The dialogue both programs share: the prompt, reading the size, the two
// tokens every row is built from, the row loop and the end of a run.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <streambuf>
#include <string_view>

namespace common {

inline constexpr std::string_view prompt = "Enter the size: ";
inline constexpr std::string_view cell = "* ";
inline constexpr std::string_view indent = "  ";

// Row and column counts are 64-bit so that counting past the largest
// 32-bit size cannot overflow.
using count = std::int64_t;

// Writes the prompt and reads the size once. Input that is not a whole number
// in the 32-bit range gives 0, which draws nothing.
std::int32_t read_size(std::istream& in, std::ostream& out);

// Hands `token` to the stream `times` times, one token after another. The
// buffer's character interface keeps a token to a store into the put area in
// the common case. False as soon as the stream takes no more.
inline bool put(std::streambuf& out, std::string_view token, count times)
{
    for (; times > 0; --times) {
        for (const char ch : token) {
            if (out.sputc(ch) == std::streambuf::traits_type::eof()) {
                return false;
            }
        }
    }
    return true;
}

// Writes the tokens of row `row` of a drawing of `size` rows; false when a
// write failed.
using row_rule = bool(std::streambuf& out, count row, count size);

// Draws rows 1 to `size`, each closed with a line end and a flush; false
// when a write failed.
bool draw(std::ostream& out, std::int32_t size, row_rule& rule);

// A whole run on the given streams: prompt, read, rows, end. Returns the
// exit status: 0, or 1 after a write to `out` failed, which is reported on
// `err` as "PROGRAM: write error: CAUSE".
int run(std::string_view program, std::istream& in, std::ostream& out, std::ostream& err,
        row_rule& rule);

// A run on standard input and output, which also closes standard output so
// that an error only the close reveals is reported too.
int run_console(std::string_view program, row_rule& rule);

}  // namespace common
