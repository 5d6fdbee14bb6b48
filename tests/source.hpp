// Stand-ins for the system calls standard input is read with, in process.
//
// `failing` serves a text a byte a read, as a device does, and fails the
// read after so many bytes, as a terminal that hangs up or a file that cannot
// be read does; every read can be interrupted by a signal first, as a
// socket's with a receive timeout can. It is of no kind that can be peeked
// at, or a pipe that cannot be, so the program reads it a byte at a time;
// or a file that cannot be seeked back.
//
// `interrupting` makes the real calls on a real descriptor, each interrupted
// so many times first, and can refuse tee as a sandbox does.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "standard_input.hpp"

namespace source {

struct plan {
    // Bytes given before a read fails; a text shorter than that gives all
    // of itself and fails where its end would have been. SIZE_MAX: no read
    // fails, and the text ends as a file does.
    std::size_t bytes = SIZE_MAX;
    int error = 0;          // errno of the failure; 0 leaves errno alone
    int interruptions = 0;  // reads that fail with EINTR before each one that gives a byte
};

class failing final : public standard_input::calls {
public:
    static constexpr int descriptor = -1;  // stands for the one it reads

    // Of the kind `as`: a pipe whose every peek is refused with EPERM, as a
    // sandbox refuses tee, or a file that cannot be seeked back (ESPIPE),
    // each leaving its errno; or of no kind that can be peeked at.
    failing(std::string_view text, plan p, standard_input::kind as = standard_input::kind::other)
        : text_{text}, plan_{p}, kind_{as}
    {
    }

    standard_input::kind kind_of(int /*fd*/) override { return kind_; }
    long peek_pipe(int /*fd*/, char* /*into*/, std::size_t /*size*/) override
    {
        errno = EPERM;
        return -1;
    }
    int seek_back(int /*fd*/, long long /*bytes*/) override
    {
        errno = ESPIPE;
        return -1;
    }

    [[nodiscard]] int interrupted() const { return interrupted_; }  // reads interrupted
    // What no read has read.
    [[nodiscard]] std::string_view rest() const { return std::string_view{text_}.substr(at_); }

    long read(int /*fd*/, char* into, std::size_t /*size*/, std::size_t /*room*/) override
    {
        if (pending_ > 0) {
            --pending_;
            ++interrupted_;
            errno = EINTR;
            return -1;
        }
        const std::size_t end = text_.size() < plan_.bytes ? text_.size() : plan_.bytes;
        if (at_ == end && plan_.bytes != SIZE_MAX) {
            if (plan_.error != 0) {
                errno = plan_.error;
            }
            return -1;
        }
        if (at_ == end) {
            return 0;
        }
        *into = text_[at_++];
        pending_ = plan_.interruptions;
        return 1;
    }

private:
    std::string text_;
    plan plan_;
    standard_input::kind kind_;
    std::size_t at_ = 0;
    int pending_ = plan_.interruptions;  // interruptions before the next read
    int interrupted_ = 0;
};

class interrupting final : public standard_input::calls {
public:
    // Each read and peek fails with EINTR `interruptions` times before it is
    // made; with `tee_error`, every peek of a pipe fails with it instead, as
    // where tee is refused, up to the 1000th, which is made: a reader that
    // would try for ever then fails its test instead of hanging it.
    explicit interrupting(int interruptions, int tee_error = 0)
        : interruptions_{interruptions}, tee_error_{tee_error}
    {
    }

    [[nodiscard]] int interrupted() const { return interrupted_; }
    [[nodiscard]] int tees() const { return tees_; }  // peeks of a pipe, refused ones included

    long read(int fd, char* into, std::size_t size, std::size_t room) override
    {
        return interrupt() ? -1 : standard_input::calls::read(fd, into, size, room);
    }
    long peek_pipe(int fd, char* into, std::size_t size) override
    {
        if (interrupt()) {
            return -1;
        }
        ++tees_;
        if (tee_error_ != 0 && tees_ < 1000) {
            errno = tee_error_;
            return -1;
        }
        return standard_input::calls::peek_pipe(fd, into, size);
    }
    long peek_socket(int fd, char* into, std::size_t size) override
    {
        return interrupt() ? -1 : standard_input::calls::peek_socket(fd, into, size);
    }

private:
    // Whether this call fails with EINTR; after so many that do, the next
    // is made.
    bool interrupt()
    {
        if (pending_ > 0) {
            --pending_;
            ++interrupted_;
            errno = EINTR;
            return true;
        }
        pending_ = interruptions_;
        return false;
    }

    int interruptions_;
    int tee_error_;
    int pending_ = interruptions_;
    int interrupted_ = 0;
    int tees_ = 0;
};

}  // namespace source
