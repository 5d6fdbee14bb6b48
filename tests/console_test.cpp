// The built programs end to end: real standard input, output and error,
// exit status and signals.
#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "build_switches.hpp"
#include "left_out.hpp"
#include "process.hpp"
#include "programs.hpp"
#include "rows.hpp"

namespace {

using namespace std::chrono_literals;

constexpr std::string_view prompt = "Enter the size: ";
// The two messages of a failed run, which name the program and the cause.
constexpr std::string_view write_error = "write error";
constexpr std::string_view read_error = "read error";

// What a message says after the program's name.
std::string said(std::string_view what, std::string_view cause)
{
    return std::string{what} + ": " + std::string{cause};
}

// The whole message of `program`, line end and all.
std::string message(std::string_view program, std::string_view what, std::string_view cause)
{
    return std::string{program} + ": " + said(what, cause) + "\n";
}

struct program {
    std::string_view name;
    const std::string& path;
    const std::string& page;  // its man page, as the build made it
    const rows::model& shape;
};

// What a program the table of drawings has no line for is held to: no
// drawing at all, which no program draws.
rows::tokens no_tokens(std::int64_t /*r*/, std::int64_t /*size*/)
{
    return rows::tokens{-1, -1};
}
constexpr rows::model undrawn{"", &no_tokens};

// Every program under test, in the order of the build's list, with what it
// draws.
const std::vector<program> every = [] {
    std::vector<program> all;
    for (const programs::program& p : programs::all) {
        const rows::model* const shape = rows::model_of(p.name);
        all.push_back({p.name, p.path, p.page, shape != nullptr ? *shape : undrawn});
    }
    return all;
}();

// `opts` with the launcher the programs run under in this build: the
// emulator of a cross build, or nothing.
process::options launched(process::options opts)
{
    opts.launcher = programs::launcher;
    return opts;
}

// The arguments of /bin/sh that run `script` with `words` as its first
// arguments, then the program at `path`, behind the launcher, as the rest.
std::vector<std::string> shell_args(std::string script, std::vector<std::string> words,
                                    const std::string& path)
{
    std::vector<std::string> args{"-c", std::move(script), "sh"};
    args.insert(args.end(), words.begin(), words.end());
    args.insert(args.end(), programs::launcher.begin(), programs::launcher.end());
    args.push_back(path);
    return args;
}

struct exact_case {
    std::string what;
    const std::string& path;
    std::string_view input;
    process::options opts;
    std::string rows;  // what follows the prompt
};

TEST(Process, AChildsOwnEnvironmentEntryReplacesAnInheritedOne)
{
    // As ASAN_OPTIONS in the caller's environment, which a test that sets
    // its own must override: of two entries of a name, the first is taken.
    ASSERT_EQ(::setenv("TRIANGLES_TEST_PROBE", "inherited", 1), 0);
    // env prints the environment it was given, as it was given.
    const process::result r =
        process::run("/usr/bin/env", "", {.env = {"TRIANGLES_TEST_PROBE=own"}});
    ::unsetenv("TRIANGLES_TEST_PROBE");
    std::vector<std::string> probes;
    std::istringstream lines{r.out};
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("TRIANGLES_TEST_PROBE=")) {
            probes.push_back(line);
        }
    }
    EXPECT_EQ(probes, std::vector<std::string>{"TRIANGLES_TEST_PROBE=own"});
}

TEST(Console, WritesExactlyThePromptAndTheRows)
{
    const program& first = every.front();
    const program& last = every.back();
    std::vector<exact_case> cases;
    cases.reserve(every.size());
    for (const program& p : every) {
        // Its trace, "NAME 4", names the program that failed.
        cases.push_back({std::string{p.name} + " 4", p.path, "4\n", {}, rows::drawing(p.shape, 4)});
    }
    const std::string first_1 = rows::drawing(first.shape, 1);
    const std::string first_2 = rows::drawing(first.shape, 2);
    const std::string last_2 = rows::drawing(last.shape, 2);
    const exact_case others[] = {
        {"no line end after the number", last.path, "2", {}, last_2},
        {"not a number", first.path, "abc\n", {}, ""},
        {"no input", last.path, "", {}, ""},
        {"out of range", last.path, "2147483648\n", {}, ""},
        {"negative", first.path, "-5\n", {}, ""},
        {"arguments ignored", first.path, "2\n", {.args = {"--help", "7"}}, first_2},
        {"locale ignored",
         first.path,
         "1,000\n",
         {.env = {"LC_ALL=en_US.UTF-8", "LANG=en_US.UTF-8"}},
         first_1},
    };
    for (const exact_case& c : others) {
        cases.push_back(c);
    }
    for (const exact_case& c : cases) {
        SCOPED_TRACE(c.what);
        const process::result r = process::run(c.path, c.input, launched(c.opts));
        EXPECT_EQ(r.out, std::string{prompt} + std::string{c.rows});
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.end.status, 0);
        EXPECT_EQ(r.end.signal, 0);
    }
}

