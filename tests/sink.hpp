// A stand-in for standard output in process: it takes so many bytes and
// refuses the rest, can fail its flush, and keeps a record of what it was
// handed, so that a test can see what a real file would hold and whether
// anything was written after a write had failed.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <streambuf>
#include <string>
#include <vector>

namespace sink {

struct plan {
    std::size_t room = SIZE_MAX;  // bytes taken before every write is refused
    int error = 0;                // errno of a refusal; 0 leaves errno alone
    bool sync_fails = false;      // every flush fails, with `error`
};

// Has no put area, so every write of the stream reaches it as one call.
class recording final : public std::streambuf {
public:
    explicit recording(plan p = {}) : plan_{p} {}

    std::string taken;                 // every byte accepted, in order
    std::vector<std::size_t> writes;   // the size of each write it was handed
    std::vector<std::size_t> flushes;  // how much it had taken at each flush
    bool failed = false;               // a write or a flush was refused
    int calls_after_failure = 0;       // writes and flushes since then

protected:
    std::streamsize xsputn(const char* data, std::streamsize size) override
    {
        note_call();
        const auto wanted = static_cast<std::size_t>(size);
        writes.push_back(wanted);
        const std::size_t took = wanted < plan_.room ? wanted : plan_.room;
        taken.append(data, took);
        plan_.room -= took;
        if (took < wanted) {
            refuse();
        }
        return static_cast<std::streamsize>(took);
    }

    int_type overflow(int_type ch) override
    {
        if (traits_type::eq_int_type(ch, traits_type::eof())) {
            return traits_type::not_eof(ch);
        }
        const char c = traits_type::to_char_type(ch);
        return xsputn(&c, 1) == 1 ? ch : traits_type::eof();
    }

    int sync() override
    {
        note_call();
        flushes.push_back(taken.size());
        if (plan_.sync_fails) {
            refuse();
            return -1;
        }
        return 0;
    }

private:
    void note_call()
    {
        if (failed) {
            ++calls_after_failure;
        }
    }

    void refuse()
    {
        failed = true;
        if (plan_.error != 0) {
            errno = plan_.error;
        }
    }

    plan plan_;
};

// A stream on the full device holding one byte, which only its close can
// refuse; null where there is no such device.
inline std::FILE* full_device_with_a_byte()
{
    std::FILE* full = std::fopen("/dev/full", "w");
    if (full != nullptr) {
        std::fputc('x', full);
    }
    return full;
}

}  // namespace sink
