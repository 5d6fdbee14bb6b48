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

// Reports "PROGRAM: WHAT: CAUSE" in one insertion, which an unbuffered
// standard error writes at once, and allocates nothing, since memory may
// have run out; returns the exit status.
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
    // Flushing through the tie now, not as the read begins, tells a prompt
    // that fails, with its own cause, before anything is read.
    if (std::ostream* const tied = in.tie(); tied != nullptr) {
        tied->flush();
    }
    if (!out) {
        return 0;
    }
    std::int32_t size = 0;
    in >> size;
    // The buffer's sync, since the stream's does nothing once the extraction
    // failed or met the end.
    in.rdbuf()->pubsync();
    // A failed extraction still stores the nearest limit of a number out of
    // range.
    return in ? size : 0;
}

bool draw(std::ostream& out, std::int32_t size, row_rule& rule, standard_output::area& area)
{
    standard_output::token_buffer tokens{*out.rdbuf(), area};
    std::ostream rows{&tokens};
    for (count row = 1; row <= size; ++row) {
        // endl's flush sends each row out as it ends.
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
    // Clearing errno keeps a write that fails without a cause from being
    // blamed on an older call.
    errno = 0;
    const std::int32_t size = read_size(in, out);
    if (out) {
        // Draws nothing after a failed read: the digits before it may be a
        // number cut short.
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
    // The rows failed on a stream of their own, leaving `out` good with the
    // refused bytes in its buffer; marked bad, it takes neither standard
    // error's flush of its tie nor the one at exit, which would write them again.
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
    // The put area is standard output's one buffer, so a row that fits it
    // goes out in one write, copied once.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    static standard_output::area output_area;
    // The program's own buffers replace std::cout's and std::cin's, which
    // fail at EINTR; std::cin's also reads past the number and reads a failed
    // read as the end. They are tied as those are.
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
    // Keeps the runtime's flush of std::cout and std::wcout at exit off the
    // closed stdout.
    std::cout.rdbuf(nullptr);
    std::wcout.rdbuf(nullptr);
    return close_output(program, status, stdout, std::cerr);
}

}  // namespace common
