// A stand-in for standard input in process: a C stream on a text that gives
// so many bytes and then fails the next read, as a terminal that hangs up or
// a file that cannot be read does, and whose every read can be interrupted
// by a signal first, as a socket's with a receive timeout can. It is read
// through the program's own buffer for standard input, as stdin is.
//
// It is made with glibc's fopencookie, so it is there with glibc alone.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#ifdef __GLIBC__
namespace source {

struct plan {
    // Bytes given before a read fails; a text shorter than that gives all
    // of itself and fails where its end would have been. SIZE_MAX: no read
    // fails, and the text ends as a file does.
    std::size_t bytes = SIZE_MAX;
    int error = 0;          // errno of the failure; 0 leaves errno alone
    int interruptions = 0;  // reads that fail with EINTR before each one that gives a byte
};

class failing {
public:
    failing(std::string_view text, plan p) : text_{text}, plan_{p}
    {
        file_.reset(::fopencookie(
            this, "r", {.read = &read, .write = nullptr, .seek = nullptr, .close = nullptr}));
    }
    // The stream's cookie is this object, which must stay where it is.
    failing(const failing&) = delete;
    failing& operator=(const failing&) = delete;

    [[nodiscard]] std::FILE* file() const { return file_.get(); }
    [[nodiscard]] int interrupted() const { return interrupted_; }  // reads interrupted

private:
    // One byte a read, so that every byte the program takes comes through a
    // read of its own that can be interrupted or fail.
    static ssize_t read(void* cookie, char* into, std::size_t /*size*/)
    {
        auto& self = *static_cast<failing*>(cookie);
        if (self.pending_ > 0) {
            --self.pending_;
            ++self.interrupted_;
            errno = EINTR;
            return -1;
        }
        const std::size_t end =
            self.text_.size() < self.plan_.bytes ? self.text_.size() : self.plan_.bytes;
        if (self.at_ == end && self.plan_.bytes != SIZE_MAX) {
            if (self.plan_.error != 0) {
                errno = self.plan_.error;
            }
            return -1;
        }
        if (self.at_ == end) {
            return 0;
        }
        *into = self.text_[self.at_++];
        self.pending_ = self.plan_.interruptions;
        return 1;
    }

    std::string text_;
    plan plan_;
    std::size_t at_ = 0;
    int pending_ = plan_.interruptions;  // interruptions before the next read
    int interrupted_ = 0;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_{nullptr, &std::fclose};
};

}  // namespace source
#endif
