// Whole-process time through a pipe: every program against a floor (one
// writev per prebuilt row) and a plain form (synchronized std::cout, one
// insertion per token), both built beside them, in alternating rounds whose
// ratios' medians are printed. bench/README.md says what each table measures
// and how to read it.
//
//     pipe_bench [--size N] [--rounds N] [--curve-data FILE]
//     pipe_bench --startup      the start of a process alone
//     pipe_bench --smoke        small sizes and one round, for CI
//
// Before anything is timed, every program's bytes and write errors are
// checked; the status is 1 when a check fails. No figure is judged here.
#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench_programs.hpp"
#include "process.hpp"

#include <unistd.h>

namespace {

using namespace std::chrono_literals;

struct program {
    std::string name;
    std::string path;
    std::vector<std::string> args;
};

struct measure {
    double seconds = 0;
    std::uint64_t bytes = 0;
    long peak_kib = 0;
};

bool failed = false;

// Where the benchmark is, on one line of standard error that is written over
// as it goes on; only on a terminal, so that a log or a redirected run holds
// the results alone.
class progress_line {
public:
    void show(const std::string& where) const
    {
        if (shown_) {
            std::cerr << "\r\033[Kpipe_bench: " << where << std::flush;
        }
    }

    // Called before anything else goes to the terminal.
    void clear() const
    {
        if (shown_) {
            std::cerr << "\r\033[K" << std::flush;
        }
    }

private:
    bool shown_ = ::isatty(STDERR_FILENO) == 1;
};

const progress_line progress;

// "WHERE, round K of N", for the progress line.
std::string at_round(std::string_view where, int round, int rounds)
{
    return std::string{where} + ", round " + std::to_string(round + 1) + " of " +
           std::to_string(rounds);
}

void check(bool ok, std::string_view what)
{
    if (!ok) {
        progress.clear();
        std::cerr << "pipe_bench: " << what << '\n';
        failed = true;
    }
}

// Runs `path` with `args`, behind `launcher`, for `p`, with `input` on a
// standard input of the kind `in` gives (a pipe this process writes it
// into, or the file `input_file` holding it) and standard output into a
// pipe that this process reads and throws away, as `cat >/dev/null` would;
// timed from the fork to the wait.
measure piped_run(const program& p, const std::vector<std::string>& launcher,
                  const std::string& path, const std::vector<std::string>& args,
                  std::string_view input, process::input in = process::input::pipe,
                  const std::string& input_file = {})
{
    const auto start = std::chrono::steady_clock::now();
    process::child running{
        path, {.launcher = launcher, .args = args, .in = in, .input_file = input_file}};
    if (in == process::input::pipe) {
        running.write_input(input);
    }
    std::uint64_t bytes = 0;
    const process::result r =
        running.finish(3600s, [&bytes](std::string_view chunk) { bytes += chunk.size(); });
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    check(r.end.status == 0 && r.err.empty(), p.name + " failed: " + r.err);
    return {took.count(), bytes, 0};
}

// One run of `p`, and nothing else in between: at small sizes the start of
// the process is what is measured.
measure quick_run(const program& p, std::int64_t size)
{
    return piped_run(p, bench_programs::launcher, p.path, p.args, std::to_string(size) + "\n");
}

// The same with standard input the file `input_file`, which holds the size.
measure quick_file_run(const program& p, std::int64_t size, const std::string& input_file)
{
    return piped_run(p, bench_programs::launcher, p.path, p.args, std::to_string(size) + "\n",
                     process::input::shared_file, input_file);
}

// What measures a run's peak memory.
constexpr const char* time_program = "/usr/bin/time";

// One run of `p` on `input` under /usr/bin/time, for its peak memory as
// well: a child forked from this process would count this process's pages as
// its own until its exec. Under an emulator the peak is the emulator's. The
// peak goes through a scratch file.
measure time_run(const program& p, std::string_view input)
{
    const std::string peak_file = process::make_scratch_file("pipe_bench-peak-");
    std::vector<std::string> args{"-f", "%M", "-o", peak_file};
    args.insert(args.end(), bench_programs::launcher.begin(), bench_programs::launcher.end());
    args.push_back(p.path);
    args.insert(args.end(), p.args.begin(), p.args.end());
    measure took = piped_run(p, {}, time_program, args, input);
    std::ifstream{peak_file} >> took.peak_kib;
    std::remove(peak_file.c_str());
    return took;
}

// A run of `p` drawing `size` rows, under /usr/bin/time.
measure timed_drawing(const program& p, std::int64_t size)
{
    return time_run(p, std::to_string(size) + "\n");
}

std::string output_of(const program& p, std::int64_t size)
{
    const process::result r = process::run(p.path, std::to_string(size) + "\n",
                                           {.launcher = bench_programs::launcher, .args = p.args});
    check(r.end.status == 0, p.name + " failed");
    return r.out;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// The whole of `text` as a number.
template <typename Number> bool parse(std::string_view text, Number& into)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), into);
    return error == std::errc{} && end == text.data() + text.size();
}

