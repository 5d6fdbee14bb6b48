#include "standard_output.hpp"

#include <cerrno>

#ifdef __wasi__
#include <poll.h>
#endif

namespace standard_output {

namespace {

// Whether a write to `file` that would block has waited for room: where a
// WASI runtime made the descriptor non-blocking for streams of its own, as
// node does with a pipe, which no user of the program can have asked for.
// Elsewhere a non-blocking output is its user's, and a full one a failure.
bool waited_for_room([[maybe_unused]] std::FILE* file)
{
#ifdef __wasi__
    pollfd output{::fileno(file), POLLOUT, 0};
    return errno == EAGAIN && ::poll(&output, 1, -1) >= 0;
#else
    return false;
#endif
}

// Whether the last call on `file` failed only for a cause that has passed,
// and so can be made again: a signal that interrupted it, or a full output
// waited out. Then the stream's error is cleared, and so is errno, lest a
// later failure with no cause of its own be blamed on it.
bool interrupted(std::FILE* file)
{
    if (std::ferror(file) == 0 || (errno != EINTR && !waited_for_room(file))) {
        return false;
    }
    errno = 0;
    std::clearerr(file);
    return true;
}

}  // namespace

std::streamsize buffer::xsputn(const char* data, std::streamsize size)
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

buffer::int_type buffer::overflow(int_type ch)
{
    if (traits_type::eq_int_type(ch, traits_type::eof())) {
        return traits_type::not_eof(ch);
    }
    const char byte = traits_type::to_char_type(ch);
    return xsputn(&byte, 1) == 1 ? ch : traits_type::eof();
}

int buffer::sync()
{
    // The C stream keeps no buffer, so its flush has nothing to write that a
    // signal could interrupt. Nor could an interrupted flush be made again:
    // a C library may drop what a failed flush did not write, as glibc does.
    return std::fflush(file_) == 0 ? 0 : -1;
}

token_buffer::token_buffer(std::streambuf& sink, area& lent) : sink_{sink}, area_{lent}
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

}  // namespace standard_output
