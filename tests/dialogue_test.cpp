// The dialogue and both row rules, in process on string streams.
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

#ifndef _WIN32
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>
#endif

#include "ascend.hpp"
#include "common.hpp"
#include "descend.hpp"
#include "rows.hpp"
#include "sink.hpp"
#include "source.hpp"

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
        // extraction stored. What they took is gone; what they only looked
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
            common::put_area area;
            EXPECT_EQ(common::run("test", in, out, err, *rule, area), 0);
            EXPECT_EQ(out.str(), std::string{common::prompt} + std::string{rows});
            EXPECT_EQ(err.str(), "");
        }
    }
}

TEST(TokenBuffer, KeepsTheOrderOfRunsLongerThanItsPutArea)
{
    constexpr common::count run = 100000;  // 200 KB, three times the put area
    const std::ostringstream out;
    common::put_area area;
    common::token_buffer tokens{*out.rdbuf(), area};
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

TEST(Run, HandsOverEachRowBeforeFlushingIt)
{
    const std::string p{common::prompt};
    const struct {
        common::row_rule* rule;
        std::string_view input;
        std::vector<std::size_t> flushes;  // what the sink holds at each flush
    } cases[] = {
        {&ascend::row, "3\n", {p.size() + 3, p.size() + 8, p.size() + 15, p.size() + 15}},
        {&descend::row, "2\n", {p.size() + 5, p.size() + 10, p.size() + 10}},
        {&ascend::row, "0\n", {p.size()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        std::istringstream in{std::string{c.input}};
        sink::recording output;
        std::ostream out{&output};
        std::ostringstream err;
        common::put_area area;
        EXPECT_EQ(common::run("test", in, out, err, *c.rule, area), 0);
        EXPECT_EQ(output.flushes, c.flushes);
    }
}

// The longest row that reaches the sink in one write: its cells and its line
// end fill the put area but for one byte.
bool longest_whole_row(common::token_buffer& out, common::count /*row*/, common::count /*size*/)
{
    return out.put(common::cell, common::token_buffer::capacity / 2 - 1);
}

TEST(Draw, HandsOverEveryRowThatFitsThePutAreaInOneWrite)
{
    sink::recording output;
    std::ostream out{&output};
    common::put_area area;
    ASSERT_TRUE(common::draw(out, 3, longest_whole_row, area));
    const std::size_t row = common::token_buffer::capacity - 1;
    EXPECT_EQ(output.writes, (std::vector<std::size_t>{row, row, row}));
}

// A row of `size` cells, whatever its number.
bool cells_row(common::token_buffer& out, common::count /*row*/, common::count size)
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
        common::put_area area;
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

TEST(Run, EndsRowsThatFillThePutAreaExactly)
{
    // Every row of `descend` at this size is as long as the put area, so
    // every line end arrives when the area is full.
    constexpr auto size = static_cast<common::count>(common::token_buffer::capacity / 2);
    const std::string expected =
        std::string{common::prompt} + rows::drawing(rows::program::descend, size, 4);
    const std::size_t three_rows = common::prompt.size() + 3 * (2 * size + 1);
    // The sink gives out at the end of row 3, or inside row 4; either way it
    // holds exactly what it took, line ends included, and hears nothing more.
    for (const std::size_t room : {three_rows, three_rows + 100}) {
        SCOPED_TRACE(testing::Message() << "room " << room);
        std::istringstream in{std::to_string(size) + "\n"};
        sink::recording output{{.room = room, .error = ENOSPC}};
        std::ostream out{&output};
        std::ostringstream err;
        common::put_area area;
        EXPECT_EQ(common::run("test", in, out, err, descend::row, area), 1);
        EXPECT_EQ(output.taken, expected.substr(0, room));
        EXPECT_EQ(output.calls_after_failure, 0) << "kept writing after a write failed";
        EXPECT_EQ(err.str(), "test: write error: No space left on device\n");
    }
}

TEST(RowRule, StopsAtARefusedWriteInsideARowLongerThanThePutArea)
{
    const struct {
        std::string_view what;
        common::row_rule* rule;
        common::count row;
        common::count size;
    } cases[] = {
        {"ascend", &ascend::row, 100000, 100000},
        {"descend, in the cells", &descend::row, 2, 100000},
        {"descend, in the indents", &descend::row, 99999, 100000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sink::recording output{{.room = 1000, .error = ENOSPC}};
        common::put_area area;
        common::token_buffer tokens{output, area};
        EXPECT_FALSE(c.rule(tokens, c.row, c.size));
        EXPECT_EQ(output.taken.size(), 1000U);
        EXPECT_EQ(output.calls_after_failure, 0) << "kept writing after a write failed";
    }
}

struct failure_case {
    std::string_view what;
    std::string_view input;
    sink::plan plan;
    std::string_view message;
};

TEST(Run, StopsAtTheFirstFailedWriteAndSaysWhyInOneWrite)
{
    constexpr std::size_t prompt = common::prompt.size();
    const failure_case cases[] = {
        {"prompt", "3\n", {0, ENOSPC, false}, "test: write error: No space left on device\n"},
        {"prompt, bad input", "abc\n", {5, EIO, false}, "test: write error: Input/output error\n"},
        {"inside a row",
         "3\n",
         {prompt + 5, ENOSPC, false},
         "test: write error: No space left on device\n"},
        {"line end", "1\n", {prompt + 2, EPIPE, false}, "test: write error: Broken pipe\n"},
        {"a 4 GiB row",
         "2147483647\n",
         {prompt + 100, ENOSPC, false},
         "test: write error: No space left on device\n"},
        {"flush", "3\n", {SIZE_MAX, ENOSPC, true}, "test: write error: No space left on device\n"},
        {"last flush",
         "0\n",
         {SIZE_MAX, ENOSPC, true},
         "test: write error: No space left on device\n"},
        // A cause left in errno by something earlier is not this failure's.
        {"no cause given", "3\n", {prompt + 5, 0, false}, "test: write error\n"},
    };
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.what);
        for (common::row_rule* rule : {&ascend::row, &descend::row}) {
            std::istringstream in{std::string{c.input}};
            sink::recording output{c.plan};
            std::ostream out{&output};
            sink::recording error;
            std::ostream err{&error};
            // As standard error is to standard output: a message flushes the
            // output first, unless the output is known to be broken.
            err.tie(&out);
            errno = EACCES;
            common::put_area area;
            EXPECT_EQ(common::run("test", in, out, err, *rule, area), 1);
            EXPECT_EQ(error.taken, c.message);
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
    [[nodiscard]] std::string_view taken() const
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
    common::put_area area;
    allocations_fail = true;
    const int status = common::run("test", in, out, err, ascend::row, area);
    allocations_fail = false;
    EXPECT_EQ(status, 1);
    EXPECT_EQ(error.taken(), "test: write error: No space left on device\n");
}

TEST(Run, AStreamLeftBadByAnythingButAReadIsNotCalledAReadError)
{
    const struct {
        int error;
        std::string_view message;
    } cases[] = {
        {ENOMEM, "test: Cannot allocate memory\n"},
        {0, "test: the size cannot be read\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        throwing digits{"12", c.error};
        std::istream in{&digits};
        std::ostringstream out;
        std::ostringstream err;
        common::put_area area;
        EXPECT_EQ(common::run("test", in, out, err, ascend::row, area), 1);
        EXPECT_EQ(out.str(), common::prompt);
        EXPECT_EQ(err.str(), c.message);
    }
}

// What each kind of standard input leaves the next reader: exactly what
// followed the number where it can be looked at without taking from it, a
// character less where it is read a byte at a time.
struct leave_case {
    std::string input;
    std::int32_t size;
    std::string unread;  // what follows the number
};

std::vector<leave_case> leave_cases()
{
    const std::string window(std::tuple_size_v<common::input_area>, ' ');
    return {
        {"4\n", 4, "\n"},
        {"3 9\nrest\n", 3, " 9\nrest\n"},
        {"5abc", 5, "abc"},
        {"2", 2, ""},  // the number is the input's last byte
        {"\n\n  \t2\n", 2, "\n"},
        {"+ 5\n", 0, " 5\n"},
        {"abc\n", 0, "abc\n"},
        {"", 0, ""},
        // Past the window: the number after a window of blanks, and one
        // whose digits the window's end splits.
        {window + "7\n8\n", 7, "\n8\n"},
        {window.substr(1) + "12\n", 12, "\n"},
    };
}

// Reads `in` through the program's buffer and calls, as a run does, and
// checks the size it gives.
void read_through(int in, common::input_calls& calls, const leave_case& c)
{
    common::input_area window;
    common::input_buffer buffer{in, window, calls};
    std::istream stream{&buffer};
    std::ostringstream out;
    EXPECT_EQ(common::read_size(stream, out), c.size);
    EXPECT_EQ(common::failed_read(stream), std::nullopt);
}

// What a reader a byte at a time leaves of `unread`: the character that
// ended the number is gone with it.
std::string_view but_the_first(std::string_view unread)
{
    return unread.substr(unread.empty() ? 0 : 1);
}

TEST(InputBuffer, ReadAByteAtATimeTakesOneCharacterPastTheNumber)
{
    for (const leave_case& c : leave_cases()) {
        SCOPED_TRACE(testing::Message() << "input \"" << c.input.substr(0, 20) << '"');
        source::failing input{c.input, {}};
        read_through(source::failing::descriptor, input, c);
        EXPECT_EQ(input.rest(), but_the_first(c.unread));
    }
}

#ifndef _WIN32
// Standard input of a kind that can be looked at, holding a text whose
// writer has gone: its reading end, and what is left in it.
class waiting_input {
public:
    enum kind { file, pipe, socket };

    waiting_input(kind k, std::string_view text)
    {
        if (k == file) {
            ends_ = {::memfd_create("input", MFD_CLOEXEC), -1};
        } else if (k == pipe) {
            EXPECT_EQ(::pipe2(ends_.data(), O_CLOEXEC), 0);
            // Room for the whole text, so that it can be written here at once.
            EXPECT_GT(::fcntl(ends_[1], F_SETPIPE_SZ, 1 << 20), 0);
        } else {
            EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends_.data()), 0);
        }
        const int writer = k == file ? ends_[0] : ends_[1];
        EXPECT_EQ(::write(writer, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        if (k == file) {
            EXPECT_EQ(::lseek(writer, 0, SEEK_SET), 0);
        } else {
            ::close(ends_[1]);
            ends_[1] = -1;
        }
    }
    waiting_input(const waiting_input&) = delete;
    waiting_input& operator=(const waiting_input&) = delete;
    ~waiting_input()
    {
        for (const int end : ends_) {
            if (end != -1) {
                ::close(end);
            }
        }
    }

    [[nodiscard]] int fd() const { return ends_[0]; }

    // What the next reader gets.
    [[nodiscard]] std::string rest() const
    {
        std::string rest;
        std::array<char, 4096> chunk{};
        for (ssize_t got = 0; (got = ::read(fd(), chunk.data(), chunk.size())) > 0;) {
            rest.append(chunk.data(), static_cast<std::size_t>(got));
        }
        return rest;
    }

private:
    std::array<int, 2> ends_ = {-1, -1};
};

TEST(InputBuffer, LeavesTheNextReaderExactlyWhatFollowedTheNumber)
{
    const struct {
        std::string_view what;
        waiting_input::kind kind;
    } kinds[] = {{"a file", waiting_input::file},
                 {"a pipe", waiting_input::pipe},
                 {"a socket", waiting_input::socket}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.what);
        for (const int interruptions : {0, 2}) {
            SCOPED_TRACE(testing::Message() << interruptions << " interruptions a call");
            for (const leave_case& c : leave_cases()) {
                SCOPED_TRACE(testing::Message() << "input \"" << c.input.substr(0, 20) << '"');
                const waiting_input input{k.kind, c.input};
                source::interrupting calls{interruptions};
                read_through(input.fd(), calls, c);
                EXPECT_EQ(input.rest(), c.unread);
                if (interruptions > 0 && !c.input.empty()) {
                    EXPECT_GT(calls.interrupted(), 0);
                }
            }
        }
    }
}

TEST(InputBuffer, APipeWhereTeeIsRefusedIsReadAByteAtATime)
{
    for (const int refusal : {EPERM, ENOSYS, EINVAL}) {
        SCOPED_TRACE(std::strerror(refusal));
        for (const leave_case& c : leave_cases()) {
            SCOPED_TRACE(testing::Message() << "input \"" << c.input.substr(0, 20) << '"');
            const waiting_input input{waiting_input::pipe, c.input};
            source::interrupting calls{0, refusal};
            read_through(input.fd(), calls, c);
            EXPECT_EQ(input.rest(), but_the_first(c.unread));
            EXPECT_EQ(calls.tees(), 1) << "tried tee again once refused";
        }
    }
}

TEST(InputBuffer, TakesATerminalsNumberLineWholeAndLeavesTheLinesAfterIt)
{
    const struct {
        std::string_view input;
        std::int32_t size;
        std::string_view unread;
    } cases[] = {
        {"4\nnext\n", 4, "next\n"},          {"3 9\nnext\nlast\n", 3, "next\nlast\n"},
        {"5 rm -rf x\nnext\n", 5, "next\n"}, {"  \n\n7\nnext\n", 7, "next\n"},
        {"abc\nnext\n", 0, "next\n"},
    };
    for (const int interruptions : {0, 2}) {
        SCOPED_TRACE(testing::Message() << interruptions << " interruptions a call");
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "input \"" << c.input << '"');
            // A terminal in raw mode, which hands a reader all that waits,
            // lines and all, as a block read of it would take.
            const int controller = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
            if (controller < 0) {
                GTEST_SKIP() << "no pseudo-terminals here";
            }
            ASSERT_EQ(::grantpt(controller), 0);
            ASSERT_EQ(::unlockpt(controller), 0);
            const int terminal = ::open(::ptsname(controller), O_RDWR | O_NOCTTY | O_CLOEXEC);
            ASSERT_GE(terminal, 0);
            termios mode{};
            ASSERT_EQ(::tcgetattr(terminal, &mode), 0);
            ::cfmakeraw(&mode);
            // A read with nothing waiting gives nothing at once.
            mode.c_cc[VMIN] = 0;
            mode.c_cc[VTIME] = 0;
            ASSERT_EQ(::tcsetattr(terminal, TCSANOW, &mode), 0);
            ASSERT_EQ(::write(controller, c.input.data(), c.input.size()),
                      static_cast<ssize_t>(c.input.size()));
            // Written to the controller, the text reaches the terminal's
            // queue in the kernel's own time: a read takes it once all is there.
            for (int waiting = 0; std::cmp_less(waiting, c.input.size());) {
                ASSERT_EQ(::ioctl(terminal, FIONREAD, &waiting), 0);
            }
            source::interrupting calls{interruptions};
            common::input_area window;
            {
                common::input_buffer buffer{terminal, window, calls};
                std::istream stream{&buffer};
                std::ostringstream out;
                EXPECT_EQ(common::read_size(stream, out), c.size);
            }
            std::string rest(c.input.size(), '\0');
            const ssize_t got = ::read(terminal, rest.data(), rest.size());
            rest.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
            EXPECT_EQ(rest, c.unread);
            ::close(terminal);
            ::close(controller);
        }
    }
}
#endif

// The stand-ins below are C streams made with glibc's fopencookie, written
// through the program's own buffer for standard output.
#ifdef __GLIBC__
struct read_failure_case {
    std::string_view what;
    std::string_view input;
    source::plan read;
    sink::plan write;
    bool tied;
    std::string_view rows;     // what follows the prompt
    std::string_view message;  // none for a run that ends with status 0
};

TEST(Run, AFailedReadDrawsNothingAndSaysWhy)
{
    const std::string_view eio = "test: read error: Input/output error\n";
    const std::string_view enospc = "test: write error: No space left on device\n";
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
         "test: read error: Is a directory\n"},
        {"after interrupted reads", "42\n", {1, EIO, 2}, {}, false, "", eio},
        {"no cause given", "3\n", {0, 0}, {}, false, "", "test: read error\n"},
        {"no cause given, after an interrupted read",
         "3\n",
         {0, 0, 1},
         {},
         false,
         "",
         "test: read error\n"},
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
        common::input_area window;
        common::input_buffer buffer{source::failing::descriptor, window, input};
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
        common::put_area area;
        // Rows of ascend's, so that any row drawn shows.
        EXPECT_EQ(common::run("test", in, out, err, ascend::row, area), c.message.empty() ? 0 : 1);
        const std::string prompt{common::prompt};
        EXPECT_EQ(output.taken, c.write.room < prompt.size() ? "" : prompt + std::string{c.rows});
        EXPECT_EQ(error.taken, c.message);
        EXPECT_LE(error.writes.size(), 1U) << "the message came in pieces";
    }
}

