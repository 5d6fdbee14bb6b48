// The built programs end to end on standard output: the writes that fail,
// the close, and the signals that interrupt a call.
#include "console.hpp"

#ifdef TRIANGLES_TEST_STDOUT_SHIM
#include <elf.h>
#endif

namespace console {
namespace {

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

#ifdef TRIANGLES_TEST_STDOUT_SHIM
// Built where the programs are ELF ones with a program interpreter.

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

}  // namespace
}  // namespace console
