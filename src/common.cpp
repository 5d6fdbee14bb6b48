#include "common.hpp"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iostream>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <sys/socket.h>
#include <unistd.h>
#endif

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

// The calls as the system makes them. Whatever fails in kind_of fails the
// first read as well, which says why.
#ifdef _WIN32

input_calls::~input_calls() = default;

input_kind input_calls::kind_of(int fd)
{
    const int error = errno;
    struct _stat64 status = {};
    input_kind found = input_kind::other;
    if (_fstat64(fd, &status) == 0 && (status.st_mode & _S_IFMT) == _S_IFREG) {
        found = input_kind::file;
    } else if (_isatty(fd) != 0) {
        found = input_kind::terminal;
    }
    errno = error;
    return found;
}

long input_calls::read(int fd, char* into, std::size_t size, std::size_t /*room*/)
{
    return _read(fd, into, static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX)));
}

long input_calls::peek_pipe(int /*fd*/, char* /*into*/, std::size_t /*size*/)
{
    errno = ENOSYS;
    return -1;
}

long input_calls::peek_socket(int /*fd*/, char* /*into*/, std::size_t /*size*/)
{
    errno = ENOSYS;
    return -1;
}

int input_calls::seek_back(int fd, long long bytes)
{
    return _lseeki64(fd, -bytes, SEEK_CUR) == -1 ? -1 : 0;
}

#else

namespace {

// read(2) into `into`, which has room for `room` bytes. Where the C library
// fortifies its calls, a read past the room ends the program, as one into
// an object of a size the compiler knows would; the window's size is known
// only here.
ssize_t checked_read(int fd, char* into, std::size_t size, std::size_t room)
{
#if defined(__USE_FORTIFY_LEVEL) && __USE_FORTIFY_LEVEL > 0
    return __read_chk(fd, into, size, room);
#else
    static_cast<void>(room);
    return ::read(fd, into, size);
#endif
}

}  // namespace

input_calls::~input_calls()
{
    for (const int end : copy_) {
        if (end != -1) {
            ::close(end);
        }
    }
}

input_kind input_calls::kind_of(int fd)
{
    const int error = errno;
    struct stat status = {};
    int type = 0;
    socklen_t length = sizeof type;
    input_kind found = input_kind::other;
    if (::fstat(fd, &status) != 0) {
        // Told by the first read.
    } else if (S_ISREG(status.st_mode) || S_ISBLK(status.st_mode)) {
        found = input_kind::file;
    } else if (S_ISFIFO(status.st_mode)) {
        found = input_kind::pipe;
    } else if (S_ISSOCK(status.st_mode)) {
        if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) == 0 && type == SOCK_STREAM) {
            found = input_kind::socket;
        }
    } else if (::isatty(fd) != 0) {
        found = input_kind::terminal;
    }
    errno = error;
    return found;
}

long input_calls::read(int fd, char* into, std::size_t size, std::size_t room)
{
    return checked_read(fd, into, size, room);
}

long input_calls::peek_pipe(int fd, char* into, std::size_t size)
{
    if (copy_[0] == -1 && ::pipe2(copy_.data(), O_CLOEXEC) != 0) {
        copy_ = {-1, -1};
        return -1;
    }
    // The descriptor's own O_NONBLOCK does not reach tee on every kernel.
    const int flags = ::fcntl(fd, F_GETFL);
    const bool nonblocking = flags != -1 && (static_cast<unsigned>(flags) & O_NONBLOCK) != 0;
    const ssize_t copied = ::tee(fd, copy_[1], size, nonblocking ? SPLICE_F_NONBLOCK : 0U);
    if (copied <= 0) {
        return copied;
    }
    // The copy holds just what tee put in it, and is emptied before the next
    // tee, so it never fills; reading it never waits.
    for (ssize_t got = 0; got < copied;) {
        const auto done = static_cast<std::size_t>(got);
        const ssize_t part = checked_read(copy_[0], into + got,
                                          static_cast<std::size_t>(copied) - done, size - done);
        if (part <= 0) {
            return -1;
        }
        got += part;
    }
    return copied;
}

long input_calls::peek_socket(int fd, char* into, std::size_t size)
{
#if defined(__USE_FORTIFY_LEVEL) && __USE_FORTIFY_LEVEL > 0
    return __recv_chk(fd, into, size, size, MSG_PEEK);
#else
    return ::recv(fd, into, size, MSG_PEEK);
#endif
}

int input_calls::seek_back(int fd, long long bytes)
{
    return ::lseek(fd, static_cast<off_t>(-bytes), SEEK_CUR) == -1 ? -1 : 0;
}

