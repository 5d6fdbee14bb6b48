// Standard output, and the buffer the rows are drawn through in front of
// it.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <streambuf>
#include <string_view>
#include <tuple>

namespace standard_output {

// The stream buffer standard output is written through: a C stream, which
// must keep no buffer, and every write is handed to it at once. A write that
// a signal interrupts is made again from where it stopped, and so, on WASI,
// is one that a descriptor made non-blocking by the runtime refuses, once
// there is room; one that fails is not.
class buffer final : public std::streambuf {
public:
    explicit buffer(std::FILE* file) : file_{file} {}

protected:
    std::streamsize xsputn(const char* data, std::streamsize size) override;
    int_type overflow(int_type ch) override;
    int sync() override;

private:
    std::FILE* file_;
};

// The fixed area a token buffer puts its bytes in. The buffer is lent it, as
// a stdio stream is lent its buffer by setvbuf, so that a program can keep it in
// static storage, where it costs nothing until written: on the stack each of
// its pages would be probed at every run, and on the heap it would grow the
// heap. Nothing reads a byte of it before it is written.
using area = std::array<char, std::size_t{1} << 16>;

// The stream buffer the rows are drawn through: a fixed put area in front of
// the output stream's own buffer, which it hands its bytes to when it is full
// and at every flush.
class token_buffer final : public std::streambuf {
public:
    // The size of the put area: a row up to this long, line end included,
    // reaches the sink in one piece.
    static constexpr std::size_t capacity = std::tuple_size_v<area>;

    // Draws through `lent`, which must outlive the buffer and be lent to no
    // other buffer while this one lives.
    token_buffer(std::streambuf& sink, area& lent);

    // Hands `token`, which is not empty, to the stream `times` times, one
    // after another; false as soon as the output takes no more. A row's
    // tokens come in a few long runs, and storing a run at once is what keeps
    // the drawing at the speed of the pipe: a call to sputc for every
    // character costs several times the write itself.
    bool put(std::string_view token, std::int64_t times)
    {
        const auto width = static_cast<std::int64_t>(token.size());
        while (times > 0) {
            const std::int64_t room = (epptr() - pptr()) / width;
            if (room == 0) {
                if (!drain()) {
                    return false;
                }
                continue;
            }
            const std::int64_t batch = std::min(times, room);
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
#if defined(__USE_FORTIFY_LEVEL) && __USE_FORTIFY_LEVEL > 0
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
    area& area_;
};

}  // namespace standard_output
