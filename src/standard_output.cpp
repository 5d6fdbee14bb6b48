#include "standard_output.hpp"

#include <cerrno>

#ifdef __wasi__
#include <poll.h>
#endif

namespace standard_output {

namespace {

// Whether a write that would block waited for room: on WASI, whose runtime
// may make the descriptor non-blocking, as node does with a pipe, which no
// user asked for. Elsewhere a full non-blocking output is a failure.
bool waited_for_room([[maybe_unused]] std::FILE* file)
{
#ifdef __wasi__
    pollfd output{::fileno(file), POLLOUT, 0};
    return errno == EAGAIN && ::poll(&output, 1, -1) >= 0;
#else
    return false;
#endif
}

// Whether the last call on `file` failed for a cause that has passed (a
// signal, a full output waited out), and so can be made again. Clears the
// stream's error and errno then, lest a later failure be blamed on it.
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
    // Not made again once interrupted: with no buffer the flush writes
    // nothing, and a C library may drop what a failed one left, as glibc does.
    return std::fflush(file_) == 0 ? 0 : -1;
}

token_buffer::token_buffer(std::streambuf& output, area& lent) : output_{output}, area_{lent}
{
    setp(area_.data(), area_.data() + area_.size());
}

bool token_buffer::drain()
{
    const std::streamsize size = pptr() - pbase();
    if (output_.sputn(pbase(), size) != size) {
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
    return drain() && output_.pubsync() == 0 ? 0 : -1;
}

}  // namespace standard_output