TEST(Console, ShowsThePromptBeforeWaitingForInput)
{
    for (const program& p : every) {
        SCOPED_TRACE(p.name);
        process::child running{p.path, launched({})};
        EXPECT_EQ(running.read_output(prompt.size(), 10s), prompt);
        running.write_input("2\n");
        // Nothing past the number's line end is read, so the run ends while
        // the input is still open.
        EXPECT_TRUE(running.wait_for(10s).has_value()) << "still waiting for input";
        const process::result r = running.finish();
        EXPECT_EQ(r.out, rows::drawing(p.shape, 2));
        EXPECT_EQ(r.end.status, 0);
    }
}

// Why the tests that look into a running program through /proc cannot do
// so here, or nothing when they can.
const std::string& why_hidden()
{
    static const std::string why = [] {
        process::child running{every.front().path, launched({})};
        // Once the prompt is out, the child runs the program.
        running.read_output(prompt.size(), 10s);
        const std::string hidden = running.why_hidden();
        running.finish();
        return hidden.empty() ? hidden : "cannot look into the running program: " + hidden;
    }();
    return why;
}

struct read_failure_case {
    std::string_view what;
    process::options opts;
    std::string_view typed;  // written to a terminal input before it hangs up
    std::string message;     // after "PROGRAM: "
};

// Each program, run as `c` says, draws nothing and ends with the message and
// status 1.
void expect_failed_read(const read_failure_case& c)
{
    SCOPED_TRACE(c.what);
    for (const program& p : every) {
        SCOPED_TRACE(p.name);
        process::child running{p.path, launched(c.opts)};
        const bool output_read = c.opts.out == process::output::pipe;
        if (output_read) {
            EXPECT_EQ(running.read_output(prompt.size(), 10s), prompt);
        }
        if (c.opts.in == process::input::terminal) {
            ASSERT_TRUE(running.type(c.typed, 10s)) << "never read what was typed";
        }
        if (c.opts.in == process::input::nonblocking) {
            // Its writer stays open until the program has ended.
            ASSERT_TRUE(running.wait_for(10s).has_value()) << "still waiting for input";
        }
        const process::result r = running.finish();
        EXPECT_EQ(r.end.status, 1);
        EXPECT_EQ(r.err, std::string{p.name} + ": " + c.message + "\n");
        if (output_read) {
            EXPECT_EQ(r.out, "") << "drew rows";
        }
    }
}

TEST(Console, AFailedReadEndsTheRunWithAMessageAndStatus1)
{
    using process::input;
    const read_failure_case cases[] = {
        {"a directory", {.in = input::directory}, "", said(read_error, std::strerror(EISDIR))},
        {"open for writing only",
         {.in = input::write_only},
         "",
         said(read_error, std::strerror(EBADF))},
        {"non-blocking, with nothing in it",
         {.in = input::nonblocking},
         "",
         said(read_error, std::strerror(EAGAIN))},
        // The prompt's own failure is the one reported.
        {"a directory, and a full output",
         {.in = input::directory, .out = process::output::full_device},
         "",
         said(write_error, std::strerror(ENOSPC))},
    };
    for (const read_failure_case& c : cases) {
        expect_failed_read(c);
    }
}

// Whether pseudo-terminals can be had here, as a build chroot may lack them.
bool have_terminals()
{
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (terminal < 0) {
        return false;
    }
    ::close(terminal);
    return true;
}

TEST(Console, ATerminalThatHangsUpFailsTheRead)
{
    if (!why_hidden().empty()) {
        GTEST_SKIP() << why_hidden();
    }
    if (!have_terminals()) {
        GTEST_SKIP() << "no pseudo-terminals here";
    }
    using process::input;
    const read_failure_case cases[] = {
        {"before the number", {.in = input::terminal}, "", said(read_error, std::strerror(EIO))},
        // "100" was being typed: the 1 that came is not drawn.
        {"in the number", {.in = input::terminal}, "1", said(read_error, std::strerror(EIO))},
    };
    for (const read_failure_case& c : cases) {
        expect_failed_read(c);
    }
}

TEST(Console, MakesAnInterruptedReadOrWriteAgain)
{
    if (!why_hidden().empty()) {
        GTEST_SKIP() << why_hidden();
    }
    // The program is stopped and continued while it is blocked on a socket
    // with a timeout, which makes the call fail with EINTR; it must make
    // the call again, and the run goes on as if nothing had happened.
    for (const program& p : every) {
        SCOPED_TRACE(p.name);
        {
            SCOPED_TRACE("a read");
            process::child running{p.path, launched({.in = process::input::socket})};
            EXPECT_EQ(running.read_output(prompt.size(), 10s), prompt);
            ASSERT_TRUE(running.wait_until_blocked_on(0, 10s)) << "never blocked in a read";
            running.stop_and_continue();
            running.write_input("3\n");
            const process::result r = running.finish();
            EXPECT_EQ(r.out, rows::drawing(p.shape, 3));
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.end.status, 0);
        }
        {
            SCOPED_TRACE("a write");
            // Rows of 4001 bytes, 8 MB in all, far more than the socket holds:
            // the program blocks in a write until this side reads.
            constexpr long size = 2000;
            process::child running{p.path, launched({.out = process::output::socket})};
            running.write_input(std::to_string(size) + "\n");
            ASSERT_TRUE(running.wait_until_blocked_on(1, 10s)) << "never blocked in a write";
            running.stop_and_continue();
            const process::result r = running.finish();
            const std::string expected = std::string{prompt} + rows::drawing(p.shape, size);
            EXPECT_TRUE(r.out == expected)
                << "wrote " << r.out.size() << " bytes of " << expected.size();
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.end.status, 0);
        }
    }
}

