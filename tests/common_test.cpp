// The room `common`, the dialogue every program shares, and each program's
// row rule, in process on string streams and on stand-ins for standard
// input and output.
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common.hpp"
#include "row_rules.hpp"
#include "rows.hpp"
#include "sink.hpp"
#include "source.hpp"
#include "standard_input.hpp"
#include "standard_output.hpp"

namespace {
// While set, every allocation fails, as when memory has run out.
bool allocations_fail = false;
}  // namespace

// The allocation functions of this test program, which can be made to fail;
// the array forms call these.
void* operator new(std::size_t size)
{
    if (allocations_fail) {
        throw std::bad_alloc{};
    }
    // What this returns is the caller's to write, so its pointee is not
    // const, whatever a checker that sees only this function says.
    void* const memory = std::malloc(size == 0 ? 1 : size);  // NOLINT(misc-const-correctness)
    if (memory == nullptr) {
        throw std::bad_alloc{};
    }
    return memory;
}

// GCC takes this free for a mismatch with the operator new of the library,
// which it is not: both functions are this program's own.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* memory) noexcept
{
    std::free(memory);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

void operator delete(void* memory, std::size_t /*size*/) noexcept
{
    ::operator delete(memory);
}

namespace {

// The messages of a failed run, as a run named "test" gives them: a failed
// write, a failed read, and a size that cannot be read for no read's cause.
constexpr std::string_view write_error = "write error";
constexpr std::string_view read_error = "read error";
constexpr std::string_view unreadable = "the size cannot be read";

// The message, line end and all, with its cause, if any.
std::string message(std::string_view what, std::string_view cause = {})
{
    std::string said = "test: " + std::string{what};
    if (!cause.empty()) {
        said += ": " + std::string{cause};
    }
    return said + "\n";
}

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
        // extraction stored. What they read is gone; what they only peeked
        // at is not.
        {"2147483648\n", 0, "\n"},
        {"2147483648", 0, ""},  // out of range right at the end of the input
        {"-2147483649\n", 0, "\n"},
        {"99999999999999999999\n", 0, "\n"},
        {"abc\n", 0, "abc\n"},
        {"", 0, ""},
        {"   \n", 0, ""},
        {"+\n", 0, "\n"},
        {"-\n", 0, "\n"},
        {"+ 5\n", 0, " 5\n"},
    };
    for (const read_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "input \"" << c.input << '"');
        std::istringstream in{std::string{c.input}};
        std::ostringstream out;
        EXPECT_EQ(common::read_size(in, out), c.size);
        EXPECT_EQ(out.str(), common::prompt);
        // Read from the buffer, which a failed extraction leaves readable.
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>{in.rdbuf()}, {}), c.unread);
    }
}

// A row rule of the tests' own, for the tests of the dialogue that any rule
// does for: row r holds r cells, so that any row drawn shows.
bool growing_row(standard_output::token_buffer& out, common::count r, common::count /*size*/)
{
    return out.put(common::cell, r);
}

// What the program of `rule` draws at `size`, as the table of drawings says.
std::string drawing_of(const row_rules::named& rule, std::int64_t size)
{
    const rows::model* const shape = rows::model_of(rule.program);
    EXPECT_NE(shape, nullptr) << "the table of drawings has no " << rule.program;
    return shape != nullptr ? rows::drawing(*shape, size) : "";
}

TEST(RowsModel, CopiesATokenOfAnyLengthUpToTheLimit)
{
    // The model every drawing here is checked against: with no limit a
    // one-byte token is copied as often as a longer one, and a limit cuts
    // the copies where it falls, inside a token too.
    const struct {
        std::string_view token;
        std::int64_t times;
        std::size_t limit;
        std::string_view copies;
    } cases[] = {
        {"\n", 3, SIZE_MAX, "\n\n\n"}, {"* ", 3, SIZE_MAX, "* * * "}, {"* ", 3, 5, "* * *"},
        {"\n", 3, 2, "\n\n"},          {"* ", 0, SIZE_MAX, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.times << " of \"" << c.token << "\" up to " << c.limit);
        std::string into;
        rows::append_copies(into, c.token, c.times, c.limit);
        EXPECT_EQ(into, c.copies);
    }
}

