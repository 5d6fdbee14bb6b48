// Standard input's buffer, in process: what each kind of input leaves the
// next reader, on real files, pipes, sockets and terminals and on stand-ins
// for the system calls that interrupt or refuse them.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>
#endif

#include "build_switches.hpp"
#include "common.hpp"
#include "left_out.hpp"
#include "pipes.hpp"
#include "source.hpp"
#include "standard_input.hpp"

#ifndef _WIN32
#include "process.hpp"  // for its scratch files
#endif

namespace {

// What each kind of standard input leaves the next reader: exactly what
// followed the number where it can be peeked at without reading it, a
// character less where it is read a byte at a time.
struct leave_case {
    std::string input;
    std::int32_t size;
    std::string unread;  // what follows the number
};

std::vector<leave_case> leave_cases()
{
    const std::string blanks(std::tuple_size_v<standard_input::area>, ' ');
    return {
        {"4\n", 4, "\n"},
        {"3 9\nrest\n", 3, " 9\nrest\n"},
        {"5abc", 5, "abc"},
        {"2", 2, ""},  // the number is the input's last byte
        {"\n\n  \t2\n", 2, "\n"},
        {"+ 5\n", 0, " 5\n"},
        {"abc\n", 0, "abc\n"},
        {"", 0, ""},
        // Past the area: the number after an area of blanks, and one whose
        // digits the area's end splits.
        {blanks + "7\n8\n", 7, "\n8\n"},
        {blanks.substr(1) + "12\n", 12, "\n"},
    };
}

// Reads `in` through the program's buffer and calls, as a run does, and
// checks the size it gives.
void read_through(int in, standard_input::calls& calls, const leave_case& c)
{
    standard_input::area input_area;
    standard_input::buffer buffer{in, input_area, calls};
    std::istream stream{&buffer};
    std::ostringstream out;
    EXPECT_EQ(common::read_size(stream, out), c.size);
    EXPECT_EQ(standard_input::failed_read(stream), std::nullopt);
}

// What a reader a byte at a time leaves of `unread`: the character that
// ended the number is gone with it.
std::string_view but_the_first(std::string_view unread)
{
    return unread.substr(unread.empty() ? 0 : 1);
}

TEST(InputBuffer, ReadAByteAtATimeTakesOneCharacterPastTheNumber)
{
    for (const leave_case& c : leave_cases()) {
        SCOPED_TRACE(testing::Message() << "input \"" << c.input.substr(0, 20) << '"');
        source::failing input{c.input, {}};
        read_through(source::failing::descriptor, input, c);
        EXPECT_EQ(input.rest(), but_the_first(c.unread));
    }
}

#ifndef _WIN32
// The two ends of a pipe or a socket pair, closed with it.
struct descriptor_pair {
    std::array<int, 2> ends{-1, -1};
    descriptor_pair() = default;
    descriptor_pair(const descriptor_pair&) = delete;
    descriptor_pair& operator=(const descriptor_pair&) = delete;
    ~descriptor_pair()
    {
        for (const int end : ends) {
            if (end != -1) {
                ::close(end);
            }
        }
    }
};

// A file in the scratch folder, open for reading and writing, its name gone.
int scratch_file()
{
    const std::string path = process::make_scratch_file("triangles-input-");
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    EXPECT_GE(fd, 0) << path << ": " << std::strerror(errno);
    ::unlink(path.c_str());
    return fd;
}

// Standard input of a kind that can be peeked at, holding a text whose
// writer has gone: its reading end, and what is left in it.
class waiting_input {
public:
    enum kind { file, pipe, socket };

