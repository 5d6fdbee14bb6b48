// libFuzzer target: whole runs of every program on stand-ins for standard
// input and output, each against a model of what the run must do, written
// here from the rules rather than from the code. Interrupted calls change
// nothing the model says.
//
// An input is a failure plan, then the text on standard input:
//   byte 0   flags: 1 every flush fails, 2 the close fails, 4 standard input
//            is tied to the output (as on the console), 8 the output takes
//            any amount (honoured for sizes up to `unlimited_size` only, so
//            that every run stays small), 16 adds 64 KiB to the room,
//            32 every read is interrupted by a signal first, 64 so is every
//            write (unless flushes fail), 128 three times rather than once
//   byte 1   the errno of a refusal: 0 (none), ENOSPC, EIO or EPIPE
//   byte 2-3 the room: how many bytes the output takes, little-endian
//   byte 4   0: reading never fails; else a read fails, with errno 0
//            (none), EIO, EISDIR, EBADF or EAGAIN, by (byte 4 - 1) mod 5
//   byte 5   how many bytes of the text are read before that read fails
//   the rest standard input
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "common.hpp"
#include "row_rules.hpp"
#include "rows.hpp"
#include "sink.hpp"
#include "source.hpp"

namespace {

constexpr std::int64_t unlimited_size = 300;
constexpr int errors[] = {0, ENOSPC, EIO, EPIPE};
constexpr int read_errors[] = {0, EIO, EISDIR, EBADF, EAGAIN};

// Where formatted extraction in the classic locale stops in `text`: the
// first character it peeks at and does not extract, or the end of the text.
// A read that fails there or before is met; one past it never happens.
std::size_t extraction_end(std::string_view text)
{
    std::size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])) != 0) {
        ++at;
    }
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        ++at;
    }
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        ++at;
    }
    return at;
}

// The size that formatted extraction in the classic locale reads from the
// front of `text`, or 0 when it reads none.
std::int64_t model_size(std::string_view text)
{
    std::size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])) != 0) {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    std::int64_t value = 0;
    bool digits = false;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        digits = true;
        value = std::min<std::int64_t>(value * 10 + (text[at] - '0'), std::int64_t{1} << 32);
    }
    value = negative ? -value : value;
    if (!digits || value > INT32_MAX || value < INT32_MIN) {
        return 0;
    }
    return value;
}

// The prompt and the rows a program draws at `size`, cut after `limit`
// bytes.
std::string model_output(const rows::model& shape, std::int64_t size, std::size_t limit)
{
    const std::size_t prompt = std::min(limit, common::prompt.size());
    return std::string{common::prompt.substr(0, prompt)} +
           rows::drawing(shape, size, size, limit - prompt);
}

void require(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "run_fuzz: %s\n", what);
        std::abort();
    }
}

// "test: WHAT", with the cause where there is one, and a line end.
std::string model_message(std::string_view what, int cause)
{
    std::string message{"test: "};
    message += what;
    if (cause != 0) {
        message += ": ";
        message += std::strerror(cause);
    }
    message += '\n';
    return message;
}