TEST(Console, AFullNonBlockingOutputIsAWriteError)
{
    // Nothing is read from the pipe until the program has ended, so a write
    // finds it full and is refused with EAGAIN, which is no reason to wait.
    for (const program& p : every) {
        SCOPED_TRACE(p.name);
        process::child running{p.path, launched({.out = process::output::nonblocking})};
        running.write_input("2147483647\n");
        ASSERT_TRUE(running.wait_for(60s).has_value()) << "still drawing into a full pipe";
        const process::result r = running.finish();
        EXPECT_EQ(r.end.status, 1);
        EXPECT_EQ(r.err, message(p.name, write_error, std::strerror(EAGAIN)));
    }
}

// Whether a program started with descriptor `fd` closed finds it still
// closed: a library preloaded into every program (LD_PRELOAD) may open a
// file at start, which takes the lowest free descriptor.
bool stays_closed(int fd)
{
    process::options opts{.args = {"-c", "[ ! -e /proc/self/fd/" + std::to_string(fd) + " ]"}};
    if (fd == 0) {
        opts.in = process::input::closed;
    } else {
        opts.out = process::output::closed;
    }
    return process::run("/bin/sh", "", opts).end.status == 0;
}

TEST(Console, AClosedStandardInputOrOutputIsAnError)
{
    if (!stays_closed(0) || !stays_closed(1)) {
        GTEST_SKIP() << "a program started here with a descriptor closed finds it open: "
                        "a preloaded library takes it";
    }
    expect_failed_read({"input closed",
                        {.in = process::input::closed},
                        "",
                        said(read_error, std::strerror(EBADF))});
    const program& first = every.front();
    const process::result r =
        process::run(first.path, "3\n", launched({.out = process::output::closed}));
    EXPECT_EQ(r.end.status, 1);
    EXPECT_EQ(r.err, message(first.name, write_error, std::strerror(EBADF)));
}

// A scratch file that is gone when the test is.
class scratch_file {
public:
    scratch_file() = default;
    scratch_file(const scratch_file&) = delete;
    scratch_file& operator=(const scratch_file&) = delete;
    ~scratch_file() { std::remove(path_.c_str()); }

    [[nodiscard]] const std::string& path() const { return path_; }

    [[nodiscard]] std::vector<std::string> lines() const
    {
        std::vector<std::string> read;
        std::ifstream file{path_};
        for (std::string line; std::getline(file, line);) {
            read.push_back(line);
        }
        return read;
    }

private:
    std::string path_ = process::make_scratch_file("triangles-test-");
};

// strace's record of the system calls a program makes: by default its
// writes, or whatever `filter` (strace's own options) selects.
class syscall_trace {
public:
    // Runs `path` under strace, with `opts` for the traced program.
    [[nodiscard]] process::child start(const std::string& path, process::options opts,
                                       std::vector<std::string> filter = {
                                           "-e", "trace=write,writev"}) const
    {
        filter.insert(filter.begin(), {"-qq", "-e", "signal=none", "-o", log_.path()});
        // An emulator passes each of the program's calls through as one of
        // its own.
        filter.insert(filter.end(), programs::launcher.begin(), programs::launcher.end());
        filter.push_back(path);
        opts.args.insert(opts.args.begin(), filter.begin(), filter.end());
        // LeakSanitizer cannot run under a tracer.
        opts.env.emplace_back("ASAN_OPTIONS=detect_leaks=0");
        return process::child{"/usr/bin/strace", opts};
    }

    // The calls traced whose line starts with `call`, as "write(1, ".
    [[nodiscard]] std::vector<std::string> calls(std::string_view call) const
    {
        std::vector<std::string> found;
        for (const std::string& line : log_.lines()) {
            if (line.starts_with(call)) {
                found.push_back(line);
            }
        }
        return found;
    }

    // The size of each write to standard output, or -1 for one that failed.
    [[nodiscard]] std::vector<long> writes() const
    {
        std::vector<long> sizes;
        for (const std::string& line : log_.lines()) {
            if (line.starts_with("write(1, ") || line.starts_with("writev(1, ")) {
                sizes.push_back(std::stol(line.substr(line.rfind(" = ") + 3)));
            }
        }
        return sizes;
    }

private:
    scratch_file log_;
};

// Why strace cannot count a program's calls here, or nothing when it can.
const std::string& why_no_strace()
{
    static const std::string why = []() -> std::string {
        if (::access("/usr/bin/strace", X_OK) != 0) {
            return "strace is not installed";
        }
        const process::result r =
            process::run("/usr/bin/strace", "", {.args = {"-qq", "-o", "/dev/null", "/bin/true"}});
        if (r.end.status != 0) {
            return "strace cannot trace a program here: " + r.err.substr(0, r.err.find('\n'));
        }
        return "";
    }();
    return why;
}

