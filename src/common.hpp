// The dialogue both programs share: the prompt, reading the size, the two
// tokens every row is built from, the row loop and the end of a run.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iosfwd>
#include <limits>
#include <optional>
#include <streambuf>
#include <string_view>

namespace common {

inline constexpr std::string_view prompt = "Enter the size: ";
inline constexpr std::string_view cell = "* ";
inline constexpr std::string_view indent = "  ";

// Row and column counts are 64-bit so that counting past the largest
// 32-bit size cannot overflow.
using count = std::int64_t;
static_assert(std::numeric_limits<count>::max() > std::numeric_limits<std::int32_t>::max(),
              "a count must go one past the largest size");

// Writes the prompt and reads the size once. Input that is not a whole number
// in the 32-bit range gives 0, which draws nothing. A prompt that cannot be
// written leaves `out` failed and nothing read. Right after the extraction
// the buffer of `in` is synced, which leaves its source just after the
// number, so that the next reader starts there however the run ends from
// then on.
std::int32_t read_size(std::istream& in, std::ostream& out);

// What standard input is, as far as reading it goes: a regular file (or
// another that can seek), a pipe or a FIFO, a stream socket, a terminal, or
// anything else.
enum class input_kind { file, pipe, socket, terminal, other };

// The system calls standard input is read with, each made once: the program
// makes the real ones, and the tests put stand-ins in their place that
// interrupt or fail a call. Each returns what the call returns, -1 with
// errno set on a failure.
class input_calls {
public:
    input_calls() = default;
    input_calls(const input_calls&) = delete;
    input_calls& operator=(const input_calls&) = delete;
    virtual ~input_calls();

    // What `fd` is; `other` where that cannot be told.
    virtual input_kind kind_of(int fd);
    // Takes up to `size` bytes from `fd` into `into`, which has room for
    // `room`.
    virtual long read(int fd, char* into, std::size_t size, std::size_t room);
    // Copies up to `size` bytes waiting in the pipe `fd` into `into`, which
    // has room for as many, taking none of them; waits for some, unless
    // `fd` is non-blocking. Where a pipe cannot be looked at so at all (tee
    // refused, as a sandbox may, or no pipe to copy through), fails with
    // EINVAL, EPERM, ENOSYS, EMFILE or ENFILE.
    virtual long peek_pipe(int fd, char* into, std::size_t size);
    // Copies up to `size` bytes waiting in the stream socket `fd` into
    // `into`, which has room for as many, taking none of them; waits for
    // some, as a read does.
    virtual long peek_socket(int fd, char* into, std::size_t size);
    // Moves the offset of `fd` `bytes` bytes back; 0, or -1.
    virtual int seek_back(int fd, long long bytes);

private:
    // The pipe that peek_pipe copies through, made at its first call: its
    // reading and writing end, or -1.
    std::array<int, 2> copy_ = {-1, -1};
};

// Where the bytes of standard input are looked at: a fixed window, lent to
// the input buffer as the put area is to the token buffer.
using input_area = std::array<char, std::size_t{1} << 16>;

// The stream buffer standard input is read through, straight from its file
// descriptor, in the way that leaves the next reader exactly what followed
// the number wherever the kind of input allows it:
// - a regular file is read a window at a time, and what was read past the
//   number is given back with a seek;
// - a pipe or a FIFO is looked at with tee, and a stream socket with a
//   peek, and only the bytes the number took are then read;
// - a terminal is read a byte at a time, and the rest of the number's line
//   is then taken with it, so that nothing typed on that line is left for
//   the shell to run; the lines after it are left;
// - anything else, or a pipe where tee is refused or no pipe can be made
//   to copy it into, is read a byte at a time, and the one character that
//   ends the number goes with it.
// Two readers of one pipe at the same time cannot be kept apart by any of
// these. A call interrupted by a signal is made again. A read that fails
// is recorded, with its errno, and then reads as the end of the input, so
// that the extraction stops there and the run can tell the failure from
// the end of the input.
class input_buffer final : public std::streambuf {
public:
    // Reads `fd` through `area` and `calls`, which must outlive the buffer.
    input_buffer(int fd, input_area& area, input_calls& calls);
    input_buffer(const input_buffer&) = delete;
    input_buffer& operator=(const input_buffer&) = delete;

    // The errno of the read that failed (0 when it set none), if one did.
    [[nodiscard]] std::optional<int> failure() const { return failure_; }

protected:
    int_type underflow() override;
    // Leaves the input just after the last character taken, as far as its
    // kind allows (see above); a later read goes on from there. A failure
    // to take what was looked at is a failed read.
    int sync() override;

private:
    // Looks at the next bytes of the input: as many as the window holds
    // from a file, a pipe or a socket, else one. Returns the count, 0 at the
    // end of the input, or -1 with errno set.
    long look();
    // Takes from a pipe or a socket the bytes looked at before the get
    // position, which then begins the window; false after a failed read.
    bool take_looked_at();
    // Reads the rest of a terminal's line, up to its line end.
    void take_rest_of_line();