TEST(Run, DrawsTheRowsOfEachTriangle)
{
    const struct {
        std::string_view input;
        std::int64_t size;  // of the rows drawn after the prompt
    } cases[] = {
        {"1\n", 1},           {"2", 2},     {"4\n", 4}, {"0\n", 0}, {"-7\n", 0},
        {"-2147483648\n", 0}, {"abc\n", 0}, {"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "input \"" << c.input << '"');
        for (const row_rules::named& rule : row_rules::all) {
            SCOPED_TRACE(rule.program);
            std::istringstream in{std::string{c.input}};
            std::ostringstream out;
            std::ostringstream err;
            standard_output::area area;
            EXPECT_EQ(common::run("test", in, out, err, *rule.rule, area), 0);
            EXPECT_EQ(out.str(), std::string{common::prompt} + drawing_of(rule, c.size));
            EXPECT_EQ(err.str(), "");
        }
    }
}

TEST(Run, HandsOverEachRowBeforeFlushingIt)
{
    for (const row_rules::named& rule : row_rules::all) {
        SCOPED_TRACE(rule.program);
        for (const std::int64_t size : {3, 2, 0}) {
            SCOPED_TRACE(testing::Message() << "size " << size);
            // What the sink holds at each flush: the prompt and each row in
            // turn, and at the end all of it once more.
            std::vector<std::size_t> flushes;
            const std::size_t held = common::prompt.size();
            const std::string drawn = drawing_of(rule, size);
            for (std::size_t end = 0; (end = drawn.find('\n', end)) != std::string::npos; ++end) {
                flushes.push_back(held + end + 1);
            }
            flushes.push_back(held + drawn.size());
            std::istringstream in{std::to_string(size) + "\n"};
            sink::recording output;
            std::ostream out{&output};
            std::ostringstream err;
            standard_output::area area;
            EXPECT_EQ(common::run("test", in, out, err, *rule.rule, area), 0);
            EXPECT_EQ(output.flushes, flushes);
        }
    }
}

// A row of `size` cells, whatever its number.
bool cells_row(standard_output::token_buffer& out, common::count /*row*/, common::count size)
{
    return out.put(common::cell, size);
}

TEST(Draw, HandsOverRowsUpTo64KiBInOneWriteAndLongerOnesInTheFewest)
{
    // As numbers, not from the put area's size: a row up to 65,535 bytes,
    // its line end included, is one write; one of 65,537 bytes is two.
    const struct {
        common::count cells;
        std::vector<std::size_t> row_writes;
    } cases[] = {
        {20000, {40001}},
        {32767, {65535}},
        {32768, {65536, 1}},
    };
    constexpr std::size_t rows = 3;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cells << " cells a row");
        // The sink takes three rows and refuses the fourth.
        const auto row_size = static_cast<std::size_t>(2 * c.cells + 1);
        sink::recording output{{.room = rows * row_size, .error = ENOSPC}};
        std::ostream out{&output};
        standard_output::area area;
        EXPECT_FALSE(common::draw(out, static_cast<std::int32_t>(c.cells), cells_row, area));
        std::vector<std::size_t> expected;
        for (std::size_t row = 0; row < rows; ++row) {
            expected.insert(expected.end(), c.row_writes.begin(), c.row_writes.end());
        }
        ASSERT_GE(output.writes.size(), expected.size());
        output.writes.resize(expected.size());
        EXPECT_EQ(output.writes, expected);
    }
}

// A row whose tokens fill the put area exactly, so that its line end
// arrives when the area is full.
bool filling_row(standard_output::token_buffer& out, common::count /*row*/, common::count /*size*/)
{
    return out.put(common::cell, standard_output::token_buffer::capacity / common::cell.size());
}