TEST(Console, WritesEveryRowInOneWriteAsItEnds)
{
    if (!why_no_strace().empty()) {
        GTEST_SKIP() << why_no_strace();
    }
    struct write_case {
        const program& prog;
        long size;
    };
    std::vector<write_case> cases;
    for (const program& p : every) {
        // Rows of up to 6001 bytes: longer than a stdio buffer.
        for (const long size : {2, 3, 3000}) {
            cases.push_back({p, size});
        }
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.prog.name << ' ' << c.size);
        const syscall_trace trace;
        process::child running = trace.start(c.prog.path, {});
        running.write_input(std::to_string(c.size) + "\n");
        const process::result r = running.finish(60s, [](std::string_view) {});
        EXPECT_EQ(r.end.status, 0) << r.err;
        // The prompt, then one write per row.
        std::vector<long> expected{static_cast<long>(prompt.size())};
        for (long row = 1; row <= c.size; ++row) {
            const rows::tokens tokens = c.prog.shape.of_row(row, c.size);
            expected.push_back(static_cast<long>(2 * (tokens.indents + tokens.cells) + 1));
        }
        EXPECT_EQ(trace.writes(), expected);
    }
}

TEST(Console, WritesEachRowUpTo64KiBInOneWrite)
{
    if (!why_no_strace().empty()) {
        GTEST_SKIP() << why_no_strace();
    }
    // Only the first rows of each drawing are read; then the reader goes,
    // and the run ends at its next write. Rows at these sizes are up to
    // 40001, 65535 and 65537 bytes long: the last longer than 64 KiB, and so
    // written in two parts.
    constexpr long rows = 3;
    constexpr long put_area = 65536;
    for (const program& p : every) {
        for (const long size : {20000, 32767, 32768}) {
            SCOPED_TRACE(testing::Message() << p.name << ' ' << size);
            std::vector<long> expected{static_cast<long>(prompt.size())};
            std::size_t wanted = prompt.size();
            for (long row = 1; row <= rows; ++row) {
                const rows::tokens tokens = p.shape.of_row(row, size);
                const auto row_size = static_cast<long>(2 * (tokens.indents + tokens.cells) + 1);
                wanted += static_cast<std::size_t>(row_size);
                if (row_size > put_area) {
                    expected.insert(expected.end(), {put_area, row_size - put_area});
                } else {
                    expected.push_back(row_size);
                }
            }
            const syscall_trace trace;
            process::child running = trace.start(p.path, {.ignore_sigpipe = true});
            running.write_input(std::to_string(size) + "\n");
            ASSERT_EQ(running.read_output(wanted, 60s).size(), wanted);
            running.close_output();
            const process::result r = running.finish();
            EXPECT_EQ(r.end.status, 1) << r.err;
            std::vector<long> written = trace.writes();
            ASSERT_GE(written.size(), expected.size());
            written.resize(expected.size());
            EXPECT_EQ(written, expected);
        }
    }
}

TEST(Console, AFailedCloseOfStandardOutputIsAWriteError)
{
    if (!why_no_strace().empty()) {
        GTEST_SKIP() << why_no_strace();
    }
    // strace names the program's files through its /proc files.
    if (!why_hidden().empty()) {
        GTEST_SKIP() << why_hidden();
    }
    for (const program& p : every) {
        SCOPED_TRACE(p.name);
        const scratch_file out;
        const syscall_trace trace;
        // Only the close of the file that standard output is fails.
        process::child running =
            trace.start(p.path, {.out = process::output::file, .file = out.path()},
                        {"-e", "trace=close", "-e", "inject=close:error=EIO", "-P", out.path()});
        running.write_input("1\n");
        const process::result r = running.finish();
        EXPECT_EQ(r.end.status, 1);
        EXPECT_EQ(r.err, message(p.name, write_error, std::strerror(EIO)));
        EXPECT_EQ(trace.calls("close(").size(), 1U);
        // The row was written before the close.
        EXPECT_EQ(out.lines(), std::vector<std::string>{std::string{prompt} + "* "});
    }
}

// What `{ PROGRAM; cat; }` writes with `text` on a standard input of the
// kind `opts` gives, whose writer then goes; the run must end well.
std::string then_cat(const program& p, process::options opts, std::string_view text)
{
    const scratch_file file;
    const bool shared = opts.in == process::input::shared_file;
    if (shared) {
        std::ofstream{file.path()} << text;
        opts.input_file = file.path();
    }
    opts.args = shell_args(R"({ "$@"; cat; })", {}, p.path);
    process::child running{"/bin/sh", opts};
    if (!shared) {
        running.write_input(text);
    }
    const process::result r = running.finish();
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.end.status, 0);
    return r.out;
}

