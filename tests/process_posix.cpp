// Any other POSIX system: no filter of system calls that a test can set,
// and no tee to refuse.
#include "process.hpp"
#include "process_system.hpp"

namespace process {

bool can_refuse_tee()
{
    return false;
}

bool system::refuse_tee(int /*error*/)
{
    return false;
}

}  // namespace process
