// Linux: tee refused by a seccomp filter, on x86, whose system call numbers
// the filter names.
#include "process.hpp"
#include "process_system.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif

namespace process {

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