TEST(Console, LeavesTheNextReaderWhatFollowedTheNumber)
{
    left_out left;
    using process::input;
    // Where the system cannot look at a pipe, it is read a byte at a time,
    // and the character that ends the number goes with it.
    const std::size_t pipe_taken = build_switches::pipes_looked_at ? 0 : 1;
    const struct {
        std::string_view what;
        process::options opts;
        std::size_t taken;  // characters past the number that go with the program
    } kinds[] = {
        {"a file", {.in = input::shared_file}, 0},
        {"a pipe", {.in = input::pipe}, pipe_taken},
        {"a FIFO", {.in = input::fifo}, pipe_taken},
        {"a socket pair", {.in = input::socket}, 0},
        {"a TCP connection", {.in = input::tcp}, 0},
        // As in a sandbox that answers calls it does not know so: read a
        // byte at a time, the character that ends the number goes too.
        {"a pipe, tee refused (EPERM)", {.in = input::pipe, .refuse_tee = EPERM}, 1},
        {"a FIFO, tee refused (ENOSYS)", {.in = input::fifo, .refuse_tee = ENOSYS}, 1},
        {"a pipe that blocks, tee refused (EAGAIN)", {.in = input::pipe, .refuse_tee = EAGAIN}, 1},
        {"a pipe, tee interrupted every time", {.in = input::pipe, .refuse_tee = EINTR}, 1},
    };
    const struct {
        std::string_view input;
        long size;
        std::string_view unread;
    } cases[] = {
        {"3 9\nrest\n", 3, " 9\nrest\n"},
        {"2", 2, ""},  // the number is the input's last byte
        {"  x\n", 0, "x\n"},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.what);
        if (k.opts.refuse_tee != 0 && !programs::launcher.empty()) {
            continue;  // no filter can be put between an emulator and the kernel
        }
        if (k.opts.refuse_tee != 0 && !process::can_refuse_tee()) {
            left.add("no filter can refuse tee here");
            continue;
        }
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "input \"" << c.input << '"');
            for (const program& p : every) {
                SCOPED_TRACE(p.name);
                const std::string_view unread = c.unread.substr(std::min(k.taken, c.unread.size()));
                EXPECT_EQ(then_cat(p, k.opts, c.input), std::string{prompt} +
                                                            rows::drawing(p.shape, c.size) +
                                                            std::string{unread});
            }
        }
    }
    left.say();
}

// A loop device over a scratch file, made with losetup (which needs root)
// and undone when the object goes: a block device to read, whose offset
// its readers share as they do a file's. Where none can be made, why.
class loop_device {
public:
    explicit loop_device(const std::string& image)
    {
        const process::result r = process::run(
            "/bin/sh", "", {.args = {"-c", "exec losetup --find --show \"$1\"", "sh", image}});
        if (r.end.status == 0 && !r.out.empty()) {
            path_ = r.out.substr(0, r.out.find('\n'));
        } else {
            why_ = "no loop device can be made here (losetup needs root and /dev/loop-control): " +
                   r.err;
        }
    }
    loop_device(const loop_device&) = delete;
    loop_device& operator=(const loop_device&) = delete;
    ~loop_device()
    {
        if (!path_.empty()) {
            process::run("/bin/sh", "",
                         {.args = {"-c", "exec losetup --detach \"$1\"", "sh", path_}});
        }
    }

    [[nodiscard]] const std::string& path() const { return path_; }
    [[nodiscard]] const std::string& why_not() const { return why_; }

private:
    std::string path_;
    std::string why_;
};

TEST(Console, LeavesTheNextReaderOfABlockDeviceWhatFollowedTheNumber)
{
    // A block device is read as a file is, a window at a time, and what was
    // read past the number is given back.
    const std::string text = "3 9\nrest\n";
    std::string image(4096, '\0');  // a whole number of sectors
    image.replace(0, text.size(), text);
    const scratch_file file;
    std::ofstream{file.path(), std::ios::binary} << image;
    const loop_device device{file.path()};
    if (device.path().empty()) {
        GTEST_SKIP() << device.why_not();
    }
    for (const program& p : every) {
        SCOPED_TRACE(p.name);
        process::options opts{.in = process::input::shared_file, .input_file = device.path()};
        opts.args = shell_args(R"({ "$@"; cat; })", {}, p.path);
        const process::result r = process::run("/bin/sh", "", opts);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.end.status, 0);
        EXPECT_TRUE(r.out == std::string{prompt} + rows::drawing(p.shape, 3) + image.substr(1))
            << "gave the next reader " << r.out.size() << " bytes";
    }
}

// The lines of `text`, each without the blanks it ends with.
std::vector<std::string> trimmed_lines(std::string_view text)
{
    std::vector<std::string> lines;
    std::istringstream in{std::string{text}};
    for (std::string line; std::getline(in, line);) {
        line.erase(line.find_last_not_of(' ') + 1);
        lines.push_back(line);
    }
    return lines;
}

TEST(ManPage, ShowsItsProgramsDrawingAndNamesTheOtherPrograms)
{
    for (const program& of : every) {
        // SEE ALSO names every other program, in the order of the list.
        std::string others;
        for (const program& other : every) {
            if (other.name != of.name) {
                others += (others.empty() ? "" : ", ") + std::string{other.name} + "(1)";
            }
        }
        const struct {
            const program& of;
            const std::string& page;
            std::string other;
        } p{of, of.page, others};
        SCOPED_TRACE(p.page);
        const process::result r =
            process::run(programs::groff, "", {.args = {"-man", "-Tascii", "-P-cbou", p.page}});
        ASSERT_EQ(r.end.status, 0) << r.err;
        const std::vector<std::string> lines = trimmed_lines(r.out);
        // The example: the command, the prompt and the size typed, then the
        // rows at size 4, trailing blanks not shown, all at the indent the
        // command is at.
        const std::string command = "$ " + std::string{p.of.name};
        const auto at = std::find_if(lines.begin(), lines.end(), [&command](const std::string& l) {
            return l.ends_with(command) && l.find_first_not_of(' ') == l.size() - command.size();
        });
        ASSERT_NE(at, lines.end()) << "no example of " << p.of.name;
        const std::size_t margin = at->size() - command.size();
        std::vector<std::string> expected{std::string(margin, ' ') + "Enter the size: 4"};
        for (const std::string& row : trimmed_lines(rows::drawing(p.of.shape, 4))) {
            expected.push_back(std::string(margin, ' ') + row);
        }
        ASSERT_GE(lines.end() - at, 1 + static_cast<std::ptrdiff_t>(expected.size()));
        EXPECT_EQ(
            std::vector<std::string>(at + 1, at + 1 + static_cast<std::ptrdiff_t>(expected.size())),
            expected);
        const auto see_also = std::find(lines.begin(), lines.end(), "SEE ALSO");
        ASSERT_NE(see_also, lines.end());
        std::string named;
        for (auto line = see_also + 1; line != lines.end() && !line->empty(); ++line) {
            named += *line;
        }
        EXPECT_EQ(named.substr(named.find_first_not_of(' ')), p.other);
    }
}

