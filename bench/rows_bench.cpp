// Nanoseconds per cell for every row rule, drawn into a stream whose buffer
// throws its bytes away: the cost of the token path without the pipe.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include <benchmark/benchmark.h>

#include "ascend.hpp"
#include "common.hpp"
#include "descend.hpp"
#include "rows.hpp"

namespace {

// Keeps a put area so that the stream hands it whole runs of bytes, and
// forgets them.
class discarding_buffer final : public std::streambuf {
public:
    discarding_buffer() { setp(area_.data(), area_.data() + area_.size()); }

protected:
    int_type overflow(int_type ch) override
    {
        benchmark::DoNotOptimize(area_.data());
        setp(area_.data(), area_.data() + area_.size());
        return traits_type::not_eof(ch);
    }

    std::streamsize xsputn(const char* data, std::streamsize size) override
    {
        benchmark::DoNotOptimize(data);
        return size;
    }

private:
    std::array<char, 1 << 16> area_{};
};

// Cells a drawing of `size` rows holds: size*(size+1)/2 in either shape.
double cells(std::int64_t size)
{
    return static_cast<double>(size) * static_cast<double>(size + 1) / 2;
}

void draw_rows(benchmark::State& state, common::row_rule& rule)
{
    const auto size = static_cast<std::int32_t>(state.range(0));
    discarding_buffer buffer;
    std::ostream out{&buffer};
    standard_output::area area;
    for (auto _ : state) {
        if (!common::draw(out, size, rule, area)) {
            state.SkipWithError("a write failed");
        }
    }
    // Inverted, the rate reads as the time one cell takes.
    state.counters["per_cell"] = benchmark::Counter(
        cells(size), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void ascend_rows(benchmark::State& state)
{
    draw_rows(state, ascend::row);
}

void descend_rows(benchmark::State& state)
{
    draw_rows(state, descend::row);
}

BENCHMARK(ascend_rows)->Arg(100)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(descend_rows)->Arg(100)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

bool draws_the_reference(std::string_view program, common::row_rule& rule)
{
    constexpr std::int32_t size = 1000;
    const rows::model* const shape = rows::model_of(program);
    std::ostringstream out;
    standard_output::area area;
    return shape != nullptr && common::draw(out, size, rule, area) &&
           out.str() == rows::drawing(*shape, size);
}

}  // namespace

int main(int argc, char** argv)
{
    if (!draws_the_reference("ascend", ascend::row) ||
        !draws_the_reference("descend", descend::row)) {
        std::cerr << "rows_bench: the rows differ from the reference\n";
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 2;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
