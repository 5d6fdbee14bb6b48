// Linux: a pipe's size can be set, and a pipe has a packet mode.
#include "pipes.hpp"

#include <climits>

#include <fcntl.h>

namespace pipes {

bool hold(int writer, std::size_t bytes)
{
    return bytes <= PIPE_BUF ||
           (bytes <= INT_MAX && ::fcntl(writer, F_SETPIPE_SZ, static_cast<int>(bytes)) >= 0);
}

int packet_mode()
{
    return O_DIRECT;
}

}  // namespace pipes