TEST(Run, EndsRowsThatFillThePutAreaExactly)
{
    constexpr auto size = static_cast<common::count>(standard_output::token_buffer::capacity / 2);
    std::string row;
    for (common::count cell = 0; cell < size; ++cell) {
        row += "* ";
    }
    row += '\n';
    const std::string expected = std::string{common::prompt} + row + row + row + row;
    const std::size_t three_rows = common::prompt.size() + 3 * (2 * size + 1);
    // The sink gives out at the end of row 3, or inside row 4; either way it
    // holds exactly what it took, line ends included, and hears nothing more.
    for (const std::size_t room : {three_rows, three_rows + 100}) {
        SCOPED_TRACE(testing::Message() << "room " << room);
        std::istringstream in{std::to_string(size) + "\n"};
        sink::recording output{{.room = room, .error = ENOSPC}};
        std::ostream out{&output};
        std::ostringstream err;
        standard_output::area area;
        EXPECT_EQ(common::run("test", in, out, err, filling_row, area), 1);
        EXPECT_EQ(output.written, expected.substr(0, room));
        EXPECT_EQ(output.calls_after_failure, 0) << "kept writing after a write failed";
        EXPECT_EQ(err.str(), message(write_error, std::strerror(ENOSPC)));
    }
}

TEST(RowRule, StopsAtARefusedWriteInsideARowLongerThanThePutArea)
{
    // Rows of a drawing of 100000 rows near its start and its end, each of
    // them that is longer than the sink takes refused inside it: in its
    // indents or in its cells, whichever runs past the room.
    constexpr common::count size = 100000;
    constexpr std::size_t room = 1000;
    int refused = 0;
    for (const row_rules::named& rule : row_rules::all) {
        const rows::model* const shape = rows::model_of(rule.program);
        ASSERT_NE(shape, nullptr) << "the table of drawings has no " << rule.program;
        for (const common::count row : {common::count{2}, size - 1, size}) {
            const rows::tokens tokens = shape->of_row(row, size);
            if (2 * static_cast<std::size_t>(tokens.indents + tokens.cells) <= room) {
                continue;
            }
            SCOPED_TRACE(testing::Message() << rule.program << " row " << row);
            sink::recording output{{.room = room, .error = ENOSPC}};
            standard_output::area area;
            standard_output::token_buffer tokens_out{output, area};
            EXPECT_FALSE(rule.rule(tokens_out, row, size));
            EXPECT_EQ(output.written.size(), room);
            EXPECT_EQ(output.calls_after_failure, 0) << "kept writing after a write failed";
            ++refused;
        }
    }
    EXPECT_GT(refused, 0) << "no row was long enough to be refused";
}

struct failure_case {
    std::string_view what;
    std::string_view input;
    sink::plan plan;
    std::string message;
};

TEST(Run, StopsAtTheFirstFailedWriteAndSaysWhyInOneWrite)
{
    constexpr std::size_t prompt = common::prompt.size();
    const failure_case cases[] = {
        {"prompt", "3\n", {0, ENOSPC, false}, message(write_error, std::strerror(ENOSPC))},
        {"prompt, bad input", "abc\n", {5, EIO, false}, message(write_error, std::strerror(EIO))},
        {"inside a row",
         "3\n",
         {prompt + 5, ENOSPC, false},
         message(write_error, std::strerror(ENOSPC))},
        {"line end", "1\n", {prompt + 2, EPIPE, false}, message(write_error, std::strerror(EPIPE))},
        {"a 4 GiB row",
         "2147483647\n",
         {prompt + 100, ENOSPC, false},
         message(write_error, std::strerror(ENOSPC))},
        {"flush", "3\n", {SIZE_MAX, ENOSPC, true}, message(write_error, std::strerror(ENOSPC))},
        {"last flush",
         "0\n",
         {SIZE_MAX, ENOSPC, true},
         message(write_error, std::strerror(ENOSPC))},
        // A cause left in errno by something earlier is not this failure's.
        {"no cause given", "3\n", {prompt + 5, 0, false}, message(write_error)},
    };
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const row_rules::named& named : row_rules::all) {
            SCOPED_TRACE(named.program);
            common::row_rule* const rule = named.rule;
            std::istringstream in{std::string{c.input}};
            sink::recording output{c.plan};
            std::ostream out{&output};
            sink::recording error;
            std::ostream err{&error};
            // As standard error is to standard output: a message flushes the
            // output first, unless the output is known to be broken.
            err.tie(&out);
            errno = EACCES;
            standard_output::area area;
            EXPECT_EQ(common::run("test", in, out, err, *rule, area), 1);
            EXPECT_EQ(error.written, c.message);
            EXPECT_EQ(error.writes.size(), 1U) << "the message came in pieces";
            EXPECT_EQ(output.calls_after_failure, 0) << "kept writing after a write failed";
        }
    }
}

