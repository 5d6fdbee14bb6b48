// Linux: a running program looked into through /proc (the call it is
// blocked in, the reads it made, its peak memory), and tee refused by a
// seccomp filter, on x86, whose system call numbers the filter names.
#include "process.hpp"
#include "process_system.hpp"

#include <array>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif

namespace process {

namespace {

// The number after `field` in /proc/PID/FILE, whose lines are "FIELD NUMBER".
long proc_number(pid_t pid, const std::string& file, std::string_view field)
{
    std::ifstream lines{"/proc/" + std::to_string(pid) + "/" + file};
    std::string word;
    while (lines >> word) {
        if (word == field) {
            long number = 0;
            lines >> number;
            return number;
        }
    }
    throw std::runtime_error{"no " + std::string{field} + " in /proc/PID/" + file};
}

}  // namespace

long child::reads_made() const
{
    return proc_number(pid_, "io", "syscr:");
}

bool child::wait_until_blocked_on(int fd, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // /proc/PID/syscall holds the number and the arguments of the call the
    // process is blocked in, "running" while it runs, and "-1 ..." while it
    // is blocked outside a call.
    std::ostringstream wanted;
    wanted << "0x" << std::hex << fd;
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream state{"/proc/" + std::to_string(pid_) + "/syscall"};
        std::string number;
        std::string first;
        if (state >> number >> first && number != "running" && number != "-1" &&
            first == wanted.str()) {
            return true;
        }
#ifdef __i386__
        // A socket's calls go through socketcall (102), whose first argument
        // is the call's own number (10 recv, 12 recvfrom), not the
        // descriptor: the programs read no socket but standard input.
        if (fd == STDIN_FILENO && number == "102" && (first == "0xa" || first == "0xc")) {
            return true;
        }
#endif
        std::this_thread::sleep_for(std::chrono::milliseconds{1});
    }
    return false;
}

std::string child::why_hidden() const
{
    const std::string folder = "/proc/" + std::to_string(pid_) + "/";
    for (const char* file : {"syscall", "io"}) {
        const std::string path = folder + file;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        char byte = 0;
        const ssize_t got = fd >= 0 ? ::read(fd, &byte, 1) : -1;
        const int error = got < 0 ? errno : 0;
        if (fd >= 0) {
            ::close(fd);
        }
        if (got != 1) {
            return path + ": " + (error != 0 ? std::strerror(error) : "nothing in it");
        }
    }
    const std::string link = folder + "fd/0";
    std::array<char, 256> target{};
    if (::readlink(link.c_str(), target.data(), target.size()) < 0) {
        return link + ": " + std::strerror(errno);
    }
    return "";
}

long peak_memory_kib(pid_t pid)
{
    return proc_number(pid, "status", "VmHWM:");
}

bool can_refuse_tee()
{
#if defined(__x86_64__) || defined(__i386__)
    return true;
#else
    return false;
#endif
}

bool system::refuse_tee(int error)
{
#if defined(__x86_64__) || defined(__i386__)
#ifdef __x86_64__
    constexpr std::uint32_t architecture = AUDIT_ARCH_X86_64;
#else
    constexpr std::uint32_t architecture = AUDIT_ARCH_I386;
#endif
    const auto code = [](unsigned value) { return static_cast<std::uint16_t>(value); };
    std::array<sock_filter, 6> filter{{
        {code(BPF_LD | BPF_W | BPF_ABS), 0, 0, offsetof(seccomp_data, arch)},
        {code(BPF_JMP | BPF_JEQ | BPF_K), 0, 3, architecture},
        {code(BPF_LD | BPF_W | BPF_ABS), 0, 0, offsetof(seccomp_data, nr)},
        {code(BPF_JMP | BPF_JEQ | BPF_K), 0, 1, SYS_tee},
        {code(BPF_RET | BPF_K), 0, 0,
         SECCOMP_RET_ERRNO | (static_cast<std::uint32_t>(error) & SECCOMP_RET_DATA)},
        {code(BPF_RET | BPF_K), 0, 0, SECCOMP_RET_ALLOW},
    }};
    const sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
#else
    static_cast<void>(error);
    return false;
#endif
}

}  // namespace process