struct shape {
    std::string name;
    program ours;
    program ours_static;
    program floor;
    program plain;
};

struct settings {
    std::int64_t size = 20000;
    int rounds = 5;
    std::int64_t memory_size = 30000;
    std::size_t input_size = 100'000'000;  // bytes in front of the number, in the input step
    std::vector<std::int64_t> curve = {0, 1, 10, 100, 1000, 10000, 20000};
    int most_runs = 200;     // of one program at one size of the curve, in a round
    std::string curve_data;  // where the cost curve's figures go, if anywhere
    // The start of a process, ours against the plain form, with standard
    // input a pipe and a file: these sizes, in so many rounds of so many
    // runs of each.
    std::vector<std::int64_t> startup = {0, 1, 10};
    int startup_rounds = 15;
    int startup_runs = 200;
    bool startup_alone = false;  // the start-up step and no other
};

// The settings the arguments ask for; false after a usage message.
bool read_settings(int argc, char** argv, settings& into)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool has_value = i + 1 < argc;
        bool understood = true;
        if (arg == "--smoke") {
            into = {.size = 300,
                    .rounds = 1,
                    .memory_size = 300,
                    .input_size = 100'000,
                    .curve = {0, 10},
                    .most_runs = 2,
                    .curve_data = into.curve_data,
                    .startup = {0},
                    .startup_rounds = 1,
                    .startup_runs = 2};
        } else if (arg == "--startup") {
            into.startup_alone = true;
        } else if (arg == "--curve-data" && has_value) {
            into.curve_data = argv[++i];
        } else if (arg == "--size" && has_value) {
            understood = parse(argv[++i], into.size);
        } else if (arg == "--rounds" && has_value) {
            understood = parse(argv[++i], into.rounds);
        } else {
            understood = false;
        }
        if (!understood) {
            std::cerr
                << "usage: pipe_bench [--size N] [--rounds N] [--curve-data FILE] [--startup] "
                   "[--smoke]\n";
            return false;
        }
    }
    if (into.size < 1 || into.rounds < 1) {
        std::cerr << "pipe_bench: size and rounds must be at least 1\n";
        return false;
    }
    return true;
}

// Every program writes the floor's bytes, checked at a size that fits in
// memory, and ours still reports a failed write, even inside a 4 GiB row.
void check_programs(const std::vector<shape>& shapes, std::int64_t size)
{
    const std::int64_t check_size = std::min<std::int64_t>(size, 1000);
    for (const shape& s : shapes) {
        const std::string expected = output_of(s.floor, check_size);
        for (const program* p : {&s.ours, &s.ours_static, &s.plain}) {
            check(output_of(*p, check_size) == expected,
                  s.name + ": " + p->name + " differs from the floor");
        }
        for (const program* p : {&s.ours, &s.ours_static}) {
            const process::result r = process::run(
                p->path, "2147483647\n",
                {.launcher = bench_programs::launcher, .out = process::output::full_device});
            check(r.end.status == 1 &&
                      r.err == s.name + ": write error: " + std::strerror(ENOSPC) + "\n",
                  s.name + ": " + p->name + " does not report a write error as it should");
        }
    }
}