    int fd_;
    input_area& area_;
    input_calls& calls_;
    input_kind kind_;
    std::optional<int> failure_;
};

// The errno of the read of `in` that failed, if one did. Only the program's
// own buffer reads anything that can fail; any other, a string's, cannot.
std::optional<int> failed_read(const std::istream& in);

// The stream buffer standard output is written through: a C stream, which
// must keep no buffer, and every write is handed to it at once. A write that
// a signal interrupts is made again from where it stopped; one that fails is
// not.
class output_buffer final : public std::streambuf {
public:
    explicit output_buffer(std::FILE* file) : file_{file} {}

protected:
    std::streamsize xsputn(const char* data, std::streamsize size) override;
    int_type overflow(int_type ch) override;
    int sync() override;

private:
    std::FILE* file_;
};

// The storage of a token buffer's put area. The buffer is lent it, as a stdio
// stream is lent its buffer by setvbuf, so that a program can keep it in
// static storage, where it costs nothing until written: on the stack each of
// its pages would be probed at every run, and on the heap it would grow the
// heap. Nothing reads a byte of it before it is written.
using put_area = std::array<char, std::size_t{1} << 16>;

// The stream buffer the rows are drawn through: a fixed put area in front of
// the output stream's own buffer, which it hands its bytes to when it is full
// and at every flush.
class token_buffer final : public std::streambuf {
public:
    // The size of the put area: a row up to this long, line end included,
    // reaches the sink in one piece.
    static constexpr std::size_t capacity = std::tuple_size_v<put_area>;

    // Draws through `area`, which must outlive the buffer and be lent to no
    // other buffer while this one lives.
    token_buffer(std::streambuf& sink, put_area& area);

    // Hands `token`, which is not empty, to the stream `times` times, one
    // after another; false as soon as the output takes no more. A row's
    // tokens come in a few long runs, and storing a run at once is what keeps
    // the drawing at the speed of the pipe: a call to sputc for every
    // character costs several times the write itself.
    bool put(std::string_view token, count times)
    {
        const auto width = static_cast<count>(token.size());
        while (times > 0) {
            const count room = (epptr() - pptr()) / width;
            if (room == 0) {
                if (!drain()) {
                    return false;
                }
                continue;
            }
            const count batch = std::min(times, room);
            repeat(token, static_cast<std::size_t>(batch));
            pbump(static_cast<int>(batch * width));
            times -= batch;
        }
        return true;
    }

protected:
    int_type overflow(int_type ch) override;
    int sync() override;

private:
    // Stores `run` copies of `token` at the put position: the first one,
    // then copies of what is already there, doubling each time.
    void repeat(std::string_view token, std::size_t run)
    {
        char* const into = pptr();
        const auto room = static_cast<std::size_t>(epptr() - into);
        const std::size_t size = run * token.size();
        copy(into, room, token.data(), token.size());
        for (std::size_t done = token.size(); done < size;) {
            const std::size_t step = std::min(done, size - done);
            copy(into + done, room - done, into, step);
            done += step;
        }
    }

    // Copies `size` bytes from `from` to `into`, which has `room` bytes
    // left. Where the C library fortifies its copies, one that would run
    // past the room ends the program, as a copy into an object of a size
    // the compiler knows would.
    static void copy(char* into, std::size_t room, const char* from, std::size_t size)
    {
#if defined(_FORTIFY_SOURCE) && defined(__GNUC__)
        __builtin___memcpy_chk(into, from, size, room);
#else
        static_cast<void>(room);
        std::memcpy(into, from, size);
#endif
    }

    // Hands the put area to the sink and empties it; false when the sink
    // took less than all of it.
    bool drain();

    std::streambuf& sink_;
    put_area& area_;
};

// Writes the tokens of row `row` of a drawing of `size` rows; false when a
// write failed.
using row_rule = bool(token_buffer& out, count row, count size);

// Draws rows 1 to `size` through a token buffer in `area`, each closed with a
// line end and a flush; false when a write failed.
bool draw(std::ostream& out, std::int32_t size, row_rule& rule, put_area& area);

// A whole run on the given streams, drawing through `area`: prompt, read,
// rows, end. Returns the exit status: 0, or 1 after a write to `out` failed,
// which is reported on `err` as "PROGRAM: write error: CAUSE", or after a
// read of `in` failed, reported as "PROGRAM: read error: CAUSE" with nothing
// drawn; a stream left bad by anything else, as a parser out of memory,
// draws nothing either and is reported as "PROGRAM: CAUSE".
int run(std::string_view program, std::istream& in, std::ostream& out, std::ostream& err,
        row_rule& rule, put_area& area);

// Closes `output` at the end of a run whose exit status so far is `status`,
// and returns the final status: a failed close is a failed write, since some
// file systems report a lost write only then.
int close_output(std::string_view program, int status, std::FILE* output, std::ostream& err);

// A run on standard input and output, which then closes standard output.
int run_console(std::string_view program, row_rule& rule);

}  // namespace common