    waiting_input(kind k, std::string_view text)
    {
        if (k == file) {
            ends_.ends[0] = scratch_file();
        } else if (k == pipe) {
            EXPECT_EQ(::pipe(ends_.ends.data()), 0);
            // Room for the whole text, so that it can be written here at
            // once; where the system cannot make so much, it is not written.
            not_held_ = pipes::hold(ends_.ends[1], text.size());
            if (!not_held_.empty()) {
                return;
            }
        } else {
            EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends_.ends.data()), 0);
        }
        const int writer = k == file ? ends_.ends[0] : ends_.ends[1];
        EXPECT_EQ(::write(writer, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        if (k == file) {
            EXPECT_EQ(::lseek(writer, 0, SEEK_SET), 0);
        } else {
            ::close(ends_.ends[1]);
            ends_.ends[1] = -1;
        }
    }

    [[nodiscard]] int fd() const { return ends_.ends[0]; }
    // Why it does not hold the text, where a pipe of this system cannot be
    // made so large; empty where it holds it.
    [[nodiscard]] const std::string& why_not_held() const { return not_held_; }

    // What the next reader gets.
    [[nodiscard]] std::string rest() const
    {
        std::string rest;
        std::array<char, 4096> chunk{};
        for (ssize_t got = 0; (got = ::read(fd(), chunk.data(), chunk.size())) > 0;) {
            rest.append(chunk.data(), static_cast<std::size_t>(got));
        }
        return rest;
    }

private:
    descriptor_pair ends_;  // the reading end, and the writing end until it is closed
    std::string not_held_;
};

// How many descriptors this process has open.
int open_descriptors()
{
    int open = 0;
    for (int fd = 0; fd < 1024; ++fd) {
        open += ::fcntl(fd, F_GETFD) != -1 ? 1 : 0;
    }
    return open;
}

TEST(InputBuffer, LeavesTheNextReaderExactlyWhatFollowedTheNumber)
{
    left_out left;
    const struct {
        std::string_view what;
        waiting_input::kind kind;
    } kinds[] = {{"a file", waiting_input::file},
                 {"a pipe", waiting_input::pipe},
                 {"a socket", waiting_input::socket}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.what);
        for (const int interruptions : {0, 2}) {
            SCOPED_TRACE(testing::Message() << interruptions << " interruptions a call");
            for (const leave_case& c : leave_cases()) {
                SCOPED_TRACE(testing::Message() << "input \"" << c.input.substr(0, 20) << '"');
                const waiting_input input{k.kind, c.input};
                if (!input.why_not_held().empty()) {
                    left.add(input.why_not_held());
                    continue;
                }
                const int open_before = open_descriptors();
                {
                    source::interrupting calls{interruptions};
                    read_through(input.fd(), calls, c);
                    // However many peeks the input took, a pipe to copy it
                    // into, at most, and that pipe gone with the calls.
                    EXPECT_LE(open_descriptors(), open_before + 2);
                    if (interruptions > 0 && !c.input.empty()) {
                        EXPECT_GT(calls.interrupted(), 0);
                    }
                }
                EXPECT_EQ(open_descriptors(), open_before);
                // Where the system cannot peek at a pipe, it is read a byte
                // at a time.
                if (k.kind == waiting_input::pipe && !build_switches::pipes_peeked) {
                    EXPECT_EQ(input.rest(), but_the_first(c.unread));
                } else {
                    EXPECT_EQ(input.rest(), c.unread);
                }
            }
        }
    }
    left.say();
}

// How often `call` failed with EINTR before it was made.
template <typename Call> int interruptions_before(Call call)
{
    int interrupted = 0;
    while (call() < 0) {
        EXPECT_EQ(errno, EINTR);
        ++interrupted;
    }
    return interrupted;
}

TEST(SourceStandIn, InterruptsEveryCallSoManyTimesBeforeMakingIt)
{
    // The tests of interrupted calls count on it: not the first call
    // alone, but each one, of each kind.
    for (const int interruptions : {1, 3}) {
        SCOPED_TRACE(testing::Message() << interruptions << " interruptions a call");
        const waiting_input pipe{waiting_input::pipe, "abc"};
        const waiting_input socket{waiting_input::socket, "abc"};
        source::interrupting calls{interruptions};
        std::array<char, 4> into{};
        for (int call = 0; call < 3; ++call) {
            SCOPED_TRACE(testing::Message() << "call " << call + 1);
            EXPECT_EQ(interruptions_before(
                          [&] { return calls.read(pipe.fd(), into.data(), 1, into.size()); }),
                      interruptions);
            EXPECT_EQ(interruptions_before(
                          [&] { return calls.peek_socket(socket.fd(), into.data(), into.size()); }),
                      interruptions);
            if (build_switches::pipes_peeked) {
                EXPECT_EQ(interruptions_before(
                              [&] { return calls.peek_pipe(pipe.fd(), into.data(), into.size()); }),
                          interruptions);
            }
        }
        EXPECT_EQ(calls.interrupted(), (build_switches::pipes_peeked ? 9 : 6) * interruptions);
    }
}

