// The built programs end to end: the dialogue, its writes and its memory,
// and the man pages.
#include "console.hpp"

namespace console {
namespace {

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
    constexpr long output_area = 65536;  // standard_output::area's size
    for (const program& p : every) {
        for (const long size : {20000, 32767, 32768}) {
            SCOPED_TRACE(testing::Message() << p.name << ' ' << size);
            std::vector<long> expected{static_cast<long>(prompt.size())};
            std::size_t wanted = prompt.size();
            for (long row = 1; row <= rows; ++row) {
                const rows::tokens tokens = p.shape.of_row(row, size);
                const auto row_size = static_cast<long>(2 * (tokens.indents + tokens.cells) + 1);
                wanted += static_cast<std::size_t>(row_size);
                if (row_size > output_area) {
                    expected.insert(expected.end(), {output_area, row_size - output_area});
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
}  // namespace console