// A row twice as long as the put area, whatever its number: it reaches the
// output in several writes.
bool two_put_areas_row(common::token_buffer& out, common::count /*row*/, common::count /*size*/)
{
    return out.put(common::cell, common::token_buffer::capacity);
}

TEST(Run, MakesAnInterruptedReadOrWriteAgain)
{
    const struct {
        std::string_view what;
        int read_interruptions;
        int write_interruptions;
        bool cut_short;  // an interrupted write has taken half of its bytes
    } cases[] = {
        {"every read once", 1, 0, false},
        {"every read three times", 3, 0, false},
        {"every write once", 0, 1, false},
        {"every write three times", 0, 3, false},
        {"every write cut short once", 0, 1, true},
        {"every write cut short three times", 0, 3, true},
        {"both", 2, 2, false},
    };
    std::string long_row;
    for (std::size_t cell = 0; cell < common::token_buffer::capacity; ++cell) {
        long_row += common::cell;
    }
    long_row += '\n';
    const struct {
        common::row_rule* rule;
        std::string rows;  // what the rule draws at size 2
    } rules[] = {
        {&ascend::row, "* \n* * \n"},
        {&descend::row, "* * \n  * \n"},
        {&two_put_areas_row, long_row + long_row},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& r : rules) {
            source::failing input{"2\n", {.interruptions = c.read_interruptions}};
            common::input_area window;
            common::input_buffer input_file{source::failing::descriptor, window, input};
            std::istream in{&input_file};
            const sink::device output{{}, c.write_interruptions, c.cut_short};
            common::output_buffer output_file{output.file()};
            std::ostream out{&output_file};
            in.tie(&out);
            std::ostringstream err;
            common::put_area area;
            EXPECT_EQ(common::run("test", in, out, err, *r.rule, area), 0);
            EXPECT_TRUE(output.taken == std::string{common::prompt} + r.rows)
                << "took " << output.taken.size() << " bytes";
            EXPECT_EQ(err.str(), "");
            // The prompt and at least two rows, each interrupted so often.
            EXPECT_GE(output.interrupted, 3 * c.write_interruptions);
            // At least the digit and the line end.
            EXPECT_GE(input.interrupted(), 2 * c.read_interruptions);
        }
    }
}