TEST(InputBuffer, APipeWhereTeeIsRefusedIsReadAByteAtATime)
{
    left_out left;
    // Whatever a sandbox answers tee with, and no pipe left to copy
    // through, as tee's own pipe would fail where descriptors run out. An
    // interruption is made again, but one at every peek is a refusal too,
    // and so is EAGAIN from a pipe that blocks, which cannot be empty for
    // want of waiting.
    const struct {
        int refusal;
        bool made_again;
    } refusals[] = {
        {EPERM, false},  {EACCES, false}, {ENOSYS, false}, {EINVAL, false}, {EOPNOTSUPP, false},
        {EMFILE, false}, {ENFILE, false}, {EAGAIN, false}, {EINTR, true},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(std::strerror(r.refusal));
        for (const leave_case& c : leave_cases()) {
            SCOPED_TRACE(testing::Message() << "input \"" << c.input.substr(0, 20) << '"');
            const waiting_input input{waiting_input::pipe, c.input};
            if (!input.why_not_held().empty()) {
                left.add(input.why_not_held());
                continue;
            }
            source::interrupting calls{0, r.refusal};
            read_through(input.fd(), calls, c);
            EXPECT_EQ(input.rest(), but_the_first(c.unread));
            if (r.made_again) {
                EXPECT_GT(calls.tees(), 1) << "not tried again once interrupted";
            } else {
                EXPECT_EQ(calls.tees(), 1) << "tried tee again once refused";
            }
        }
    }
    left.say();
}

// The lowest descriptor free in this process.
int lowest_free_descriptor()
{
    int fd = 0;
    while (::fcntl(fd, F_GETFD) != -1) {
        ++fd;
    }
    return fd;
}

TEST(InputBuffer, APipeIsReadAByteAtATimeWhereNoPipeCanBeMadeToCopyItInto)
{
    left_out left;
    // UndefinedBehaviorSanitizer, where it is built in, checks the class of
    // an object the first time a virtual call meets it, with a pipe of its
    // own: met here first, before the limit leaves no descriptor for that.
    {
        const leave_case first{"4\n", 4, "\n"};
        const waiting_input input{waiting_input::pipe, first.input};
        source::interrupting calls{0};
        read_through(input.fd(), calls, first);
    }
    for (const leave_case& c : leave_cases()) {
        SCOPED_TRACE(testing::Message() << "input \"" << c.input.substr(0, 20) << '"');
        const waiting_input input{waiting_input::pipe, c.input};
        if (!input.why_not_held().empty()) {
            left.add(input.why_not_held());
            continue;
        }
        // One descriptor more may be had, and a pipe needs two.
        rlimit limit{};
        ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
        rlimit lowered = limit;
        lowered.rlim_cur = static_cast<rlim_t>(lowest_free_descriptor()) + 1;
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
        source::interrupting calls{0};
        read_through(input.fd(), calls, c);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
        if (build_switches::pipes_peeked) {
            EXPECT_EQ(calls.tees(), 1);
        }
        EXPECT_EQ(input.rest(), but_the_first(c.unread));
    }
    left.say();
}

TEST(InputBuffer, AnEmptyNonBlockingPipeIsAFailedRead)
{
    // What tee says of such a pipe is what a read of it would say.
    const waiting_input input{waiting_input::pipe, "4\n"};
    ASSERT_EQ(::fcntl(input.fd(), F_SETFL, O_NONBLOCK), 0);
    source::interrupting calls{0, EAGAIN};
    standard_input::area input_area;
    standard_input::buffer buffer{input.fd(), input_area, calls};
    std::istream stream{&buffer};
    std::ostringstream out;
    EXPECT_EQ(common::read_size(stream, out), 0);
    EXPECT_EQ(standard_input::failed_read(stream), EAGAIN);
    EXPECT_EQ(input.rest(), "4\n");
}

// Which end of a pipe is put in packet mode.
enum class packet_end { none, writer, reader };