// Runs `programs` at `size` for `rounds` rounds, each round starting with a
// different one, so that none is always the one that runs on a machine just
// woken up; returns each round's measures, in the order of `programs`.
template <std::size_t N, typename Run>
std::vector<std::array<measure, N>> alternate(std::string_view where,
                                              const std::array<const program*, N>& programs,
                                              std::int64_t size, int rounds, Run run)
{
    std::vector<std::array<measure, N>> measured;
    for (int round = 0; round < rounds; ++round) {
        progress.show(at_round(where, round, rounds));
        std::array<measure, N> took;
        for (std::size_t step = 0; step < N; ++step) {
            const std::size_t i = (step + static_cast<std::size_t>(round)) % N;
            took[i] = run(*programs[i], size);
        }
        for (std::size_t i = 1; i < N; ++i) {
            check(took[i].bytes == took[0].bytes, programs[i]->name + " wrote a different amount");
        }
        measured.push_back(took);
    }
    return measured;
}

// The median over rounds of what `of` makes of a round's measures.
template <std::size_t N, typename Of>
double median_of(const std::vector<std::array<measure, N>>& rounds, Of of)
{
    std::vector<double> values;
    values.reserve(rounds.size());
    for (const auto& round : rounds) {
        values.push_back(of(round));
    }
    return median(values);
}

// Each program's highest peak memory over the rounds.
template <std::size_t N>
std::array<long, N> peak_memory(const std::vector<std::array<measure, N>>& rounds)
{
    std::array<long, N> peak_kib{};
    for (const auto& round : rounds) {
        for (std::size_t i = 0; i < N; ++i) {
            peak_kib[i] = std::max(peak_kib[i], round[i].peak_kib);
        }
    }
    return peak_kib;
}

std::uint64_t cells(std::int64_t size)
{
    return static_cast<std::uint64_t>(size) * static_cast<std::uint64_t>(size + 1) / 2;
}

void print_throughput(const std::vector<shape>& shapes, const settings& set)
{
    std::cout << "throughput: size " << set.size << ", " << set.rounds
              << (set.rounds == 1 ? " round" : " rounds") << ", " << cells(set.size)
              << " cells a drawing, output into a pipe read and discarded\n\n";
    std::cout << std::left << std::setw(9) << "program" << std::right << std::setw(12)
              << "ours/floor" << std::setw(12) << "plain/ours" << std::setw(14) << "ours cells/s"
              << std::setw(12) << "ours s" << std::setw(12) << "floor s" << std::setw(12)
              << "plain s" << std::setw(16) << "peak KiB o/f/p" << '\n';
    for (const shape& s : shapes) {
        const auto rounds = alternate<3>(
            "step 1 of 5, throughput, " + s.name + ", size " + std::to_string(set.size),
            {&s.ours, &s.floor, &s.plain}, set.size, set.rounds, timed_drawing);
        const auto seconds = [&rounds](std::size_t i) {
            return median_of(rounds, [i](const auto& r) { return r[i].seconds; });
        };
        const std::array<long, 3> peak_kib = peak_memory(rounds);
        progress.clear();
        std::cout << std::left << std::setw(9) << s.name << std::right << std::fixed
                  << std::setprecision(2) << std::setw(11)
                  << median_of(rounds, [](const auto& r) { return r[0].seconds / r[1].seconds; })
                  << 'x' << std::setw(11)
                  << median_of(rounds, [](const auto& r) { return r[2].seconds / r[0].seconds; })
                  << 'x' << std::scientific << std::setprecision(2) << std::setw(14)
                  << static_cast<double>(cells(set.size)) / seconds(0) << std::fixed
                  << std::setprecision(3) << std::setw(12) << seconds(0) << std::setw(12)
                  << seconds(1) << std::setw(12) << seconds(2) << std::setw(16)
                  << (std::to_string(peak_kib[0]) + "/" + std::to_string(peak_kib[1]) + "/" +
                      std::to_string(peak_kib[2]))
                  << '\n';
        std::cout.unsetf(std::ios::floatfield);
    }
}

