// The calls that read standard input on Windows: PeekNamedPipe peeks at a
// pipe and reads nothing.
#include "standard_input.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

namespace standard_input {

calls::~calls() = default;

namespace {

// The system's handle of `fd`, or INVALID_HANDLE_VALUE.
HANDLE handle_of(int fd)
{
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));  // NOLINT(performance-no-int-to-ptr)
}

}  // namespace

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
    } else if (const HANDLE handle = handle_of(fd);
               handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_PIPE) {
        found = kind::pipe;
    }
    errno = error;
    return found;
}

long calls::read(int fd, char* into, std::size_t size, std::size_t /*room*/)
{
    return _read(fd, into, static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX)));
}

long calls::peek_pipe(int fd, char* into, std::size_t size)
{
    const HANDLE handle = handle_of(fd);
    const auto wanted = static_cast<DWORD>(std::min<std::size_t>(size, MAXDWORD));
    for (;;) {
        DWORD copied = 0;
        if (PeekNamedPipe(handle, into, wanted, &copied, nullptr, nullptr) == 0) {
            // An empty pipe whose writer has gone is at its end; one that
            // cannot be peeked at (a socket) is read.
            if (GetLastError() == ERROR_BROKEN_PIPE) {
                return 0;
            }
            errno = EINVAL;
            return -1;
        }
        if (copied > 0) {
            return static_cast<long>(copied);
        }
        // PeekNamedPipe cannot wait, and the pipe is empty yet.
        Sleep(1);
    }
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

// PeekNamedPipe never waits, and so never fails for want of waiting.
bool calls::non_blocking(int /*fd*/)
{
    return false;
}

void read_as_bytes(int fd)
{
    _setmode(fd, _O_BINARY);
}

}  // namespace standard_input