TEST(InputBuffer, TakesThePacketOfTheNumberAndLeavesThePacketsAfterIt)
{
    left_out left;
    // Two readers in turn, as two programs on one input, each drawing at once,
    // whether the writer is there or gone. A socket that keeps its messages
    // apart is read a packet at a time; a pipe is a pipe, whichever end has
    // O_DIRECT: the writer's makes packets of its writes, which the read of
    // the number's bytes reads whole, and the reader's changes nothing.
    const struct {
        std::string_view what;
        int socket_type;  // 0 for a pipe
        packet_end end;   // for a pipe, the end in packet mode
        std::vector<std::string_view> packets;
    } kinds[] = {
        {"a datagram socket", SOCK_DGRAM, packet_end::none, {"3\nREST\n", "4\n"}},
        {"a sequenced-packet socket", SOCK_SEQPACKET, packet_end::none, {"3\nREST\n", "4\n"}},
        {"a pipe in packet mode", 0, packet_end::writer, {"3\n", "4\n"}},
        {"a pipe whose reader has O_DIRECT", 0, packet_end::reader, {"3\n", "4\n"}},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.what);
        if (k.end != packet_end::none && pipes::packet_mode() == 0) {
            left.add("pipes have no packet mode here");
            continue;
        }
        // Read a byte at a time, as where the system has no tee, a pipe in
        // packet mode gives each read a byte of a packet and drops the rest:
        // a limit the man page states, not a promise.
        if (k.end == packet_end::writer && !build_switches::pipes_peeked) {
            continue;
        }
        const auto flags_of = [&k](packet_end end) {
            return k.end == end ? pipes::packet_mode() : 0;
        };
        for (const bool writer_stays : {true, false}) {
            SCOPED_TRACE(writer_stays ? "the writer open" : "the writer gone");
            for (const int interruptions : {0, 2}) {
                SCOPED_TRACE(testing::Message() << interruptions << " interruptions a call");
                descriptor_pair input;
                auto& ends = input.ends;
                if (k.socket_type == 0) {
                    ASSERT_EQ(::pipe(ends.data()), 0);
                    ASSERT_EQ(::fcntl(ends[1], F_SETFL, flags_of(packet_end::writer)), 0);
                    ASSERT_EQ(::fcntl(ends[0], F_SETFL, flags_of(packet_end::reader)), 0);
                } else {
                    ASSERT_EQ(::socketpair(AF_UNIX, k.socket_type, 0, ends.data()), 0);
                }
                for (const std::string_view packet : k.packets) {
                    ASSERT_EQ(::write(ends[1], packet.data(), packet.size()),
                              static_cast<ssize_t>(packet.size()));
                }
                if (!writer_stays) {
                    ::close(ends[1]);
                    ends[1] = -1;
                }
                source::interrupting first{interruptions};
                read_through(ends[0], first, {"", 3, ""});
                // Whatever waits for more fails here at once, rather than
                // waiting for a writer that never writes.
                ASSERT_EQ(::fcntl(ends[0], F_SETFL, flags_of(packet_end::reader) | O_NONBLOCK), 0);
                source::interrupting second{interruptions};
                read_through(ends[0], second, {"", 4, ""});
            }
        }
    }
    left.say();
}

TEST(InputBuffer, EndsANumberAtItsPacketsEnd)
{
    // A packet is a message: a number never goes on into the next one, even
    // where a packet longer than the area is cut short, and the packets after
    // the number's are left. Blanks alone in a packet go, as they do before
    // a number in any input.
    constexpr std::size_t area_size = std::tuple_size_v<standard_input::area>;
    const std::string blanks(area_size - 1, ' ');
    const struct {
        std::vector<std::string> packets;
        std::int32_t size;
        std::vector<std::string> left;
    } cases[] = {
        {{"3", "\nX", "R"}, 3, {"\nX", "R"}},
        {{"3", "4\n"}, 3, {"4\n"}},
        {{blanks + "12\n", "5\n"}, 1, {"5\n"}},
        {{"  \n", "\t", "3", "4"}, 3, {"4"}},
        {{"-", "3\n"}, 0, {"3\n"}},
        {{"3\n", "4\n"}, 3, {"4\n"}},
    };
    for (const int type : {SOCK_DGRAM, SOCK_SEQPACKET}) {
        SCOPED_TRACE(type == SOCK_DGRAM ? "a datagram socket" : "a sequenced-packet socket");
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "packets from \"" << c.packets.back() << "\" back");
            for (const int interruptions : {0, 2}) {
                SCOPED_TRACE(testing::Message() << interruptions << " interruptions a call");
                descriptor_pair input;
                ASSERT_EQ(::socketpair(AF_UNIX, type, 0, input.ends.data()), 0);
                for (const std::string& packet : c.packets) {
                    ASSERT_EQ(::write(input.ends[1], packet.data(), packet.size()),
                              static_cast<ssize_t>(packet.size()));
                }
                // A read past the packets fails at once, rather than waiting
                // for a packet that never comes.
                ASSERT_EQ(::fcntl(input.ends[0], F_SETFL, O_NONBLOCK), 0);
                source::interrupting calls{interruptions};
                read_through(input.ends[0], calls, {"", c.size, ""});
                std::vector<std::string> left;
                std::array<char, 16> packet{};
                for (ssize_t got = 0; (got = ::recv(input.ends[0], packet.data(), packet.size(),
                                                    MSG_DONTWAIT)) >= 0;) {
                    left.emplace_back(packet.data(), static_cast<std::size_t>(got));
                }
                EXPECT_EQ(left, c.left);
            }
        }
    }
}