// A text whose reading fails after its first bytes by throwing, with
// `error` in errno, as a parser that keeps every digit does when it runs out
// of memory on a long enough number (ENOMEM), or as a buffer might that says
// nothing of why (0).
class throwing final : public std::streambuf {
public:
    throwing(std::string text, int error) : text_{std::move(text)}, error_{error}
    {
        setg(text_.data(), text_.data(), text_.data() + text_.size());
    }

protected:
    int_type underflow() override
    {
        errno = error_;
        throw std::bad_alloc{};
    }

private:
    std::string text_;
    int error_;
};

// A stream buffer of fixed room, which allocates nothing as it is written.
class fixed_room final : public std::streambuf {
public:
    fixed_room() { setp(room_.data(), room_.data() + room_.size()); }
    [[nodiscard]] std::string_view written() const
    {
        return {pbase(), static_cast<std::size_t>(pptr() - pbase())};
    }

private:
    std::array<char, 512> room_{};
};

// A stream buffer that refuses every write, as a full device does.
class refusing final : public std::streambuf {
protected:
    int_type overflow(int_type /*ch*/) override
    {
        errno = ENOSPC;
        return traits_type::eof();
    }
    std::streamsize xsputn(const char* /*data*/, std::streamsize /*size*/) override
    {
        errno = ENOSPC;
        return 0;
    }
};

TEST(Run, ReportsAFailureWithNoMemoryLeft)
{
    // The message is put together without allocating, so that it is
    // written even when memory has run out.
    std::istringstream in{"2\n"};
    refusing output;
    std::ostream out{&output};
    fixed_room error;
    std::ostream err{&error};
    standard_output::area area;
    allocations_fail = true;
    const int status = common::run("test", in, out, err, growing_row, area);
    allocations_fail = false;
    EXPECT_EQ(status, 1);
    EXPECT_EQ(error.written(), message(write_error, std::strerror(ENOSPC)));
}