TEST(Console, TwoProgramsReadOnePipeInTurn)
{
    // As `printf '3\n4\n' | { FIRST; LAST; }`: each takes its own number.
    const program& first = every.front();
    const program& last = every.back();
    std::vector<std::string> args{"-c", R"(a=$1 d=$2; shift 2; "$@" "$a" && "$@" "$d")", "sh",
                                  first.path, last.path};
    args.insert(args.end(), programs::launcher.begin(), programs::launcher.end());
    const process::result r = process::run("/bin/sh", "3\n4\n", {.args = args});
    EXPECT_EQ(r.out, std::string{prompt} + rows::drawing(first.shape, 3) + std::string{prompt} +
                         rows::drawing(last.shape, 4));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.end.status, 0);
}

TEST(Console, TakesATerminalsNumberLineWholeAndLeavesTheLinesAfterIt)
{
    // What was typed after the number on its line is not left for the
    // shell to read as a command.
    if (!have_terminals()) {
        GTEST_SKIP() << "no pseudo-terminals here";
    }
    for (const program& p : every) {
        SCOPED_TRACE(p.name);
        process::child running{
            "/bin/sh",
            {.args = shell_args(R"({ "$@"; cat; })", {}, p.path), .in = process::input::terminal}};
        running.write_input("3 rm -rf x\nnext\n");
        const std::string expected = std::string{prompt} + rows::drawing(p.shape, 3) + "next\n";
        EXPECT_EQ(running.read_output(expected.size(), 10s), expected);
        // cat ends when the terminal hangs up.
        running.finish();
    }
}

TEST(Console, ReadsANumberSplitAcrossWritesAsOne)
{
    if (!why_hidden().empty()) {
        GTEST_SKIP() << why_hidden();
    }
    using process::input;
    const struct {
        std::string_view what;
        process::options opts;
    } kinds[] = {
        {"a pipe", {.in = input::pipe}},
        {"a socket pair", {.in = input::socket}},
        {"a TCP connection", {.in = input::tcp}},
        {"a terminal", {.in = input::terminal}},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.what);
        if (k.opts.in == input::terminal && !have_terminals()) {
            GTEST_SKIP() << "no pseudo-terminals here, for the last case";
        }
        for (const program& p : every) {
            SCOPED_TRACE(p.name);
            process::child running{p.path, launched(k.opts)};
            EXPECT_EQ(running.read_output(prompt.size(), 10s), prompt);
            running.write_input("1");
            ASSERT_TRUE(running.wait_until_blocked_on(0, 10s)) << "never waited for more";
            running.write_input("2\n");
            // The line end ends the number: the run ends with the input open.
            EXPECT_TRUE(running.wait_for(10s).has_value()) << "still waiting for input";
            const process::result r = running.finish();
            EXPECT_EQ(r.out, rows::drawing(p.shape, 12));
            EXPECT_EQ(r.end.status, 0);
        }
    }
}

TEST(Console, ReadsAFileLargerThan2GiB)
{
    // A sparse file of 3 GiB, past what a 32-bit offset holds, with the
    // size at its start: a program built without 64-bit offsets on a
    // 32-bit system cannot even look at it.
    const scratch_file input;
    {
        std::ofstream{input.path()} << "5";
    }
    ASSERT_EQ(::truncate(input.path().c_str(), off_t{3} << 30), 0) << std::strerror(errno);
    for (const program& p : every) {
        SCOPED_TRACE(p.name);
        process::child running{
            p.path, launched({.in = process::input::shared_file, .input_file = input.path()})};
        const std::optional<process::ending> end = running.wait_for(60s);
        ASSERT_TRUE(end.has_value()) << "did not end";
        EXPECT_EQ(running.input_offset(), 1);
        const process::result r = running.finish();
        EXPECT_EQ(r.out, std::string{prompt} + rows::drawing(p.shape, 5));
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.end.status, 0);
    }
}

