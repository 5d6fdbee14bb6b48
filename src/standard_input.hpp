// Standard input, read from its descriptor so as to leave the next reader
// what followed the number; the man page says what each kind of input leaves.
#pragma once

#include <array>
#include <cstddef>
#include <iosfwd>
#include <optional>
#include <streambuf>

namespace standard_input {

// What standard input is, as reading it goes: `file` seeks, `packets` is a
// socket that keeps its messages apart. A pipe in packet mode is a pipe: the
// mode is its writer's, and the reading end cannot see it.
enum class kind { file, pipe, socket, packets, terminal, other };

// The system calls that read standard input, each made once; the tests put
// stand-ins in their place. Each returns what its call does, -1 with errno.
class calls {
public:
    calls() = default;
    calls(const calls&) = delete;
    calls& operator=(const calls&) = delete;
    virtual ~calls();

    // What `fd` is; `other` where that cannot be told.
    virtual kind kind_of(int fd);
    // Reads up to `size` bytes into `into`, which has room for `room`.
    virtual long read(int fd, char* into, std::size_t size, std::size_t room);
    // Peeks at the pipe: copies up to `size` bytes waiting in it into `into`
    // and reads none, waiting for some unless `fd` is non-blocking. Fails
    // with ENOSYS where the system has no such call, and as any call may
    // where it has (EPERM from a sandbox that refuses tee, EMFILE).
    virtual long peek_pipe(int fd, char* into, std::size_t size);
    // As peek_pipe, for a stream socket: recv with MSG_PEEK.
    virtual long peek_socket(int fd, char* into, std::size_t size);
    // Seeks `fd` back `bytes` bytes from its offset (lseek); 0, or -1.
    virtual int seek_back(int fd, long long bytes);
    // Whether a call that would wait on `fd` fails with EAGAIN instead;
    // false where that cannot be told.
    virtual bool non_blocking(int fd);

private:
    // The pipe that tee copies into, made at the first peek; -1 until then.
    std::array<int, 2> copy_ = {-1, -1};
};

// The fixed area the input is read and peeked into, lent as standard output's is.
using area = std::array<char, std::size_t{1} << 16>;

// The stream buffer standard input is read through. It makes an interrupted
// call again. After a failed read it keeps the errno and reads as the end of
// the input, so that the run tells the two apart.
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
    // Leaves the input just after the last character extracted, as far as
    // its kind allows; a failed read of what was peeked at is a failed read.
    int sync() override;

private:
    // Fills the area with the next bytes: as many as it holds, read from a
    // file or packets, or peeked at in a pipe or a stream socket; else one,
    // read. Returns the count, 0 at the end, or -1.
    long fill();
    // Reads from a pipe or a stream socket the bytes peeked at before the
    // get position, which then begins the area; false after a failed read.
    bool read_peeked();
    // Reads the rest of a terminal's line, up to its line end.
    void read_rest_of_line();
    // Whether `error`, of a failed peek at the pipe, is the pipe's own, which
    // a read would meet too, rather than a refusal of tee.
    bool says_of_the_pipe(int error);

    int fd_;
    area& area_;
    calls& calls_;
    kind kind_;
    std::optional<int> failure_;
};

// Makes `fd` give its bytes as they are where the system has a text mode,
// whose offsets count every line end as CR LF and so would seek a file back
// to the wrong byte.
void read_as_bytes(int fd);

// The errno of the read of `in` that failed, if one did; only the program's
// own buffer can fail a read.
std::optional<int> failed_read(const std::istream& in);

}  // namespace standard_input