void check_run(const row_rules::named& rule, std::uint8_t flags, int error, std::size_t room,
               const std::optional<source::plan>& read, std::string_view text)
{
    const bool sync_fails = (flags & 1U) != 0;
    const bool close_fails = (flags & 2U) != 0;
    const bool tied = (flags & 4U) != 0;
    const std::int64_t typed = model_size(text);
    if ((flags & 8U) != 0 && typed <= unlimited_size) {
        room = SIZE_MAX;
    }
    // Reading begins once the prompt is written and, on a tied input,
    // flushed; it fails if the extraction gets as far as the failing read.
    const bool reads = room >= common::prompt.size() && !(tied && sync_fails);
    const bool read_fails =
        reads && read.has_value() && std::min(read->bytes, text.size()) <= extraction_end(text);
    const std::int64_t size = read_fails ? 0 : typed;

    // The model: the output holds a prefix of the drawing, up to the room or
    // the first flush when flushes fail, whichever comes first.
    const rows::model* const shape = rows::model_of(rule.program);
    require(shape != nullptr, "a program the table of drawings has no line for");
    const std::string whole = model_output(*shape, size, room == SIZE_MAX ? room : room + 1);
    std::size_t first_flush = whole.size();
    if (sync_fails) {
        // With the input tied to it the output is flushed before the read;
        // otherwise at the end of the first row, or at the end of the run.
        const rows::tokens first = shape->of_row(1, size);
        const auto first_row = 2 * static_cast<std::size_t>(first.indents + first.cells) + 1;
        first_flush = common::prompt.size() + (tied || size < 1 ? 0 : first_row);
    }
    // A failed read ends the run after the prompt, before any other flush.
    const bool write_fails = !read_fails && (whole.size() > room || sync_fails);
    const std::size_t kept =
        read_fails ? common::prompt.size() : std::min({room, first_flush, whole.size()});
    const bool fails = read_fails || write_fails || close_fails;
    std::string message;
    if (read_fails) {
        message = model_message("read error", read->error);
    } else if (fails) {
        message = model_message("write error", write_fails ? error : ENOSPC);
    }

    const int interruptions = (flags & 128U) != 0 ? 3 : 1;
    source::failing input{text,
                          {.bytes = read ? read->bytes : SIZE_MAX,
                           .error = read ? read->error : 0,
                           .interruptions = (flags & 32U) != 0 ? interruptions : 0}};
    standard_input::area input_area;
    standard_input::buffer input_file{source::failing::descriptor, input_area, input};
    std::istream in{&input_file};
    // A flush that fails is the stream buffer's own; a C stream that keeps
    // no buffer has nothing to flush.
    sink::recording recorded{{.room = room, .error = error, .sync_fails = sync_fails}};
    const sink::device device{{.room = room, .error = error},
                              (flags & 64U) != 0 ? interruptions : 0};
    standard_output::buffer device_file{device.file()};
    std::ostream out{sync_fails ? static_cast<std::streambuf*>(&recorded) : &device_file};
    if (tied) {
        in.tie(&out);
    }
    sink::recording error_output;
    std::ostream err{&error_output};
    err.tie(&out);

    errno = EACCES;
    standard_output::area area;
    int status = common::run("test", in, out, err, *rule.rule, area);
    std::FILE* output_file =
        close_fails ? sink::full_device_with_a_byte() : std::fopen("/dev/null", "w");
    require(output_file != nullptr, "cannot open /dev/full or /dev/null");
    status = common::close_output("test", status, output_file, err);

    const std::string& written = sync_fails ? recorded.written : device.written;
    require(status == (fails ? 1 : 0), "wrong exit status");
    require(written == whole.substr(0, kept), "wrong output");
    require(recorded.calls_after_failure == 0 && device.calls_after_failure == 0,
            "a write after the first failure");
    require(error_output.written == message, "wrong message");
    require(error_output.writes.size() <= 1, "the message came in pieces");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    constexpr std::size_t plan_size = 6;
    if (size < plan_size) {
        return -1;
    }
    const std::uint8_t flags = data[0];
    const int error = errors[data[1] % std::size(errors)];
    std::size_t room = data[2] | (std::size_t{data[3]} << 8U);
    if ((flags & 16U) != 0) {
        room += std::size_t{1} << 16;
    }
    std::optional<source::plan> read;
    if (data[4] != 0) {
        read = source::plan{data[5], read_errors[(data[4] - 1U) % std::size(read_errors)]};
    }
    const std::string_view text{reinterpret_cast<const char*>(data + plan_size), size - plan_size};
    for (const row_rules::named& rule : row_rules::all) {
        check_run(rule, flags, error, room, read, text);
    }
    return 0;
}
