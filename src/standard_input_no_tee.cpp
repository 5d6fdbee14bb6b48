// A system without tee cannot peek at a pipe, which is read a byte at a time.
#include "standard_input.hpp"

#include <cerrno>

namespace standard_input {

long calls::peek_pipe(int /*fd*/, char* /*into*/, std::size_t /*size*/)
{
    errno = ENOSYS;
    return -1;
}

}  // namespace standard_input