// The bytes a terminal holds for its reader, the end-of-file characters
// of a terminal in canonical mode aside.
int waiting_on(int terminal)
{
    int waiting = 0;
    EXPECT_EQ(::ioctl(terminal, FIONREAD, &waiting), 0);
    return waiting;
}

TEST(InputBuffer, TakesATerminalsNumberLineWholeAndLeavesTheLinesAfterIt)
{
    constexpr char end_of_file = '\x04';  // ^D, as a user ends the input
    const struct {
        std::string_view input;
        std::int32_t size;
        std::string_view unread;
        bool canonical_only;  // ^D ends the input only in canonical mode
    } cases[] = {
        {"4\nnext\n", 4, "next\n", false},
        {"3 9\nnext\nlast\n", 3, "next\nlast\n", false},
        {"5 rm -rf x\nnext\n", 5, "next\n", false},
        {"  \n\n7\nnext\n", 7, "next\n", false},
        {"abc\nnext\n", 0, "next\n", false},
        // The number, then the end of the input: nothing more is read, and
        // the next line is left.
        {"5\x04\x04next\n", 5, "next\n", true},
    };
    for (const bool canonical : {false, true}) {
        SCOPED_TRACE(canonical ? "canonical mode" : "raw mode");
        for (const int interruptions : {0, 2}) {
            SCOPED_TRACE(testing::Message() << interruptions << " interruptions a call");
            for (const auto& c : cases) {
                if (c.canonical_only && !canonical) {
                    continue;
                }
                SCOPED_TRACE(testing::Message() << "input \"" << c.input << '"');
                const int controller = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
                if (controller < 0) {
                    GTEST_SKIP() << "no pseudo-terminals here";
                }
                ASSERT_EQ(::grantpt(controller), 0);
                ASSERT_EQ(::unlockpt(controller), 0);
                const int terminal = ::open(::ptsname(controller), O_RDWR | O_NOCTTY | O_CLOEXEC);
                ASSERT_GE(terminal, 0);
                termios mode{};
                ASSERT_EQ(::tcgetattr(terminal, &mode), 0);
                if (canonical) {
                    // A line at a time, as a user types; nothing echoed.
                    mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);
                    mode.c_cc[VEOF] = end_of_file;
                } else {
                    // All that waits, lines and all, as a block read of it
                    // would read; a read with nothing waiting gives nothing
                    // at once.
                    ::cfmakeraw(&mode);
                    mode.c_cc[VMIN] = 0;
                    mode.c_cc[VTIME] = 0;
                }
                ASSERT_EQ(::tcsetattr(terminal, TCSANOW, &mode), 0);
                ASSERT_EQ(::write(controller, c.input.data(), c.input.size()),
                          static_cast<ssize_t>(c.input.size()));
                // Written to the controller, the text reaches the terminal's
                // queue in the kernel's own time: a read gets it once all
                // is there.
                const auto held = static_cast<int>(
                    c.input.size() - (canonical ? static_cast<std::size_t>(std::count(
                                                      c.input.begin(), c.input.end(), end_of_file))
                                                : 0));
                while (waiting_on(terminal) < held) {
                }
                source::interrupting calls{interruptions};
                standard_input::area input_area;
                {
                    standard_input::buffer buffer{terminal, input_area, calls};
                    std::istream stream{&buffer};
                    std::ostringstream out;
                    EXPECT_EQ(common::read_size(stream, out), c.size);
                }
                // In canonical mode a read gets one line.
                std::string rest;
                while (waiting_on(terminal) > 0) {
                    std::array<char, 64> line{};
                    const ssize_t got = ::read(terminal, line.data(), line.size());
                    ASSERT_GT(got, 0);
                    rest.append(line.data(), static_cast<std::size_t>(got));
                }
                EXPECT_EQ(rest, c.unread);
                ::close(terminal);
                ::close(controller);
            }
        }
    }
}
#endif

// The controls of left_out, which CI's runs never see leave a case out: run
// by their CTest entry alone (left_out.control), which reads what they say.
TEST(LeftOut, DISABLED_SaysEveryReasonAsASkip)
{
    left_out left;
    left.add("the first reason");
    left.add("the second reason");
    left.add("the first reason");
    left.say();
}

TEST(LeftOut, DISABLED_SaysNothingWhereNoCaseIsLeftOut)
{
    const left_out left;
    left.say();
}

}  // namespace
