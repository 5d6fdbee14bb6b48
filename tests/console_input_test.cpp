// The built programs end to end on every kind of standard input: what each
// leaves the next reader, and the reads that fail.
#include "console.hpp"

namespace console {
namespace {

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

TEST(Console, LeavesTheNextReaderWhatFollowedTheNumber)
{
    left_out left;
    using process::input;
    // Where the system cannot peek at a pipe, it is read a byte at a time,
    // and the character that ends the number goes with it.
    const std::size_t pipe_read_past = build_switches::pipes_peeked ? 0 : 1;
    const struct {
        std::string_view what;
        process::options opts;
        std::size_t read_past;  // characters past the number that the program reads
    } kinds[] = {
        {"a file", {.in = input::shared_file}, 0},
        {"a pipe", {.in = input::pipe}, pipe_read_past},
        {"a FIFO", {.in = input::fifo}, pipe_read_past},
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
                const std::string_view unread =
                    c.unread.substr(std::min(k.read_past, c.unread.size()));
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
    // A block device is read as a file is, an area at a time, and what was
    // read past the number is seeked back.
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

TEST(Console, TwoProgramsReadOnePipeInTurn)
{
    // As `printf '3\n4\n' | { FIRST; LAST; }`: each reads its own number.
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
    // 32-bit system cannot even open it (EOVERFLOW).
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
    // and the program is ended while it draws: what it did not read must
    // already be the next reader's, since no exit comes to seek it back.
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
    // (libstdc++'s) reads a size of 0 and draws nothing. From a file, which
    // every build reads a whole area at a time, where a build without tee
    // would take a pipe's 20 MB a byte at a time.
    const scratch_file zeros;
    std::ofstream{zeros.path()} << std::string(std::size_t{20} << 20, '0');
    for (const program& p : every) {
        SCOPED_TRACE(p.name);
        process::child running{"/bin/sh",
                               {.args = {"-c", "ulimit -v 30000 && exec \"$0\"", p.path},
                                .in = process::input::shared_file,
                                .input_file = zeros.path()}};
        const process::result r = running.finish();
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

}  // namespace
}  // namespace console
