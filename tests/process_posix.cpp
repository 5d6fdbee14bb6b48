// Any other POSIX system: no /proc to look into a running program by, no
// filter of system calls that a test can set, and no tee to refuse.
#include "process.hpp"
#include "process_system.hpp"

#include <chrono>
#include <stdexcept>
#include <string>

namespace process {

namespace {

constexpr const char* no_proc = "this system has no /proc to look into a running program by";

}  // namespace

long child::reads_made() const
{
    throw std::runtime_error{no_proc};
}

bool child::wait_until_blocked_on(int /*fd*/, std::chrono::milliseconds /*limit*/)
{
    return false;
}

std::string child::why_hidden() const
{
    return no_proc;
}

long peak_memory_kib(pid_t /*pid*/)
{
    throw std::runtime_error{no_proc};
}

bool can_refuse_tee()
{
    return false;
}

bool system::refuse_tee(int /*error*/)
{
    return false;
}

}  // namespace process