TEST(Run, AStreamLeftBadByAnythingButAReadIsNotCalledAReadError)
{
    const struct {
        int error;
        std::string message;
    } cases[] = {
        {ENOMEM, message(std::strerror(ENOMEM))},
        {0, message(unreadable)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        throwing digits{"12", c.error};
        std::istream in{&digits};
        std::ostringstream out;
        std::ostringstream err;
        standard_output::area area;
        EXPECT_EQ(common::run("test", in, out, err, growing_row, area), 1);
        EXPECT_EQ(out.str(), common::prompt);
        EXPECT_EQ(err.str(), c.message);
    }
}

struct read_failure_case {
    std::string_view what;
    std::string_view input;
    source::plan read;
    sink::plan write;
    bool tied;
    std::string_view rows;  // what follows the prompt
    std::string message;    // none for a run that ends with status 0
};

TEST(Run, AFailedReadDrawsNothingAndSaysWhy)
{
    const std::string eio = message(read_error, std::strerror(EIO));
    const std::string enospc = message(write_error, std::strerror(ENOSPC));
    const read_failure_case cases[] = {
        {"at once", "3\n", {0, EIO}, {}, false, "", eio},
        {"in the white space", "\n \n3\n", {2, EIO}, {}, false, "", eio},
        {"after a sign", "-5\n", {1, EIO}, {}, false, "", eio},
        {"in the number", "100\n", {1, EIO}, {}, false, "", eio},
        {"right after the number",
         "5",
         {1, EISDIR},
         {},
         false,
         "",
         message(read_error, std::strerror(EISDIR))},
        {"after interrupted reads", "42\n", {1, EIO, 2}, {}, false, "", eio},
        {"no cause given", "3\n", {0, 0}, {}, false, "", message(read_error)},
        {"no cause given, after an interrupted read",
         "3\n",
         {0, 0, 1},
         {},
         false,
         "",
         message(read_error)},
        // What follows the number is never read, so a read that would fail
        // there does not.
        {"after the line end", "2\n", {2, EIO}, {}, false, "* \n* * \n", ""},
        {"after a letter", "abc", {1, EIO}, {}, false, "", ""},
        // A prompt that cannot be written is the failure reported, with its
        // own cause, and nothing is read.
        {"prompt refused", "3\n", {0, EIO}, {0, ENOSPC, false}, false, "", enospc},
        {"prompt's flush refused", "3\n", {0, EIO}, {SIZE_MAX, ENOSPC, true}, true, "", enospc},
    };
    for (const read_failure_case& c : cases) {
        SCOPED_TRACE(c.what);
        source::failing input{c.input, c.read};
        standard_input::area input_area;
        standard_input::buffer buffer{source::failing::descriptor, input_area, input};
        std::istream in{&buffer};
        sink::recording output{c.write};
        std::ostream out{&output};
        if (c.tied) {
            in.tie(&out);
        }
        sink::recording error;
        std::ostream err{&error};
        err.tie(&out);
        errno = EACCES;
        standard_output::area area;
        EXPECT_EQ(common::run("test", in, out, err, growing_row, area), c.message.empty() ? 0 : 1);
        const std::string prompt{common::prompt};
        EXPECT_EQ(output.written, c.write.room < prompt.size() ? "" : prompt + std::string{c.rows});
        EXPECT_EQ(error.written, c.message);
        EXPECT_LE(error.writes.size(), 1U) << "the message came in pieces";
    }
}

TEST(Run, AFailedWriteWithNoCauseIsBlamedOnNoEarlierCall)
{
    // A peek at a pipe that tee refused, and a seek back of a file that
    // failed, each set errno; a write that then fails with no cause of its
    // own is said to have none. With the real calls every failed write has
    // a cause, and so this shows only here.
    const struct {
        std::string_view what;
        standard_input::kind kind;
    } kinds[] = {
        {"a pipe whose tee is refused", standard_input::kind::pipe},
        {"a file that cannot be seeked back", standard_input::kind::file},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.what);
        source::failing input{"3\n", {}, k.kind};
        standard_input::area input_area;
        standard_input::buffer buffer{source::failing::descriptor, input_area, input};
        std::istream in{&buffer};
        sink::recording output{{.room = common::prompt.size() + 5, .error = 0}};
        std::ostream out{&output};
        std::ostringstream err;
        standard_output::area area;
        EXPECT_EQ(common::run("test", in, out, err, growing_row, area), 1);
        EXPECT_EQ(err.str(), message(write_error));
    }
}

TEST(Run, AMessageTooLongForItsLineIsCutShortAndStillEndsIt)
{
    // A message fills at most 512 bytes, its line end included, whatever
    // the program's name.
    const std::string program(600, 'p');
    std::istringstream in{"2\n"};
    refusing output;
    std::ostream out{&output};
    std::ostringstream err;
    standard_output::area area;
    EXPECT_EQ(common::run(program, in, out, err, growing_row, area), 1);
    EXPECT_EQ(err.str(), program.substr(0, 511) + "\n");
}

// The stand-ins below are C streams made with fopencookie, written through
// the program's own buffer for standard output.
#ifdef TRIANGLES_TEST_FOPENCOOKIE
// A row twice as long as the put area, whatever its number: it reaches the
// output in several writes.
bool two_put_areas_row(standard_output::token_buffer& out, common::count /*row*/,
                       common::count /*size*/)
{
    return out.put(common::cell, standard_output::token_buffer::capacity);
}

struct interruption_case {
    std::string_view what;
    int read_interruptions;
    int write_interruptions;
    bool cut_short;  // an interrupted write has written half of its bytes
};

