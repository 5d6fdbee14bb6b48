// A stand-in for standard output in process: it takes so many bytes and
// refuses the rest, can fail its flush, and keeps a record of what it was
// handed, so that a test can see what a real file would hold and whether
// anything was written after a write had failed.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <streambuf>
#include <string>
#include <vector>

namespace sink {

struct plan {
    std::size_t room = SIZE_MAX;  // bytes written before every write is refused
    int error = 0;                // errno of a refusal; 0 leaves errno alone
    bool sync_fails = false;      // every flush fails, with `error`
};

// Has no put area, so every write of the stream reaches it as one call.
class recording final : public std::streambuf {
public:
    explicit recording(plan p = {}) : plan_{p} {}

    std::string written;               // every byte accepted, in order
    std::vector<std::size_t> writes;   // the size of each write it was handed
    std::vector<std::size_t> flushes;  // how much it had written at each flush
    bool failed = false;               // a write or a flush was refused
    int calls_after_failure = 0;       // writes and flushes since then

protected:
    std::streamsize xsputn(const char* data, std::streamsize size) override
    {
        note_call();
        const auto wanted = static_cast<std::size_t>(size);
        writes.push_back(wanted);
        const std::size_t wrote = wanted < plan_.room ? wanted : plan_.room;
        written.append(data, wrote);
        plan_.room -= wrote;
        if (wrote < wanted) {
            refuse();
        }
        return static_cast<std::streamsize>(wrote);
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
        flushes.push_back(written.size());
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

#ifdef TRIANGLES_TEST_FOPENCOOKIE
// A stand-in for stdout below the program's own buffer: an unbuffered C
// stream made with fopencookie (glibc's and musl's) that takes so many bytes
// and refuses the rest. A signal can interrupt its every write first, as one
// to a socket with a send timeout, before it takes anything or, cut short,
// after half.
class device {
public:
    device(plan p, int interruptions, bool cut_short = false)
        : plan_{p}, interruptions_{interruptions}, cut_short_{cut_short}
    {
        file_.reset(::fopencookie(
            this, "w", {.read = nullptr, .write = &write, .seek = nullptr, .close = nullptr}));
        if (file_ != nullptr) {
            std::setvbuf(file_.get(), nullptr, _IONBF, 0);
        }
    }
    // The stream's cookie is this object, which must stay where it is.
    device(const device&) = delete;
    device& operator=(const device&) = delete;

    [[nodiscard]] std::FILE* file() const { return file_.get(); }

    // Whether a write can be cut short by a signal: glibc takes a short
    // count for a failure, with its cause in errno, and so for an
    // interruption once errno is EINTR; musl takes a short count for a
    // write that wrote that much, and no more.
#ifdef __GLIBC__
    static constexpr bool cuts_short = true;
#else
    static constexpr bool cuts_short = false;
#endif

    std::string written;          // every byte accepted, in order
    bool failed = false;          // a write was refused
    int calls_after_failure = 0;  // writes since then
    int interrupted = 0;          // writes interrupted

private:
    // A write takes all it is handed, or fails having written what it
    // returns: glibc takes a short count for a failure, with the cause in
    // errno; musl takes -1 alone, and so is told that where nothing was
    // written.
    static ssize_t write(void* cookie, const char* data, std::size_t size)
    {
        auto& self = *static_cast<device*>(cookie);
        if (self.failed) {
            ++self.calls_after_failure;
        }
        if (self.pending_ > 0) {
            --self.pending_;
            ++self.interrupted;
            const std::size_t wrote = self.cut_short_ ? self.keep(data, size / 2) : 0;
            errno = EINTR;
            return told(wrote);
        }
        self.pending_ = self.interruptions_;
        const std::size_t wrote = self.keep(data, size);
        if (wrote < size) {
            self.failed = true;
            if (self.plan_.error != 0) {
                errno = self.plan_.error;
            }
        }
        return told(wrote);
    }

    static ssize_t told(std::size_t wrote)
    {
        return wrote == 0 && !cuts_short ? -1 : static_cast<ssize_t>(wrote);
    }

    // Takes what room there is of `size` bytes of `data`; returns how many.
    std::size_t keep(const char* data, std::size_t size)
    {
        const std::size_t wrote = size < plan_.room ? size : plan_.room;
        written.append(data, wrote);
        plan_.room -= wrote;
        return wrote;
    }

    plan plan_;
    int interruptions_;
    bool cut_short_;
    int pending_ = interruptions_;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_{nullptr, &std::fclose};
};
#endif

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
