#include "common.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <optional>

#include "standard_input.hpp"

namespace common {

namespace {

// Reports "PROGRAM: WHAT: CAUSE" in one insertion, so the message reaches an
// unbuffered standard error in a single write; returns the exit status. The
// message is put together in place, with nothing allocated that could fail
// while a failure is being reported.
int report(std::string_view program, std::string_view what, int error, std::ostream& err)
{
    std::array<char, 512> message{};
    std::size_t size = 0;
    // Keeps room for the line end.
    const auto append = [&message, &size](std::string_view part) {
        const std::size_t taken = std::min(part.size(), message.size() - 1 - size);
        std::copy_n(part.begin(), taken, message.begin() + static_cast<std::ptrdiff_t>(size));
        size += taken;
    };
    append(program);
    append(": ");
    append(what);
    if (error != 0) {
        append(": ");
        append(std::strerror(error));
    }
    message[size++] = '\n';
    err.write(message.data(), static_cast<std::streamsize>(size));
    return 1;
}

}  // namespace

std::int32_t read_size(std::istream& in, std::ostream& out)
{
    out << prompt;
    // The tie would flush the prompt as the read begins (the program issues
    // no flush of its own). Flushed through the tie here instead, a prompt
    // that cannot be written is known before anything is read, and so is
    // reported with its own cause.
    if (std::ostream* const tied = in.tie(); tied != nullptr) {
        tied->flush();
    }
    if (!out) {
        return 0;
    }
    std::int32_t size = 0;
    in >> size;
    // Through the buffer itself: the stream's own sync does nothing once the
    // extraction has failed or met the end of the input.
    in.rdbuf()->pubsync();
    // A failed extraction can still store a value (the nearest limit when
    // the number is out of range), so only a good read is used.
    return in ? size : 0;
}

bool draw(std::ostream& out, std::int32_t size, row_rule& rule, standard_output::area& area)
{
    standard_output::token_buffer tokens{*out.rdbuf(), area};
    std::ostream rows{&tokens};
    for (count row = 1; row <= size; ++row) {
        // Each row is flushed as it ends, so that it reaches the output at
        // once: the flush of endl is the point.
        // NOLINTNEXTLINE(performance-avoid-endl)
        if (!rule(tokens, row, size) || !(rows << std::endl)) {
            return false;
        }
    }
    return true;
}

int run(std::string_view program, std::istream& in, std::ostream& out, std::ostream& err,
        row_rule& rule, standard_output::area& area)
{
    // A write that fails sets errno; clearing it first keeps a failure
    // without a cause from being blamed on something older.
    errno = 0;
    const std::int32_t size = read_size(in, out);
    if (out) {
        // What came before a failure may be a number cut short, so nothing
        // is drawn.
        if (const std::optional<int> error = standard_input::failed_read(in)) {
            return report(program, read_error, *error, err);
        }
        if (in.bad()) {
            const int error = errno;
            return report(program, error != 0 ? std::strerror(error) : unreadable, 0, err);
        }
    }
    if (out && draw(out, size, rule, area) && out.flush()) {
        return 0;
    }
    // The rows fail on a stream of their own, which leaves `out` looking
    // good with the refused bytes still in its buffer. Marked bad, it takes
    // no further flush: neither the one standard error makes of the stream
    // tied to it before the message, nor the one at exit, so the bytes that
    // failed are not written again.
    out.setstate(std::ios_base::badbit);
    return report(program, write_error, errno, err);
}

int close_output(std::string_view program, int status, std::FILE* output, std::ostream& err)
{
    errno = 0;
    if (std::fclose(output) != 0 && status == 0) {
        return report(program, write_error, errno, err);
    }
    return status;
}

int run_console(std::string_view program, row_rule& rule)
{
    constexpr int input_descriptor = 0;
    // Everything bound for standard output is gathered in the put area, so
    // stdout keeps no buffer of its own: a row that fits the put area goes
    // to the system in one write, with no second copy.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    static standard_output::area output_area;
    // Buffers of the program's own stand in for std::cout's and std::cin's,
    // which make no interrupted call again; std::cin's also reads past the
    // number and cannot tell a failed read from the end of the input.
    // Tied as theirs are, the prompt is out before the read and the rows
    // before a message.
    standard_output::buffer output_file{stdout};
    std::ostream out{&output_file};
    standard_input::read_as_bytes(input_descriptor);
    static standard_input::area input_area;
    static standard_input::calls input_calls;
    standard_input::buffer input_file{input_descriptor, input_area, input_calls};
    std::istream in{&input_file};
    in.tie(&out);
    std::cerr.tie(&out);
    const int status = run(program, in, out, std::cerr, rule, output_area);
    std::cerr.tie(nullptr);
    // Once stdout is closed nothing may use it, not even the runtime
    // flushing std::cout and std::wcout at exit, which both write to it.
    std::cout.rdbuf(nullptr);
    std::wcout.rdbuf(nullptr);
    return close_output(program, status, stdout, std::cerr);
}

}  // namespace common