#endif

namespace {

// Whether a pipe cannot be looked at without taking from it at all, rather
// than failing this once.
bool peek_refused(int error)
{
    return error == EINVAL || error == EPERM || error == ENOSYS || error == EMFILE ||
           error == ENFILE;
}

}  // namespace

input_buffer::input_buffer(int fd, input_area& area, input_calls& calls)
    : fd_{fd}, area_{area}, calls_{calls}, kind_{calls.kind_of(fd)}
{
    setg(area_.data(), area_.data(), area_.data());
}

long input_buffer::look()
{
    char* const into = area_.data();
    switch (kind_) {
    case input_kind::file:
        return calls_.read(fd_, into, area_.size(), area_.size());
    case input_kind::pipe:
        return calls_.peek_pipe(fd_, into, area_.size());
    case input_kind::socket:
        return calls_.peek_socket(fd_, into, area_.size());
    case input_kind::terminal:
    case input_kind::other:
        break;
    }
    return calls_.read(fd_, into, 1, area_.size());
}

bool input_buffer::take_looked_at()
{
    if (kind_ == input_kind::pipe || kind_ == input_kind::socket) {
        // What was looked at is still waiting; read again, it is taken. The
        // window's own bytes are the copy to read it into.
        auto left = static_cast<std::size_t>(gptr() - eback());
        while (left > 0) {
            const auto room = static_cast<std::size_t>(area_.data() + area_.size() - eback());
            const long part = calls_.read(fd_, eback(), left, room);
            if (part > 0) {
                left -= static_cast<std::size_t>(part);
            } else if (part == 0) {
                break;  // another reader took it
            } else if (errno != EINTR) {
                failure_ = errno;
                return false;
            }
        }
    }
    setg(gptr(), gptr(), egptr());
    return true;
}

input_buffer::int_type input_buffer::underflow()
{
    while (!failure_ && take_looked_at()) {
        const long got = look();
        if (got > 0) {
            setg(area_.data(), area_.data(), area_.data() + got);
            return traits_type::to_int_type(area_[0]);
        }
        setg(area_.data(), area_.data(), area_.data());
        if (got == 0) {
            break;
        }
        if (errno == EINTR) {
            errno = 0;
        } else if (kind_ == input_kind::pipe && peek_refused(errno)) {
            errno = 0;
            kind_ = input_kind::other;
        } else {
            failure_ = errno;
        }
    }
    return traits_type::eof();
}

void input_buffer::take_rest_of_line()
{
    // The character looked at is taken already; the line goes on to its end.
    char ch = *gptr();
    setg(area_.data(), area_.data(), area_.data());
    while (ch != '\n') {
        const long got = calls_.read(fd_, &ch, 1, 1);
        if (got == 0 || (got < 0 && errno != EINTR)) {
            break;
        }
    }
}

int input_buffer::sync()
{
    // A give-back that fails sets errno, which is no cause of anything that
    // fails later.
    const int error = errno;
    const auto unread = egptr() - gptr();
    switch (kind_) {
    case input_kind::file:
        if (unread > 0 && calls_.seek_back(fd_, unread) == 0) {
            setg(area_.data(), area_.data(), area_.data());
        }
        break;
    case input_kind::pipe:
    case input_kind::socket:
        if (!failure_) {
            take_looked_at();
        }
        break;
    case input_kind::terminal:
        if (unread > 0) {
            take_rest_of_line();
        }
        break;
    case input_kind::other:
        break;
    }
    if (!failure_) {
        errno = error;
    }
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
    constexpr int standard_input = 0;
    // Everything bound for standard output is gathered in the put area, so
    // stdout keeps no buffer of its own: a row that fits the put area goes
    // to the system in one write, with no second copy.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    static put_area area;
    // Standard output is written through a buffer of the program's own on
    // C's stream, which stays the only one on it, and standard input is read
    // through one straight from its descriptor: std::cin's buffer cannot
    // tell a failed read from the end of the input, neither standard stream
    // makes an interrupted call again, and a C stream reads ahead past the
    // number. They are tied as std::cin is to std::cout, and as std::cerr
    // is, so that the prompt is out before the read and the rows before a
    // message.
    output_buffer output_file{stdout};
    std::ostream out{&output_file};
#ifdef _WIN32
    // In text mode the C runtime works out where a file's reader stands as
    // if every line end had been CR LF, and so gives back the wrong bytes; a
    // CR before the line end ends the number all the same.
    _setmode(standard_input, _O_BINARY);
#endif
    static input_area window;
    static input_calls system;
    input_buffer input_file{standard_input, window, system};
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
