// Standard input, read straight from its file descriptor so that the next
// reader is left exactly what followed the number wherever the kind of
// input allows it.
#pragma once

#include <array>
#include <cstddef>
#include <iosfwd>
#include <optional>
#include <streambuf>

namespace standard_input {

// What standard input is, as far as reading it goes: a regular file (or
// another that can seek), a pipe or a FIFO, a stream socket, an input that
// comes in packets (a datagram or sequenced-packet socket), a terminal, or
// anything else. A pipe in packet mode is a pipe: the mode is its writer's,
// and nothing at the reading end shows it.
enum class kind { file, pipe, socket, packets, terminal, other };

// The system calls standard input is read with, each made once: the program
// makes the real ones, those of its system, and the tests put stand-ins in
// their place that interrupt or fail a call. Each returns what the call
// returns, -1 with errno set on a failure.
class calls {
public:
    calls() = default;
    calls(const calls&) = delete;
    calls& operator=(const calls&) = delete;
    virtual ~calls();

    // What `fd` is; `other` where that cannot be told.
    virtual kind kind_of(int fd);
    // Takes up to `size` bytes from `fd` into `into`, which has room for
    // `room`.
    virtual long read(int fd, char* into, std::size_t size, std::size_t room);
    // Copies up to `size` bytes waiting in the pipe `fd` into `into`, which
    // has room for as many, taking none of them; waits for some, unless
    // `fd` is non-blocking. Fails with ENOSYS where the system cannot look
    // at a pipe so, and where it can, as any other call may (tee refused by
    // a sandbox, no pipe to copy through: EMFILE, ENFILE).
    virtual long peek_pipe(int fd, char* into, std::size_t size);
    // Copies up to `size` bytes waiting in the stream socket `fd` into
    // `into`, which has room for as many, taking none of them; waits for
    // some, as a read does.
    virtual long peek_socket(int fd, char* into, std::size_t size);
    // Moves the offset of `fd` `bytes` bytes back; 0, or -1.
    virtual int seek_back(int fd, long long bytes);
    // Whether `fd` is non-blocking, so that a call that would wait on it
    // fails with EAGAIN instead; false where that cannot be told.
    virtual bool non_blocking(int fd);

private:
    // Where a pipe is looked at by copying it into another: that pipe, made
    // at the first look, its reading and writing end, or -1.
    std::array<int, 2> copy_ = {-1, -1};
};

// Where the bytes of standard input are looked at: a fixed area, lent to
// the buffer as standard output's area is to the token buffer.
using area = std::array<char, std::size_t{1} << 16>;

// The stream buffer standard input is read through. Each kind of input is
// read so as to leave the next reader what followed the number, as far as
// it can: a file is given back with a seek, a pipe or a stream socket is
// looked at before the number's bytes are taken, a packet goes whole, a
// terminal's number line goes whole, and anything else is read a byte at a
// time. The man page says what each leaves. An interrupted call is made
// again. A failed read is recorded with its errno and then reads as the
// end of the input, so that the run can tell the two apart.
class buffer final : public std::streambuf {
public:
    // Reads `fd` through `lent` with `system_calls`, which must outlive
    // the buffer.
    buffer(int fd, area& lent, calls& system_calls);
    buffer(const buffer&) = delete;
    buffer& operator=(const buffer&) = delete;

    // The errno of the read that failed (0 when it set none), if one did.
    [[nodiscard]] std::optional<int> failure() const { return failure_; }

protected:
    int_type underflow() override;
    // Leaves the input just after the last character taken, as far as its
    // kind allows (see above); a later read goes on from there. A failure
    // to take what was looked at is a failed read.
    int sync() override;

private:
    // Looks at the next bytes of the input: as many as the area holds
    // from a file, a pipe or a socket, else one. Returns the count, 0 at the
    // end of the input, or -1 with errno set.
    long look();
    // Takes from a pipe or a socket the bytes looked at before the get
    // position, which then begins the area; false after a failed read.
    bool take_looked_at();
    // Reads the rest of a terminal's line, up to its line end.
    void take_rest_of_line();
    // Whether a look at a pipe that failed with `error` says something of
    // the pipe itself, which a read of it would meet too. Any other failure
    // only keeps the pipe from being looked at.
    bool says_of_the_pipe(int error);

    int fd_;
    area& area_;
    calls& calls_;
    kind kind_;
    std::optional<int> failure_;
};

// Makes `fd` give its bytes as they are, where the system has a text mode
// that would not: there, the C runtime works out where a file's reader
// stands as if every line end had been CR LF, and so a file would be given
// back to the wrong byte. A CR before the line end ends the number all the
// same.
void read_as_bytes(int fd);

// The errno of the read of `in` that failed, if one did. Only the program's
// own buffer reads anything that can fail; any other, a string's, cannot.
std::optional<int> failed_read(const std::istream& in);

}  // namespace standard_input
