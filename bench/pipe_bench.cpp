// Whole-process throughput through a pipe: ascend and descend against two
// references built beside them, the floor (one writev per prebuilt row) and
// the plain form (synchronized std::cout, one insertion per token). Rounds
// alternate the programs, ratios are taken within a round, and the medians
// are printed with cells per second and peak resident memory.
//
//     pipe_bench [--size N] [--rounds N]
//     pipe_bench --smoke        a small size and one round, for CI
//
// Before anything is timed, every program's bytes are checked against the
// floor's; the programs' write-error behaviour is checked too. The status is
// 1 when a check fails. No figure is judged here.
#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <string>
#include <string_view>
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

void check(bool ok, std::string_view what)
{
    if (!ok) {
        std::cerr << "pipe_bench: " << what << '\n';
        failed = true;
    }
}

// Runs `p` on `size` with standard output into a pipe that this process
// reads and throws away, as `cat >/dev/null` would. The program runs under
// /usr/bin/time for its peak memory: a child forked from this process would
// count this process's pages as its own until its exec.
measure time_run(const program& p, std::int64_t size)
{
    char peak_file[] = "/tmp/pipe_bench-peak-XXXXXX";
    const int fd = ::mkstemp(peak_file);
    check(fd >= 0, "cannot make a temporary file");
    ::close(fd);
    std::vector<std::string> args{"-f", "%M", "-o", peak_file, p.path};
    args.insert(args.end(), p.args.begin(), p.args.end());

    const auto start = std::chrono::steady_clock::now();
    process::child running{"/usr/bin/time", {.args = args}};
    running.write_input(std::to_string(size) + "\n");
    std::uint64_t bytes = 0;
    const process::result r =
        running.finish(3600s, [&bytes](std::string_view chunk) { bytes += chunk.size(); });
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    check(r.end.status == 0 && r.err.empty(), p.name + " failed: " + r.err);

    long peak_kib = 0;
    std::ifstream{peak_file} >> peak_kib;
    std::remove(peak_file);
    return {took.count(), bytes, peak_kib};
}

std::string output_of(const program& p, std::int64_t size)
{
    const process::result r = process::run(p.path, std::to_string(size) + "\n", {.args = p.args});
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
    program floor;
    program plain;
};

}  // namespace

int main(int argc, char** argv)
{
    std::int64_t size = 20000;
    int rounds = 5;
    std::int64_t memory_size = 30000;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool has_value = i + 1 < argc;
        bool understood = true;
        if (arg == "--smoke") {
            size = 300;
            rounds = 1;
            memory_size = 300;
        } else if (arg == "--size" && has_value) {
            understood = parse(argv[++i], size);
        } else if (arg == "--rounds" && has_value) {
            understood = parse(argv[++i], rounds);
        } else {
            understood = false;
        }
        if (!understood) {
            std::cerr << "usage: pipe_bench [--size N] [--rounds N] [--smoke]\n";
            return 2;
        }
    }
    if (size < 1 || rounds < 1) {
        std::cerr << "pipe_bench: size and rounds must be at least 1\n";
        return 2;
    }

    const std::vector<shape> shapes = {
        {"ascend",
         {"ascend", bench_programs::ascend, {}},
         {"floor", bench_programs::floor, {"ascend"}},
         {"plain", bench_programs::plain, {"ascend"}}},
        {"descend",
         {"descend", bench_programs::descend, {}},
         {"floor", bench_programs::floor, {"descend"}},
         {"plain", bench_programs::plain, {"descend"}}},
    };

    // The same bytes from all three, checked at a size that fits in memory.
    const std::int64_t check_size = std::min<std::int64_t>(size, 1000);
    for (const shape& s : shapes) {
        const std::string expected = output_of(s.floor, check_size);
        check(output_of(s.ours, check_size) == expected, s.name + " differs from the floor");
        check(output_of(s.plain, check_size) == expected, s.name + " plain differs from the floor");
    }

    // A failed write ends the run at once, even inside a 4 GiB row.
    for (const shape& s : shapes) {
        const process::result r =
            process::run(s.ours.path, "2147483647\n", {.out = process::output::full_device});
        check(r.end.status == 1 && r.err == s.name + ": write error: No space left on device\n",
              s.name + " does not report a write error as it should");
    }
    if (failed) {
        return 1;
    }

    const auto cells = static_cast<std::uint64_t>(size) * static_cast<std::uint64_t>(size + 1) / 2;
    std::cout << "size " << size << ", " << rounds << (rounds == 1 ? " round" : " rounds") << ", "
              << cells << " cells a drawing, output into a pipe read and discarded\n\n";
    std::cout << std::left << std::setw(9) << "program" << std::right << std::setw(12)
              << "ours/floor" << std::setw(12) << "plain/ours" << std::setw(14) << "ours cells/s"
              << std::setw(12) << "ours s" << std::setw(12) << "floor s" << std::setw(12)
              << "plain s" << std::setw(16) << "peak KiB o/f/p" << '\n';
    for (const shape& s : shapes) {
        std::vector<double> over_floor;
        std::vector<double> plain_over;
        // Per program, in the order ours, floor, plain.
        const std::array<const program*, 3> programs{&s.ours, &s.floor, &s.plain};
        std::array<std::vector<double>, 3> seconds;
        std::array<long, 3> peak_kib{};
        for (int round = 0; round < rounds; ++round) {
            // Each round starts with a different program, so that none is
            // always the one that runs on a machine just woken up.
            std::array<measure, 3> took;
            for (std::size_t step = 0; step < programs.size(); ++step) {
                const std::size_t i = (step + static_cast<std::size_t>(round)) % programs.size();
                took[i] = time_run(*programs[i], size);
            }
            const auto& [ours, floor, plain] = took;
            check(ours.bytes == floor.bytes && plain.bytes == floor.bytes,
                  s.name + ": the programs wrote different amounts");
            over_floor.push_back(ours.seconds / floor.seconds);
            plain_over.push_back(plain.seconds / ours.seconds);
            for (std::size_t i = 0; i < programs.size(); ++i) {
                seconds[i].push_back(took[i].seconds);
                peak_kib[i] = std::max(peak_kib[i], took[i].peak_kib);
            }
        }
        std::cout << std::left << std::setw(9) << s.name << std::right << std::fixed
                  << std::setprecision(2) << std::setw(11) << median(over_floor) << 'x'
                  << std::setw(11) << median(plain_over) << 'x' << std::scientific
                  << std::setprecision(2) << std::setw(14)
                  << static_cast<double>(cells) / median(seconds[0]) << std::fixed
                  << std::setprecision(3) << std::setw(12) << median(seconds[0]) << std::setw(12)
                  << median(seconds[1]) << std::setw(12) << median(seconds[2]) << std::setw(16)
                  << (std::to_string(peak_kib[0]) + "/" + std::to_string(peak_kib[1]) + "/" +
                      std::to_string(peak_kib[2]))
                  << '\n';
        std::cout.unsetf(std::ios::floatfield);
    }

    std::cout << "\npeak resident memory of ours, size 10 and size " << memory_size << ":\n";
    for (const shape& s : shapes) {
        const long small = time_run(s.ours, 10).peak_kib;
        const long large = time_run(s.ours, memory_size).peak_kib;
        std::cout << "  " << std::left << std::setw(9) << s.name << std::right << small << " KiB, "
                  << large << " KiB, difference " << large - small << " KiB\n";
    }
    return failed ? 1 : 0;
}
