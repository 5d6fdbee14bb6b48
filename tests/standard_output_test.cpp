// Standard output's buffers, in process: the token buffer's runs and the C
// stream's buffer, on stand-ins for the output.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "sink.hpp"
#include "standard_output.hpp"

namespace {

// Tokens of two characters, as the rows are made of.
constexpr std::string_view cell = "* ";
constexpr std::string_view indent = "  ";

TEST(TokenBuffer, KeepsTheOrderOfRunsLongerThanItsPutArea)
{
    constexpr std::int64_t run = 100000;  // 200 KB, three times the put area
    const std::ostringstream out;
    standard_output::area area;
    standard_output::token_buffer tokens{*out.rdbuf(), area};
    ASSERT_TRUE(tokens.put(indent, run));
    ASSERT_TRUE(tokens.put(cell, 1));
    ASSERT_TRUE(tokens.put(cell, run));
    ASSERT_EQ(tokens.pubsync(), 0);
    const std::string drawn = out.str();
    ASSERT_EQ(drawn.size(), 2 * (2 * run + 1));
    EXPECT_EQ(drawn.find_first_not_of(' '), 2 * run);
    EXPECT_EQ(drawn.find_first_not_of("* ", 2 * run), std::string::npos);
    EXPECT_EQ(drawn.substr(2 * run - 1, 4), " * *");
}

// The stand-in below is a C stream made with fopencookie.
#ifdef TRIANGLES_TEST_FOPENCOOKIE
TEST(OutputBuffer, HandsOnASingleCharacterOrSaysItWasRefused)
{
    // A character put alone, not through a write of many, as std::endl puts
    // its line end.
    const struct {
        std::string_view what;
        std::size_t room;
        int interruptions;
        std::string_view written;  // of "ab", put one character at a time
    } cases[] = {
        {"written", SIZE_MAX, 0, "ab"},
        {"interrupted first", SIZE_MAX, 2, "ab"},
        {"the second refused", 1, 0, "a"},
        {"the second interrupted, then refused", 1, 1, "a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const sink::device output{{.room = c.room, .error = ENOSPC}, c.interruptions};
        standard_output::buffer buffer{output.file()};
        const std::string_view put = "ab";
        for (std::size_t i = 0; i < put.size(); ++i) {
            EXPECT_EQ(buffer.sputc(put[i]), i < c.written.size() ? put[i] : EOF) << put[i];
        }
        EXPECT_EQ(output.written, c.written);
    }
}

#endif

}  // namespace
