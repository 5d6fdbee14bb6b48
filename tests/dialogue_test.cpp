// The dialogue and both row rules, in process on string streams.
#include <cerrno>
#include <climits>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "ascend.hpp"
#include "common.hpp"
#include "descend.hpp"

namespace {

struct read_case {
    std::string_view input;
    std::int32_t size;
    std::string_view unread;  // what is left of the input after the read
};

TEST(ReadSize, TakesOneWholeNumberAndLeavesTheRest)
{
    const read_case cases[] = {
        {"4\n", 4, "\n"},
        {"5", 5, ""},  // a number that ends with the input is still a number
        {"+5\n", 5, "\n"},
        {"5abc\n", 5, "abc\n"},
        {"3 9\n", 3, " 9\n"},
        {"\n\n  \t2\n", 2, "\n"},
        {"0\n", 0, "\n"},
        {"-7\n", -7, "\n"},
        {"2147483647\n", INT32_MAX, "\n"},
        {"-2147483648\n", INT32_MIN, "\n"},
        // Failed reads, all of which must come out as 0 whatever the
        // extraction stored.
        {"2147483648\n", 0, ""},
        {"-2147483649\n", 0, ""},
        {"99999999999999999999\n", 0, ""},
        {"abc\n", 0, ""},
        {"", 0, ""},
        {"   \n", 0, ""},
        {"+\n", 0, ""},
        {"-\n", 0, ""},
        {"+ 5\n", 0, ""},
    };
    for (const read_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "input \"" << c.input << '"');
        std::istringstream in{std::string{c.input}};
        std::ostringstream out;
        EXPECT_EQ(common::read_size(in, out), c.size);
        EXPECT_EQ(out.str(), common::prompt);
        if (in) {
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>{in}, {}), c.unread);
        }
    }
}

struct draw_case {
    std::string_view input;
    std::string_view ascend;  // the rows each program draws after the prompt
    std::string_view descend;
};

TEST(Run, DrawsTheRowsOfEachTriangle)
{
    const draw_case cases[] = {
        {"1\n", "* \n", "* \n"},
        {"2", "* \n* * \n", "* * \n  * \n"},
        {"4\n",
         "* \n"
         "* * \n"
         "* * * \n"
         "* * * * \n",
         "* * * * \n"
         "  * * * \n"
         "    * * \n"
         "      * \n"},
        {"0\n", "", ""},
        {"-7\n", "", ""},
        {"-2147483648\n", "", ""},
        {"abc\n", "", ""},
        {"", "", ""},
    };
    for (const draw_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "input \"" << c.input << '"');
        for (const auto& [rule, rows] :
             {std::pair{&ascend::row, c.ascend}, std::pair{&descend::row, c.descend}}) {
            std::istringstream in{std::string{c.input}};
            std::ostringstream out;
            std::ostringstream err;
            EXPECT_EQ(common::run("test", in, out, err, *rule), 0);
            EXPECT_EQ(out.str(), std::string{common::prompt} + std::string{rows});
            EXPECT_EQ(err.str(), "");
        }
    }
}

TEST(TokenBuffer, KeepsTheOrderOfRunsLongerThanItsPutArea)
{
    constexpr common::count run = 100000;  // 200 KB, three times the put area
    std::ostringstream out;
    common::token_buffer tokens{*out.rdbuf()};
    ASSERT_TRUE(tokens.put(common::indent, run));
    ASSERT_TRUE(tokens.put(common::cell, 1));
    ASSERT_TRUE(tokens.put(common::cell, run));
    ASSERT_EQ(tokens.pubsync(), 0);
    const std::string drawn = out.str();
    ASSERT_EQ(drawn.size(), 2 * (2 * run + 1));
    EXPECT_EQ(drawn.find_first_not_of(' '), 2 * run);
    EXPECT_EQ(drawn.find_first_not_of("* ", 2 * run), std::string::npos);
    EXPECT_EQ(drawn.substr(2 * run - 1, 4), " * *");
}

// Takes `room` characters, then refuses every one after with `error` in
// errno; a flush fails when `sync_fails` is set.
class failing_buffer : public std::streambuf {
public:
    failing_buffer(std::size_t room, int error, bool sync_fails)
        : room_{room}, error_{error}, sync_fails_{sync_fails}
    {
    }

    std::size_t refused = 0;

protected:
    int_type overflow(int_type ch) override
    {
        if (traits_type::eq_int_type(ch, traits_type::eof())) {
            return traits_type::not_eof(ch);
        }
        if (room_ > 0) {
            --room_;
            return ch;
        }
        ++refused;
        errno = error_;
        return traits_type::eof();
    }

    int sync() override
    {
        if (sync_fails_) {
            errno = error_;
            return -1;
        }
        return 0;
    }

private:
    std::size_t room_;
    int error_;
    bool sync_fails_;
};

struct failure_case {
    std::string_view what;
    std::string_view input;
    std::size_t room;
    bool sync_fails;
    int error;
    std::string_view message;
};

TEST(Run, StopsAtTheFirstFailedWriteAndSaysWhy)
{
    constexpr std::size_t prompt = common::prompt.size();
    const failure_case cases[] = {
        {"prompt", "3\n", 0, false, ENOSPC, "test: write error: No space left on device\n"},
        {"prompt, bad input", "abc\n", 5, false, EIO, "test: write error: Input/output error\n"},
        {"inside a row", "3\n", prompt + 5, false, ENOSPC,
         "test: write error: No space left on device\n"},
        {"line end", "1\n", prompt + 2, false, EPIPE, "test: write error: Broken pipe\n"},
        {"a 4 GiB row", "2147483647\n", prompt + 100, false, ENOSPC,
         "test: write error: No space left on device\n"},
        {"flush", "3\n", SIZE_MAX, true, ENOSPC, "test: write error: No space left on device\n"},
        {"last flush", "0\n", SIZE_MAX, true, ENOSPC,
         "test: write error: No space left on device\n"},
        {"no cause given", "3\n", prompt + 5, false, 0, "test: write error\n"},
    };
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.what);
        for (common::row_rule* rule : {&ascend::row, &descend::row}) {
            std::istringstream in{std::string{c.input}};
            failing_buffer buffer{c.room, c.error, c.sync_fails};
            std::ostream out{&buffer};
            std::ostringstream err;
            EXPECT_EQ(common::run("test", in, out, err, *rule), 1);
            EXPECT_EQ(err.str(), c.message);
            EXPECT_LE(buffer.refused, 1U) << "kept writing after a write failed";
        }
    }
}

}  // namespace