TEST(Console, LeavesASeekableInputJustAfterTheNumberHoweverTheRunEnds)
{
    // The file is shared with the program, as by `{ prog; cat; } < FILE`,
    // and the program is ended while it draws: what it did not take must
    // already be the next reader's, since no exit comes to put it back.
    enum class ending { exit, reader_gone, signal, file_too_large };
    const struct {
        std::string_view what;
        std::string_view input;
        ending end;
        int signal;  // that ends the run, or 0
    } cases[] = {
        {"a normal exit", "3 rest\n", ending::exit, 0},
        {"nothing drawn", "0 rest\n", ending::exit, 0},
        {"not a number", "rest\n", ending::exit, 0},
        {"the reader gone", "100000 rest\n", ending::reader_gone, SIGPIPE},
        {"SIGTERM", "100000 rest\n", ending::signal, SIGTERM},
        {"SIGINT", "100000 rest\n", ending::signal, SIGINT},
        {"a file size limit", "100000 rest\n", ending::file_too_large, SIGXFSZ},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const scratch_file input;
        std::ofstream{input.path()} << c.input;
        const scratch_file output;
        for (const program& p : every) {
            SCOPED_TRACE(p.name);
            process::options opts{.in = process::input::shared_file, .input_file = input.path()};
            std::string path = p.path;
            if (c.end == ending::file_too_large) {
                // A limit of 512 bytes, which the first rows pass, and no
                // core file from the signal.
                opts.out = process::output::file;
                opts.file = output.path();
                opts.args = shell_args(R"(ulimit -c 0 && ulimit -f 1 && exec "$@")", {}, p.path);
                path = "/bin/sh";
            } else {
                opts = launched(opts);
            }
            process::child running{path, opts};
            if (c.end == ending::reader_gone || c.end == ending::signal) {
                // The first row has begun: the number has been read.
                const std::size_t drawn = prompt.size() + 3;
                ASSERT_EQ(running.read_output(drawn, 10s).size(), drawn);
            }
            if (c.end == ending::reader_gone) {
                running.close_output();
            } else if (c.end == ending::signal) {
                running.signal(c.signal);
            }
            const std::optional<process::ending> end = running.wait_for(60s);
            ASSERT_TRUE(end.has_value()) << "did not end";
            EXPECT_EQ(end.value_or(process::ending{}).signal, c.signal);
            const std::size_t number = c.input.find_first_of(" r");
            EXPECT_EQ(running.input_offset(), static_cast<long>(number));
            running.finish();
        }
    }
}

// Under a sanitizer or an emulator, which reserve far more address space than
// any limit that a parser could run into, the programs cannot start under one.
#ifdef TRIANGLES_TEST_ADDRESS_LIMIT
TEST(Console, AParserOutOfMemoryIsNotAReadError)
{
    // 20 MB of zeros: a parser that keeps every digit (libc++'s) runs out of
    // address space under the limit; one that keeps the value alone
    // (libstdc++'s) reads a size of 0 and draws nothing.
    const std::string zeros(std::size_t{20} << 20, '0');
    for (const program& p : every) {
        SCOPED_TRACE(p.name);
        const process::result r = process::run(
            "/bin/sh", zeros, {.args = {"-c", "ulimit -v 30000 && exec \"$0\"", p.path}});
        EXPECT_EQ(r.out, prompt);
        if (r.end.status == 0) {
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_EQ(r.end.status, 1);
            EXPECT_EQ(r.err, std::string{p.name} + ": " + std::strerror(ENOMEM) + "\n");
        }
    }
}
#endif

#ifdef TRIANGLES_TEST_STDOUT_SHIM
// Built where the programs are ELF ones with a program interpreter.
#include <elf.h>

// Whether the ELF program at `path` names a program interpreter, the
// dynamic loader that would load a preloaded library into it.
bool has_program_interpreter(const std::string& path)
{
    std::ifstream file{path, std::ios::binary};
    std::array<char, EI_NIDENT> ident{};
    file.read(ident.data(), ident.size());
    const auto headers = [&file](auto header, auto program_header) {
        file.seekg(0);
        file.read(reinterpret_cast<char*>(&header), sizeof header);
        for (unsigned i = 0; file && i < header.e_phnum; ++i) {
            file.seekg(static_cast<std::streamoff>(header.e_phoff + i * header.e_phentsize));
            file.read(reinterpret_cast<char*>(&program_header), sizeof program_header);
            if (file && program_header.p_type == PT_INTERP) {
                return true;
            }
        }
        return false;
    };
    if (!file || std::string_view{ident.data(), SELFMAG} != ELFMAG) {
        return false;
    }
    return ident[EI_CLASS] == ELFCLASS64 ? headers(Elf64_Ehdr{}, Elf64_Phdr{})
                                         : headers(Elf32_Ehdr{}, Elf32_Phdr{});
}

