#include "standard_input.hpp"

#include <cerrno>
#include <istream>
#include <string_view>

namespace standard_input {

namespace {

// After 4 EINTRs in a row from tee, tee counts as refused, as where a sandbox
// answers every tee with EINTR, and the pipe is read a byte at a time.
constexpr int interrupted_peeks_at_most = 4;

// Whether `text` holds more than the white space the extraction skips.
bool holds_more_than_blanks(std::string_view text)
{
    return text.find_first_not_of(" \t\n\v\f\r") != std::string_view::npos;
}

}  // namespace

buffer::buffer(int fd, area& lent, calls& system_calls)
    : fd_{fd}, area_{lent}, calls_{system_calls}, kind_{system_calls.kind_of(fd)}
{
    setg(area_.data(), area_.data(), area_.data());
}

long buffer::fill()
{
    char* const into = area_.data();
    switch (kind_) {
    case kind::file:
    case kind::packets:
        return calls_.read(fd_, into, area_.size(), area_.size());
    case kind::pipe:
        return calls_.peek_pipe(fd_, into, area_.size());
    case kind::socket:
        return calls_.peek_socket(fd_, into, area_.size());
    case kind::terminal:
    case kind::other:
        break;
    }
    return calls_.read(fd_, into, 1, area_.size());
}

bool buffer::read_peeked()
{
    if (kind_ == kind::pipe || kind_ == kind::socket) {
        // What was peeked at still waits in the input; reading it over the
        // area's own copy removes it from there.
        auto left = static_cast<std::size_t>(gptr() - eback());
        while (left > 0) {
            const auto room = static_cast<std::size_t>(area_.data() + area_.size() - eback());
            const long part = calls_.read(fd_, eback(), left, room);
            if (part > 0) {
                left -= static_cast<std::size_t>(part);
            } else if (part == 0) {
                break;  // another reader read it
            } else if (errno != EINTR) {
                failure_ = errno;
                return false;
            }
        }
    }
    setg(gptr(), gptr(), egptr());
    return true;
}

bool buffer::says_of_the_pipe(int error)
{
    // EAGAIN from tee on a pipe that blocks can only be tee's refusal.
    return (error == EAGAIN || error == EWOULDBLOCK) && calls_.non_blocking(fd_);
}

buffer::int_type buffer::underflow()
{
    // A number ends with its packet; the packets after it are the next
    // reader's.
    if (kind_ == kind::packets &&
        holds_more_than_blanks({eback(), static_cast<std::size_t>(egptr() - eback())})) {
        return traits_type::eof();
    }
    int interrupted_peeks = 0;
    while (!failure_ && read_peeked()) {
        const long got = fill();
        if (got > 0) {
            setg(area_.data(), area_.data(), area_.data() + got);
            return traits_type::to_int_type(area_[0]);
        }
        setg(area_.data(), area_.data(), area_.data());
        if (got == 0) {
            break;
        }
        const int error = errno;
        if (error == EINTR &&
            (kind_ != kind::pipe || ++interrupted_peeks < interrupted_peeks_at_most)) {
            errno = 0;
        } else if (kind_ == kind::pipe && !says_of_the_pipe(error)) {
            // Reads a byte at a time instead, and reports a read's failure.
            errno = 0;
            kind_ = kind::other;
        } else {
            failure_ = error;
        }
    }
    return traits_type::eof();
}

void buffer::read_rest_of_line()
{
    // The character at the get position was read already; reads the rest of
    // its line.
    char ch = *gptr();
    setg(area_.data(), area_.data(), area_.data());
    while (ch != '\n') {
        const long got = calls_.read(fd_, &ch, 1, 1);
        if (got == 0 || (got < 0 && errno != EINTR)) {
            break;
        }
    }
}

int buffer::sync()
{
    // Restores errno, which a failed lseek sets, lest a later failure be
    // blamed on it.
    const int error = errno;
    const auto unread = egptr() - gptr();
    switch (kind_) {
    case kind::file:
        if (unread > 0 && calls_.seek_back(fd_, unread) == 0) {
            setg(area_.data(), area_.data(), area_.data());
        }
        break;
    case kind::pipe:
    case kind::socket:
        if (!failure_) {
            read_peeked();
        }
        break;
    case kind::terminal:
        if (unread > 0) {
            read_rest_of_line();
        }
        break;
    case kind::packets:
    case kind::other:
        break;
    }
    if (!failure_) {
        errno = error;
    }
    return 0;
}

std::optional<int> failed_read(const std::istream& in)
{
    const auto* const own = dynamic_cast<const buffer*>(in.rdbuf());
    return own != nullptr ? own->failure() : std::nullopt;
}

}  // namespace standard_input