// Every row rule, and one whose row is two put areas long, drawn at size 2
// through reads and writes interrupted as each case says: each call is
// made again, and the run ends as an uninterrupted one.
void expect_made_again(const std::vector<interruption_case>& cases)
{
    std::string long_row;
    for (std::size_t cell = 0; cell < standard_output::token_buffer::capacity; ++cell) {
        long_row += common::cell;
    }
    long_row += '\n';
    struct drawn_by {
        common::row_rule* rule;
        std::string rows;  // what the rule draws at size 2
    };
    std::vector<drawn_by> rules;
    for (const row_rules::named& rule : row_rules::all) {
        rules.push_back({rule.rule, drawing_of(rule, 2)});
    }
    rules.push_back({&two_put_areas_row, long_row + long_row});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& r : rules) {
            source::failing input{"2\n", {.interruptions = c.read_interruptions}};
            standard_input::area input_area;
            standard_input::buffer input_file{source::failing::descriptor, input_area, input};
            std::istream in{&input_file};
            const sink::device output{{}, c.write_interruptions, c.cut_short};
            standard_output::buffer output_file{output.file()};
            std::ostream out{&output_file};
            in.tie(&out);
            std::ostringstream err;
            standard_output::area area;
            EXPECT_EQ(common::run("test", in, out, err, *r.rule, area), 0);
            EXPECT_TRUE(output.written == std::string{common::prompt} + r.rows)
                << "wrote " << output.written.size() << " bytes";
            EXPECT_EQ(err.str(), "");
            // The prompt and at least two rows, each interrupted so often.
            EXPECT_GE(output.interrupted, 3 * c.write_interruptions);
            // At least the digit and the line end.
            EXPECT_GE(input.interrupted(), 2 * c.read_interruptions);
        }
    }
}

TEST(Run, MakesAnInterruptedReadOrWriteAgain)
{
    expect_made_again({
        {"every read once", 1, 0, false},
        {"every read three times", 3, 0, false},
        {"every write once", 0, 1, false},
        {"every write three times", 0, 3, false},
        {"both", 2, 2, false},
    });
}

// Only glibc's C streams can be told of a write that a signal cut short
// (sink::device::cuts_short): elsewhere the build leaves this test out.
#ifdef __GLIBC__
TEST(Run, MakesAWriteCutShortByASignalAgain)
{
    static_assert(sink::device::cuts_short);
    expect_made_again({
        {"every write cut short once", 0, 1, true},
        {"every write cut short three times", 0, 3, true},
    });
}
#endif

TEST(Run, AnInterruptedWriteThatThenFailsIsAWriteError)
{
    const sink::device output{{.room = common::prompt.size() + 3, .error = ENOSPC}, 2};
    standard_output::buffer output_file{output.file()};
    std::ostream out{&output_file};
    std::istringstream in{"2\n"};
    std::ostringstream err;
    standard_output::area area;
    EXPECT_EQ(common::run("test", in, out, err, growing_row, area), 1);
    EXPECT_EQ(output.written, std::string{common::prompt} + "* \n");
    EXPECT_EQ(err.str(), message(write_error, std::strerror(ENOSPC)));
    EXPECT_EQ(output.calls_after_failure, 0) << "kept writing after a write failed";
}
#endif

// Windows has no full device, nor any other file whose close can be made to
// fail, so the Windows build goes without this test rather than always
// skipping it.
#ifndef _WIN32
TEST(CloseOutput, AFailedCloseIsAWriteErrorUnlessOneWasReported)
{
    if (std::FILE* probe = sink::full_device_with_a_byte();
        probe == nullptr || std::fclose(probe) == 0) {
        GTEST_SKIP() << "no full device here";
    }
    const struct {
        bool close_fails;
        int status;
        int final_status;
        std::string message;
    } cases[] = {
        {false, 0, 0, ""},
        {false, 1, 1, ""},
        {true, 0, 1, message(write_error, std::strerror(ENOSPC))},
        {true, 1, 1, ""},  // the first error has been reported already
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "close fails " << c.close_fails << ", status " << c.status);
        std::FILE* output =
            c.close_fails ? sink::full_device_with_a_byte() : std::fopen("/dev/null", "w");
        ASSERT_NE(output, nullptr);
        std::ostringstream err;
        errno = EACCES;
        EXPECT_EQ(common::close_output("test", c.status, output, err), c.final_status);
        EXPECT_EQ(err.str(), c.message);
    }
}
#endif

}  // namespace
