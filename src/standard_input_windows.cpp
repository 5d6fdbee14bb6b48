// The calls standard input is read with on Windows: a file is given back
// with a seek, and everything else is read a byte at a time.
#include "standard_input.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

namespace standard_input {

calls::~calls() = default;

// Whatever fails here fails the first read as well, which says why.
kind calls::kind_of(int fd)
{
    const int error = errno;
    struct _stat64 status = {};
    kind found = kind::other;
    if (_fstat64(fd, &status) == 0 && (status.st_mode & _S_IFMT) == _S_IFREG) {
        found = kind::file;
    } else if (_isatty(fd) != 0) {
        found = kind::terminal;
    }
    errno = error;
    return found;
}

long calls::read(int fd, char* into, std::size_t size, std::size_t /*room*/)
{
    return _read(fd, into, static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX)));
}

long calls::peek_pipe(int /*fd*/, char* /*into*/, std::size_t /*size*/)
{
    errno = ENOSYS;
    return -1;
}

long calls::peek_socket(int /*fd*/, char* /*into*/, std::size_t /*size*/)
{
    errno = ENOSYS;
    return -1;
}

int calls::seek_back(int fd, long long bytes)
{
    return _lseeki64(fd, -bytes, SEEK_CUR) == -1 ? -1 : 0;
}

void read_as_bytes(int fd)
{
    _setmode(fd, _O_BINARY);
}

}  // namespace standard_input
