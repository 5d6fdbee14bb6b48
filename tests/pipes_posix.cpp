// Any other POSIX system: a pipe holds what POSIX promises it does, and has
// no packet mode.
#include "pipes.hpp"

#include <climits>

namespace pipes {

std::string hold(int /*writer*/, std::size_t bytes)
{
    return bytes <= PIPE_BUF ? "" : "a pipe is sure to hold only PIPE_BUF bytes here";
}

int packet_mode()
{
    return 0;
}

}  // namespace pipes