// Enough runs of a size for each measure to weigh about as much as a few
// drawings of the largest size, so that the small sizes are not all noise;
// a few even at the largest, and never more than `most`.
int runs_at(std::int64_t size, int most)
{
    constexpr std::uint64_t cells_per_measure = 100'000'000;
    const auto runs = std::max<std::uint64_t>(3, cells_per_measure / (cells(size) + 20'000));
    return static_cast<int>(std::min(runs, static_cast<std::uint64_t>(most)));
}

// Runs `programs` at `size` for `rounds` rounds of `runs` runs each, taking
// turns run by run (each run in a different order), so that at the small
// sizes, where a measure is a few milliseconds, every program meets the
// machine as the others do; returns each round's total times, in the order
// of `programs`. A run is `run(program, size)`.
template <std::size_t N, typename Run>
std::vector<std::array<measure, N>> interleave(std::string_view where,
                                               const std::array<const program*, N>& programs,
                                               std::int64_t size, int rounds, int runs, Run run_one)
{
    std::vector<std::array<measure, N>> measured;
    for (int round = 0; round < rounds; ++round) {
        progress.show(at_round(where, round, rounds));
        std::array<measure, N> total;
        for (int run = 0; run < runs; ++run) {
            for (std::size_t step = 0; step < N; ++step) {
                const std::size_t i = (step + static_cast<std::size_t>(round + run)) % N;
                const measure one = run_one(*programs[i], size);
                total[i].seconds += one.seconds;
                total[i].bytes = one.bytes;
            }
        }
        for (std::size_t i = 1; i < N; ++i) {
            check(total[i].bytes == total[0].bytes,
                  programs[i]->name + " wrote a different amount");
        }
        measured.push_back(total);
    }
    return measured;
}

// The cost curve's data file: a header line, then for each program and
// size the median time of a run of each of the four programs, and each ratio
// with the lowest and highest value it took over the rounds.
constexpr std::string_view curve_data_header =
    "program\tsize\truns\tfloor_ms\tours_ms\tstatic_ms\tplain_ms"
    "\tours_floor\tours_floor_low\tours_floor_high"
    "\tstatic_floor\tstatic_floor_low\tstatic_floor_high"
    "\tours_plain\tours_plain_low\tours_plain_high\n";

void print_curve(const std::vector<shape>& shapes, const settings& set)
{
    std::ofstream data;
    if (!set.curve_data.empty()) {
        data.open(set.curve_data);
        check(data.is_open(), "cannot write " + set.curve_data);
        // Every digit a double holds, so that a figure read back is the one
        // the table rounds.
        data << std::setprecision(17) << curve_data_header;
    }
    std::cout << "\ncost curve: ours as built and ours linked statically, against the floor, "
                 "and ours as built against the plain form; "
              << set.rounds << (set.rounds == 1 ? " round" : " rounds")
              << ", whole-process time from fork to wait\n\n";
    std::cout << std::left << std::setw(9) << "program" << std::right << std::setw(8) << "size"
              << std::setw(7) << "runs" << std::setw(13) << "ours/floor" << std::setw(15)
              << "static/floor" << std::setw(13) << "ours/plain" << std::setw(13) << "floor ms"
              << '\n';
    for (const shape& s : shapes) {
        for (const std::int64_t size : set.curve) {
            const int runs = runs_at(size, set.most_runs);
            const auto rounds = interleave<4>(
                "step 2 of 5, cost curve, " + s.name + ", size " + std::to_string(size),
                {&s.floor, &s.ours, &s.ours_static, &s.plain}, size, set.rounds, runs, quick_run);
            const auto ratios = [&rounds](std::size_t over, std::size_t under) {
                std::vector<double> each;
                each.reserve(rounds.size());
                for (const auto& r : rounds) {
                    each.push_back(r[over].seconds / r[under].seconds);
                }
                return each;
            };
            const auto ratio = [&ratios](std::size_t over, std::size_t under) {
                return median(ratios(over, under));
            };
            const auto run_ms = [&rounds, runs](std::size_t i) {
                return median_of(rounds, [i](const auto& r) { return r[i].seconds; }) * 1000 / runs;
            };
            const double floor_ms = run_ms(0);
            if (data.is_open()) {
                data << s.name << '\t' << size << '\t' << runs;
                for (std::size_t i = 0; i < 4; ++i) {
                    data << '\t' << run_ms(i);
                }
                for (const auto& [over, under] :
                     {std::pair<std::size_t, std::size_t>{1, 0}, {2, 0}, {1, 3}}) {
                    const std::vector<double> each = ratios(over, under);
                    data << '\t' << median(each) << '\t'
                         << *std::min_element(each.begin(), each.end()) << '\t'
                         << *std::max_element(each.begin(), each.end());
                }
                data << '\n';
            }
            progress.clear();
            std::cout << std::left << std::setw(9) << s.name << std::right << std::setw(8) << size
                      << std::setw(7) << runs << std::fixed << std::setprecision(3) << std::setw(12)
                      << ratio(1, 0) << 'x' << std::setw(14) << ratio(2, 0) << 'x' << std::setw(12)
                      << ratio(1, 3) << 'x' << std::setw(13) << floor_ms << '\n';
            std::cout.unsetf(std::ios::floatfield);
        }
    }
    if (data.is_open()) {
        data.close();
        check(!data.fail(), "cannot write " + set.curve_data);
    }
}

// The start of a process: ours as built against the plain form, both on
// the same runtime, at the sizes people type, with standard input a pipe
// and a file, each of which ours reads in its own way. Printed are the
// median of the rounds' ratios, and the lowest and the highest.
void print_startup(const std::vector<shape>& shapes, const settings& set)
{
    std::cout << "\nstart-up: ours against the plain form, " << set.startup_rounds
              << (set.startup_rounds == 1 ? " round" : " rounds") << " of " << set.startup_runs
              << " runs of each, taking turns, whole-process time from fork to wait\n\n";
    std::cout << std::left << std::setw(9) << "program" << std::right << std::setw(8) << "size"
              << std::setw(8) << "input" << std::setw(13) << "ours/plain" << std::setw(10)
              << "lowest" << std::setw(10) << "highest" << std::setw(10) << "ours ms" << '\n';
    const std::string input_file = process::make_scratch_file("pipe_bench-size-");
    for (const shape& s : shapes) {
        for (const std::int64_t size : set.startup) {
            std::ofstream{input_file} << size << '\n';
            for (const bool from_file : {false, true}) {
                const std::string_view input = from_file ? "file" : "pipe";
                const auto run = [from_file, &input_file](const program& p, std::int64_t n) {
                    return from_file ? quick_file_run(p, n, input_file) : quick_run(p, n);
                };
                const auto rounds = interleave<2>(
                    "step 3 of 5, start-up, " + s.name + ", size " + std::to_string(size) + ", " +
                        std::string{input},
                    {&s.ours, &s.plain}, size, set.startup_rounds, set.startup_runs, run);
                std::vector<double> each;
                each.reserve(rounds.size());
                for (const auto& r : rounds) {
                    each.push_back(r[0].seconds / r[1].seconds);
                }
                const double ours_ms =
                    median_of(rounds, [](const auto& r) { return r[0].seconds; }) * 1000 /
                    set.startup_runs;
                progress.clear();
                std::cout << std::left << std::setw(9) << s.name << std::right << std::setw(8)
                          << size << std::setw(8) << input << std::fixed << std::setprecision(3)
                          << std::setw(12) << median(each) << 'x' << std::setw(9)
                          << *std::min_element(each.begin(), each.end()) << 'x' << std::setw(9)
                          << *std::max_element(each.begin(), each.end()) << 'x' << std::setw(10)
                          << ours_ms << '\n';
                std::cout.unsetf(std::ios::floatfield);
            }
        }
    }
    std::remove(input_file.c_str());
}

// What reading the size costs: ours against the plain form on a long input
// through a pipe, each with its peak memory. Every program reads through
// common, so the first stands for all.
void print_input(const std::vector<shape>& shapes, const settings& set)
{
    const shape& s = shapes.front();
    std::cout << "\ninput: " << set.input_size << " bytes, then the number, through a pipe; "
              << set.rounds << (set.rounds == 1 ? " round" : " rounds") << ", " << s.name << "\n\n";
    std::cout << std::left << std::setw(16) << "input" << std::right << std::setw(12)
              << "ours/plain" << std::setw(10) << "ours s" << std::setw(10) << "plain s"
              << std::setw(18) << "peak KiB o/p" << '\n';
    const std::pair<std::string_view, std::string> inputs[] = {
        {"blanks then 5", std::string(set.input_size, ' ') + "5\n"},
        {"zeros then 1", std::string(set.input_size, '0') + "1\n"},
    };
    for (const auto& named : inputs) {
        const std::string_view name = named.first;
        const std::string& input = named.second;
        const auto rounds = alternate<2>(
            "step 4 of 5, input, " + std::string{name}, {&s.ours, &s.plain}, 0, set.rounds,
            [&input](const program& p, std::int64_t /*size*/) { return time_run(p, input); });
        const auto seconds = [&rounds](std::size_t i) {
            return median_of(rounds, [i](const auto& r) { return r[i].seconds; });
        };
        const std::array<long, 2> peak_kib = peak_memory(rounds);
        progress.clear();
        std::cout << std::left << std::setw(16) << name << std::right << std::fixed
                  << std::setprecision(2) << std::setw(11)
                  << median_of(rounds, [](const auto& r) { return r[0].seconds / r[1].seconds; })
                  << 'x' << std::setprecision(3) << std::setw(10) << seconds(0) << std::setw(10)
                  << seconds(1) << std::setw(18)
                  << (std::to_string(peak_kib[0]) + "/" + std::to_string(peak_kib[1])) << '\n';
        std::cout.unsetf(std::ios::floatfield);
    }
}

void print_memory(const std::vector<shape>& shapes, const settings& set)
{
    std::cout << "\npeak resident memory of ours, size 10 and size " << set.memory_size << ":\n";
    for (const shape& s : shapes) {
        progress.show("step 5 of 5, peak memory, " + s.name);
        const long small = timed_drawing(s.ours, 10).peak_kib;
        const long large = timed_drawing(s.ours, set.memory_size).peak_kib;
        progress.clear();
        std::cout << "  " << std::left << std::setw(9) << s.name << std::right << small << " KiB, "
                  << large << " KiB, difference " << large - small << " KiB\n";
    }
}

}  // namespace

int main(int argc, char** argv)
{
    settings set;
    if (!read_settings(argc, argv, set)) {
        return 2;
    }
    // The status a test runner takes for "skipped".
    constexpr int skipped = 77;
    if (::access(time_program, X_OK) != 0) {
        std::cout << "pipe_bench: skipped: " << time_program
                  << " is not installed; it measures peak memory\n";
        return skipped;
    }
    const std::vector<shape> shapes = {
        {"ascend",
         {"ascend", bench_programs::ascend, {}},
         {"ascend static", bench_programs::ascend_static, {}},
         {"floor", bench_programs::floor, {"ascend"}},
         {"plain", bench_programs::plain, {"ascend"}}},
        {"descend",
         {"descend", bench_programs::descend, {}},
         {"descend static", bench_programs::descend_static, {}},
         {"floor", bench_programs::floor, {"descend"}},
         {"plain", bench_programs::plain, {"descend"}}},
    };
    // What cannot be set up at all (a scratch file, a child process) ends
    // the run, saying why.
    try {
        check_programs(shapes, set.size);
        if (failed) {
            return 1;
        }
        if (set.startup_alone) {
            print_startup(shapes, set);
        } else {
            print_throughput(shapes, set);
            print_curve(shapes, set);
            print_startup(shapes, set);
            print_input(shapes, set);
            print_memory(shapes, set);
        }
    } catch (const std::exception& e) {
        check(false, e.what());
    }
    return failed ? 1 : 0;
}
