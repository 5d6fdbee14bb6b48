// What the end-to-end tests of the built programs share: the messages,
// the programs under test and what each draws, and the helpers that start,
// trace and feed them (tests/console_test.cpp, console_input_test.cpp,
// console_output_test.cpp).
#pragma once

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

namespace console {

using namespace std::chrono_literals;

inline constexpr std::string_view prompt = "Enter the size: ";
// The two messages of a failed run, which name the program and the cause.
inline constexpr std::string_view write_error = "write error";
inline constexpr std::string_view read_error = "read error";

// What a message says after the program's name.
inline std::string said(std::string_view what, std::string_view cause)
{
    return std::string{what} + ": " + std::string{cause};
}

// The whole message of `program`, line end and all.
inline std::string message(std::string_view program, std::string_view what, std::string_view cause)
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
inline constexpr rows::model undrawn{"", "-1", "-1"};

// Every program under test, in the order of the build's list, with what it
// draws.
inline const std::vector<program> every = [] {
    std::vector<program> all;
    for (const programs::program& p : programs::all) {
        const rows::model* const shape = rows::model_of(p.name);
        all.push_back({p.name, p.path, p.page, shape != nullptr ? *shape : undrawn});
    }
    return all;
}();

// `opts` with the launcher the programs run under in this build: the
// emulator of a cross build, or nothing.
inline process::options launched(process::options opts)
{
    opts.launcher = programs::launcher;
    return opts;
}

// The arguments of /bin/sh that run `script` with `words` as its first
// arguments, then the program at `path`, behind the launcher, as the rest.
inline std::vector<std::string> shell_args(std::string script, std::vector<std::string> words,
                                           const std::string& path)
{
    std::vector<std::string> args{"-c", std::move(script), "sh"};
    args.insert(args.end(), words.begin(), words.end());
    args.insert(args.end(), programs::launcher.begin(), programs::launcher.end());
    args.push_back(path);
    return args;
}

// Why the tests that look into a running program through /proc cannot do
// so here, or nothing when they can.
inline const std::string& why_hidden()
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

// Whether pseudo-terminals can be had here, as a build chroot may lack them.
inline bool have_terminals()
{
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (terminal < 0) {
        return false;
    }
    ::close(terminal);
    return true;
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
inline const std::string& why_no_strace()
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

// What `{ PROGRAM; cat; }` writes with `text` on a standard input of the
// kind `opts` gives, whose writer then goes; the run must end well.
inline std::string then_cat(const program& p, process::options opts, std::string_view text)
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

struct read_failure_case {
    std::string_view what;
    process::options opts;
    std::string_view typed;  // written to a terminal input before it hangs up
    std::string message;     // after "PROGRAM: "
};

// Each program, run as `c` says, draws nothing and ends with the message and
// status 1.
inline void expect_failed_read(const read_failure_case& c)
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

}  // namespace console
