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
    try {
        in >> size;
    } catch (const read_failure&) {
        // The extraction takes a failed read for badbit itself, but libc++
        // lets one through while it skips the white space before the number.
        in.setstate(std::ios_base::badbit);
    }
    // A failed extraction can still store a value (the nearest limit when
    // the number is out of range), so only a good read is used.
    if (!in) {
        return 0;
    }
    return size;
}

input_buffer::int_type input_buffer::next(bool take)
{
    const int got = std::getc(file_);
    if (got == EOF) {
        if (std::ferror(file_) != 0) {
            throw read_failure{};
        }
        return traits_type::eof();
    }
    if (!take) {
        std::ungetc(got, file_);
    }
    return got;
}

input_buffer::int_type input_buffer::underflow()
{
    return next(false);
}

input_buffer::int_type input_buffer::uflow()
{
    return next(true);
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
    if (out && in.bad()) {
        // What came before the failure may be a number cut short.
        return report(program, "read error", errno, err);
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
    // to the system in one write, with no second copy, through std::cout,
    // which stays synchronized with C's stdio (unsynchronizing it would
    // allocate stream buffers at every start) and so writes through stdout,
    // with libstdc++ and libc++ alike.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    static put_area area;
    // Standard input is read through a buffer of the program's own, since
    // std::cin's cannot tell a failed read from the end of the input; tied
    // to std::cout as std::cin is.
    input_buffer input_file{stdin};
    std::istream in{&input_file};
    in.tie(&std::cout);
    const int status = run(program, in, std::cout, std::cerr, rule, area);
    // Once stdout is closed nothing may flush to it, not even the runtime
    // flushing std::cout at exit.
    std::cout.rdbuf(nullptr);
    return close_output(program, status, stdout, std::cerr);
}

}  // namespace common
