// The calls that read standard input on every POSIX system but the peek at
// a pipe, which is each system's own (the sources beside this one).
#include "standard_input.hpp"

#include <cerrno>

#include <fcntl.h>
#ifdef __wasi__
#include <poll.h>
#endif
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace standard_input {

calls::~calls()
{
    for (const int end : copy_) {
        if (end != -1) {
            ::close(end);
        }
    }
}

// Whatever fails here fails the first read as well, which says why.
kind calls::kind_of(int fd)
{
    const int error = errno;
    struct stat status = {};
    int type = 0;
    socklen_t length = sizeof type;
    kind found = kind::other;
    if (::fstat(fd, &status) != 0) {
        // EBADF or EIO: the first read meets it too.
    } else if (S_ISREG(status.st_mode) || S_ISBLK(status.st_mode)) {
        found = kind::file;
    } else if (S_ISFIFO(status.st_mode)) {
        found = kind::pipe;
    } else if (S_ISSOCK(status.st_mode)) {
        if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0) {
            // A socket whose SO_TYPE cannot be had is read a byte at a time.
        } else if (type == SOCK_STREAM) {
            found = kind::socket;
        } else {
            // Every other type keeps its messages apart.
            found = kind::packets;
        }
    } else if (::isatty(fd) != 0) {
        found = kind::terminal;
    }
    errno = error;
    return found;
}

// Hands the room to a fortified read, which ends the program on a read past
// it, as on one into an object of a size the compiler knows.
long calls::read(int fd, char* into, std::size_t size, std::size_t room)
{
#if defined(__USE_FORTIFY_LEVEL) && __USE_FORTIFY_LEVEL > 0
    return __read_chk(fd, into, size, room);
#else
    static_cast<void>(room);
    long got = ::read(fd, into, size);
#ifdef __wasi__
    // Waits where a WASI runtime made the descriptor non-blocking for its
    // own streams, as node does with a pipe, which no user asked for.
    for (pollfd input{fd, POLLIN, 0}; got < 0 && errno == EAGAIN && ::poll(&input, 1, -1) >= 0;) {
        got = ::read(fd, into, size);
    }
#endif
    return got;
#endif
}

long calls::peek_socket(int fd, char* into, std::size_t size)
{
#if defined(__USE_FORTIFY_LEVEL) && __USE_FORTIFY_LEVEL > 0
    return __recv_chk(fd, into, size, size, MSG_PEEK);
#else
    return ::recv(fd, into, size, MSG_PEEK);
#endif
}

void read_as_bytes(int /*fd*/)
{
    // A POSIX system has no text mode.
}

int calls::seek_back(int fd, long long bytes)
{
    return ::lseek(fd, static_cast<off_t>(-bytes), SEEK_CUR) == -1 ? -1 : 0;
}

bool calls::non_blocking(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    return flags != -1 && (static_cast<unsigned>(flags) & static_cast<unsigned>(O_NONBLOCK)) != 0;
}

}  // namespace standard_input
