#include "common.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace common {

namespace {

// Reports "PROGRAM: WHAT: CAUSE" in one insertion, so the message reaches an
// unbuffered standard error in a single write; returns the exit status.
int report(std::string_view program, std::string_view what, int error, std::ostream& err)
{
    std::string message{program};
    message += ": ";
    message += what;
    if (error != 0) {
        message += ": ";
        message += std::strerror(error);
    }
    message += '\n';
    err << message;
    return 1;
}

// Whether the last call on `file` failed only because a signal interrupted
// it, and so can be made again: then the stream's error is cleared, and so
// is errno, lest a later failure with no cause of its own be blamed on the
// signal.
bool interrupted(std::FILE* file)
{
    if (std::ferror(file) == 0 || errno != EINTR) {
        return false;
    }
    errno = 0;
    std::clearerr(file);
    return true;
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

input_buffer::int_type input_buffer::underflow()
{
    while (!failure_) {
        const int got = std::getc(file_);
        if (got != EOF) {
            ahead_ = traits_type::to_char_type(got);
            setg(&ahead_, &ahead_, &ahead_ + 1);
            return got;
        }
        if (std::ferror(file_) == 0) {
            break;
        }
        if (!interrupted(file_)) {
            failure_ = errno;
        }
    }
    return traits_type::eof();
}

int input_buffer::sync()
{
    if (gptr() < egptr()) {
        std::ungetc(traits_type::to_int_type(*gptr()), file_);
        setg(nullptr, nullptr, nullptr);
    }
    // A seek that fails on a pipe or a terminal sets errno, which is no
    // cause of anything that fails later.
    const int error = errno;
    std::fseek(file_, 0, SEEK_CUR);
    errno = error;
    return 0;
}

std::optional<int> failed_read(const std::istream& in)
{
    const auto* const own = dynamic_cast<const input_buffer*>(in.rdbuf());
    return own != nullptr ? own->failure() : std::nullopt;
}

std::streamsize output_buffer::xsputn(const char* data, std::streamsize size)
{
    const auto wanted = static_cast<std::size_t>(size);
    std::size_t done = 0;
    while (done < wanted) {
        done += std::fwrite(data + done, 1, wanted - done, file_);
        if (done < wanted && !interrupted(file_)) {
            break;
        }
    }
    return static_cast<std::streamsize>(done);
}

output_buffer::int_type output_buffer::overflow(int_type ch)
{
    if (traits_type::eq_int_type(ch, traits_type::eof())) {
        return traits_type::not_eof(ch);
    }
    const char byte = traits_type::to_char_type(ch);
    return xsputn(&byte, 1) == 1 ? ch : traits_type::eof();
}

int output_buffer::sync()
{
    // The C stream keeps no buffer, so its flush has nothing to write that a
    // signal could interrupt. Nor could an interrupted flush be made again:
    // a C library may drop what a failed flush did not write, as glibc does.
    return std::fflush(file_) == 0 ? 0 : -1;
}

token_buffer::token_buffer(std::streambuf& sink, put_area& area) : sink_{sink}, area_{area}
{
    setp(area_.data(), area_.data() + area_.size());
}

bool token_buffer::drain()
{
    const std::streamsize size = pptr() - pbase();
    if (sink_.sputn(pbase(), size) != size) {
        return false;
    }
    setp(area_.data(), area_.data() + area_.size());
    return true;
}

token_buffer::int_type token_buffer::overflow(int_type ch)
{
    if (!drain()) {
        return traits_type::eof();
    }
    if (!traits_type::eq_int_type(ch, traits_type::eof())) {
        return sputc(traits_type::to_char_type(ch));
    }
    return traits_type::not_eof(ch);
}

int token_buffer::sync()
{
    return drain() && sink_.pubsync() == 0 ? 0 : -1;
}

bool draw(std::ostream& out, std::int32_t size, row_rule& rule, put_area& area)
{
    token_buffer tokens{*out.rdbuf(), area};
    std::ostream rows{&tokens};
    for (count row = 1; row <= size; ++row) {
        if (!rule(tokens, row, size) || !(rows << std::endl)) {
            return false;
        }
    }
    return true;
}

int run(std::string_view program, std::istream& in, std::ostream& out, std::ostream& err,
        row_rule& rule, put_area& area)
{
    // A write that fails sets errno; clearing it first keeps a failure
    // without a cause from being blamed on something older.
    errno = 0;
    const std::int32_t size = read_size(in, out);
    if (out) {
        // What came before a failure may be a number cut short, so nothing
        // is drawn.
        if (const std::optional<int> error = failed_read(in)) {
            return report(program, "read error", *error, err);
        }
        if (in.bad()) {
            const int error = errno;
            return report(program, error != 0 ? std::strerror(error) : "the size cannot be read", 0,
                          err);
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
    return report(program, "write error", errno, err);
}

int close_output(std::string_view program, int status, std::FILE* output, std::ostream& err)
{
    errno = 0;
    if (std::fclose(output) != 0 && status == 0) {
        return report(program, "write error", errno, err);
    }
    return status;
}

int run_console(std::string_view program, row_rule& rule)
{
    // Everything bound for standard output is gathered in the put area, so
    // stdout keeps no buffer of its own: a row that fits the put area goes
    // to the system in one write, with no second copy.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    static put_area area;
    // Standard input and output are read and written through buffers of
    // the program's own on C's streams, which stay the only ones on those
    // files: std::cin's buffer cannot tell a failed read from the end of
    // the input, and neither standard stream makes an interrupted call
    // again. They are tied as std::cin is to std::cout, and as std::cerr
    // is, so that the prompt is out before the read and the rows before a
    // message.
    output_buffer output_file{stdout};
    std::ostream out{&output_file};
    input_buffer input_file{stdin};
    std::istream in{&input_file};
    in.tie(&out);
    std::cerr.tie(&out);
    const int status = run(program, in, out, std::cerr, rule, area);
    std::cerr.tie(nullptr);
    // Once stdout is closed nothing may use it, not even the runtime
    // flushing std::cout and std::wcout at exit, which both write to it.
    std::cout.rdbuf(nullptr);
    std::wcout.rdbuf(nullptr);
    return close_output(program, status, stdout, std::cerr);
}

}  // namespace common