TEST(Console, UsesNothingOfStandardOutputAfterItsClose)
{
    // A C stream may not be used once closed, even to flush it; a library
    // put in front of the programs' C library logs each use.
    const struct {
        std::string_view what;
        std::string_view input;
        process::output out;
    } cases[] = {
        {"rows drawn", "2\n", process::output::pipe},
        {"nothing drawn", "abc\n", process::output::pipe},
        {"a full output", "2\n", process::output::full_device},
    };
    const auto under_shim = [](const std::string& path, std::string_view input,
                               process::output out) {
        const scratch_file log;
        const process::result r = process::run(
            path, input,
            {.env = {"LD_PRELOAD=" + programs::stdout_shim, "STDOUT_SHIM_LOG=" + log.path(),
                     "ASAN_OPTIONS=verify_asan_link_order=0"},
             .out = out});
        return std::pair{r, log.lines()};
    };
    {
        SCOPED_TRACE("the control, which flushes stdout after closing it");
        const auto [r, logged] = under_shim(programs::stdout_shim_control, "", {});
        ASSERT_EQ(logged, (std::vector<std::string>{"loaded", "fflush after fclose(stdout)"}))
            << "the shim does not see a use of stdout after its close";
        EXPECT_EQ(r.end.status, 0);
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const program& p : every) {
            SCOPED_TRACE(p.name);
            if (!has_program_interpreter(p.path)) {
                GTEST_SKIP() << p.path << " loads no shared library, as a static build does, "
                             << "so nothing can stand in front of its C library";
            }
            const auto [r, logged] = under_shim(p.path, c.input, c.out);
            EXPECT_EQ(logged, std::vector<std::string>{"loaded"});
            EXPECT_EQ(r.end.status, c.out == process::output::pipe ? 0 : 1) << r.err;
        }
    }
}
#endif

TEST(Console, TriesAFailedWriteOnlyOnce)
{
    if (!why_no_strace().empty()) {
        GTEST_SKIP() << why_no_strace();
    }
    for (const program& p : every) {
        SCOPED_TRACE(p.name);
        const syscall_trace trace;
        process::child running = trace.start(p.path, {.ignore_sigpipe = true});
        EXPECT_EQ(running.read_output(prompt.size(), 10s), prompt);
        running.close_output();
        running.write_input("3\n");
        const process::result r = running.finish();
        EXPECT_EQ(r.end.status, 1);
        EXPECT_EQ(r.err, message(p.name, write_error, std::strerror(EPIPE)));
        EXPECT_EQ(trace.writes(), (std::vector<long>{static_cast<long>(prompt.size()), -1}));
    }
}

struct failure_case {
    std::string_view what;
    const program& prog;
    std::string_view input;
    process::options opts;
    std::string_view cause;  // empty when a signal ends the program
};

TEST(Console, AFailedWriteEndsTheRunWithAMessageAndStatus1)
{
    std::vector<failure_case> cases;
    for (const program& p : every) {
        const failure_case of_p[] = {
            {"full device", p, "3\n", {.out = process::output::full_device}, std::strerror(ENOSPC)},
            {"full device, bad input",
             p,
             "abc\n",
             {.out = process::output::full_device},
             std::strerror(ENOSPC)},
            // Rows far longer than any buffer, the widest 4 GiB.
            {"full device, size 2147483647",
             p,
             "2147483647\n",
             {.out = process::output::full_device},
             std::strerror(ENOSPC)},
            {"reader gone, SIGPIPE ignored",
             p,
             "3\n",
             {.out = process::output::broken_pipe, .ignore_sigpipe = true},
             std::strerror(EPIPE)},
            {"reader gone", p, "2147483647\n", {.out = process::output::broken_pipe}, ""},
        };
        for (const failure_case& c : of_p) {
            cases.push_back(c);
        }
    }
    for (const failure_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.prog.name << ", " << c.what);
        const process::result r = process::run(c.prog.path, c.input, launched(c.opts));
        if (c.cause.empty()) {
            EXPECT_EQ(r.end.signal, SIGPIPE);
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_EQ(r.end.status, 1);
            EXPECT_EQ(r.err, message(c.prog.name, write_error, c.cause));
        }
    }
}

// Whether this system tells a process's peak memory, as Linux does in
// /proc/PID/status; a build chroot may have no /proc.
bool tells_peak_memory()
{
    std::ifstream status{"/proc/self/status"};
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmHWM:")) {
            return true;
        }
    }
    return false;
}

TEST(Console, StreamsTheLargestSizeInFlatMemory)
{
    if (!tells_peak_memory()) {
        GTEST_SKIP() << "no peak memory to read here: /proc/self/status has no VmHWM (no /proc?)";
    }
    constexpr std::size_t first = std::size_t{1} << 20;
    constexpr std::size_t more = std::size_t{64} << 20;
    for (const program& p : every) {
        SCOPED_TRACE(p.name);
        process::child running{p.path, launched({})};
        running.write_input("2147483647\n");
        const std::string start = running.read_output(prompt.size() + first, 60s);
        ASSERT_EQ(start.size(), prompt.size() + first);
        EXPECT_EQ(start.substr(0, prompt.size()), prompt);
        EXPECT_TRUE(start.substr(prompt.size()) ==
                    rows::drawing(p.shape, INT32_MAX, INT32_MAX, first))
            << "the first MiB is not the drawing's";
        // Under an emulator the process is the emulator's, and so is its
        // memory; the drawing is still checked to stream.
        const bool own_memory = programs::launcher.empty();
        const long early = own_memory ? process::peak_memory_kib(running.pid()) : 0;
        EXPECT_EQ(running.read_output(more, 120s).size(), more);
        if (own_memory) {
            const long late = process::peak_memory_kib(running.pid());
            EXPECT_LT(late - early, 1024)
                << "peak memory grew from " << early << " KiB to " << late << " KiB";
        }
        running.kill();
    }
}

}  // namespace
