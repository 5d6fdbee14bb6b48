// Standard output, and the buffer the rows are drawn through in front of it.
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

// The stream buffer standard output is written through, which hands every
// write at once to a C stream that keeps no buffer. It makes an interrupted
// write again from where it stopped, never a failed one.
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

// The fixed area a token buffer puts its bytes in, lent to it as setvbuf lends
// a stdio buffer, so that a program keeps it in static storage: there it costs
// nothing until written, where the stack would probe each of its pages.
using area = std::array<char, std::size_t{1} << 16>;

// The stream buffer the rows are drawn through: a fixed put area, written to
// the output buffer behind it when it is full and at every flush.
class token_buffer final : public std::streambuf {
public:
    // A row up to this long, line end included, reaches the output in one write.
    static constexpr std::size_t capacity = std::tuple_size_v<area>;

    // Draws through `lent`, which must outlive the buffer and be lent to no
    // other buffer while this one lives.
    token_buffer(std::streambuf& output, area& lent);

    // Puts `token`, not empty, `times` times; false as soon as a write to
    // the output falls short. Storing a whole run at once keeps the drawing at the speed of
    // the pipe, where a sputc a character costs several times the write.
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
    // Stores `run` copies of `token` at the put position, doubling what is
    // there each time.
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

    // Copies `size` bytes into `into`, which has `room` left; a fortified
    // copy ends the program on a copy past it.
    static void copy(char* into, std::size_t room, const char* from, std::size_t size)
    {
#if defined(__USE_FORTIFY_LEVEL) && __USE_FORTIFY_LEVEL > 0
        __builtin___memcpy_chk(into, from, size, room);
#else
        static_cast<void>(room);
        std::memcpy(into, from, size);
#endif
    }

    // Writes the put area to the output and empties it; false when the write
    // fell short.
    bool drain();

    std::streambuf& output_;
    area& area_;
};

}  // namespace standard_output