TEST(OutputBuffer, HandsOnASingleCharacterOrSaysItWasRefused)
{
    // A character put alone, not through a write of many, as std::endl puts
    // its line end.
    const struct {
        std::string_view what;
        std::size_t room;
        int interruptions;
        std::string_view taken;  // of "ab", put one character at a time
    } cases[] = {
        {"taken", SIZE_MAX, 0, "ab"},
        {"interrupted first", SIZE_MAX, 2, "ab"},
        {"the second refused", 1, 0, "a"},
        {"the second interrupted, then refused", 1, 1, "a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const sink::device output{{.room = c.room, .error = ENOSPC}, c.interruptions};
        common::output_buffer buffer{output.file()};
        const std::string_view put = "ab";
        for (std::size_t i = 0; i < put.size(); ++i) {
            EXPECT_EQ(buffer.sputc(put[i]), i < c.taken.size() ? put[i] : EOF) << put[i];
        }
        EXPECT_EQ(output.taken, c.taken);
    }
}

TEST(Run, AnInterruptedWriteThatThenFailsIsAWriteError)
{
    const sink::device output{{.room = common::prompt.size() + 3, .error = ENOSPC}, 2};
    common::output_buffer output_file{output.file()};
    std::ostream out{&output_file};
    std::istringstream in{"2\n"};
    std::ostringstream err;
    common::put_area area;
    EXPECT_EQ(common::run("test", in, out, err, ascend::row, area), 1);
    EXPECT_EQ(output.taken, std::string{common::prompt} + "* \n");
    EXPECT_EQ(err.str(), "test: write error: No space left on device\n");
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
        std::string_view message;
    } cases[] = {
        {false, 0, 0, ""},
        {false, 1, 1, ""},
        {true, 0, 1, "test: write error: No space left on device\n"},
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
