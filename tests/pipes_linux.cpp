// Linux: a pipe's size can be set, and a pipe has a packet mode.
#include "pipes.hpp"

#include <cerrno>
#include <climits>
#include <cstring>

#include <fcntl.h>

namespace pipes {

std::string hold(int writer, std::size_t bytes)
{
    if (bytes <= PIPE_BUF) {
        return "";
    }
    if (bytes > INT_MAX) {
        return std::to_string(bytes) + " bytes are past what F_SETPIPE_SZ takes";
    }
    if (::fcntl(writer, F_SETPIPE_SZ, static_cast<int>(bytes)) < 0) {
        return "a pipe of " + std::to_string(bytes) + " bytes is refused (see " +
               "/proc/sys/fs/pipe-max-size): " + std::strerror(errno);
    }
    return "";
}

int packet_mode()
{
    return O_DIRECT;
}

}  // namespace pipes
