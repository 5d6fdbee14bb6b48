// A pipe peeked at as Linux can: tee copies what waits in it into a pipe of
// the program's own and reads nothing. In packet mode (O_DIRECT), the read
// of the number's bytes then reads its packet whole.
#include "standard_input.hpp"

#include <fcntl.h>
#include <unistd.h>

namespace standard_input {

long calls::peek_pipe(int fd, char* into, std::size_t size)
{
    if (copy_[0] == -1 && ::pipe2(copy_.data(), O_CLOEXEC) != 0) {
        copy_ = {-1, -1};
        return -1;
    }
    // Since Linux 5.1 tee takes either pipe's O_NONBLOCK for SPLICE_F_NONBLOCK.
    const ssize_t copied = ::tee(fd, copy_[1], size, 0U);
    if (copied <= 0) {
        return copied;
    }
    // The copy holds only what this tee put in it, so reading it never waits.
    for (ssize_t got = 0; got < copied;) {
        const auto done = static_cast<std::size_t>(got);
        const long part =
            calls::read(copy_[0], into + got, static_cast<std::size_t>(copied) - done, size - done);
        if (part <= 0) {
            return -1;
        }
        got += part;
    }
    return copied;
}

}  // namespace standard_input
