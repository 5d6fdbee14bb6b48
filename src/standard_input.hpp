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
    // Takes up to `size` bytes into `into`, which has room for `room`.
    virtual long read(int fd, char* into, std::size_t size, std::size_t room);
    // Copies up to `size` bytes waiting in the pipe into `into` and takes
    // none, waiting for some unless `fd` is non-blocking. Fails with ENOSYS
    // where the system cannot, and as any call may where it can (a sandbox
    // refusing tee, EMFILE).
    virtual long peek_pipe(int fd, char* into, std::size_t size);
    // As peek_pipe, for a stream socket.
    virtual long peek_socket(int fd, char* into, std::size_t size);
    // Moves the offset of `fd` back `bytes` bytes; 0, or -1.
    virtual int seek_back(int fd, long long bytes);
    // Whether a call that would wait on `fd` fails with EAGAIN instead;
    // false where that cannot be told.
    virtual bool non_blocking(int fd);

private:
    // Where a look copies the pipe (tee), the pipe it copies into, made at
    // the first look; -1 until then.
    std::array<int, 2> copy_ = {-1, -1};
};

// The fixed area the input is looked at through, lent as standard output's is.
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
    // Leaves the input just after the last character taken, as far as its
    // kind allows; failing to take what was looked at is a failed read.
    int sync() override;

private:
    // Looks at the next bytes: as many as the area holds from a file, a
    // pipe or a socket, else one. Returns the count, 0 at the end, or -1.
    long look();
    // Takes from a pipe or a socket the bytes looked at before the get
    // position, which then begins the area; false after a failed read.
    bool take_looked_at();
    // Reads the rest of a terminal's line, up to its line end.
    void take_rest_of_line();
    // Whether a look's `error` is the pipe's own, which a read would meet
    // too, rather than a refusal of the look.
    bool says_of_the_pipe(int error);

    int fd_;
    area& area_;
    calls& calls_;
    kind kind_;
    std::optional<int> failure_;
};

// Makes `fd` give its bytes as they are where the system has a text mode,
// whose offsets count every line end as CR LF and so would give a file back
// to the wrong byte.
void read_as_bytes(int fd);

// The errno of the read of `in` that failed, if one did; only the program's
// own buffer can fail a read.
std::optional<int> failed_read(const std::istream& in);

}  // namespace standard_input
