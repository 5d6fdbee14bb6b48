// The fork/exec helper on every POSIX system: a child started on the
// standard streams a test asks for, then fed, read, waited on and ended.
#include "process.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "process_system.hpp"

// The environment, which POSIX leaves to the program to declare.
extern "C" char** environ;  // NOLINT(readability-redundant-declaration)

namespace process {

namespace {

[[noreturn]] void fail(const char* what)
{
    throw std::system_error{errno, std::generic_category(), what};
}

// Makes `fd`, where it is one, close at an exec; every system has this
// fcntl, where not every one has the calls that make a descriptor so at
// once.
void close_at_exec(int fd)
{
    if (fd >= 0 && ::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) {
        fail("fcntl FD_CLOEXEC");
    }
}

std::array<int, 2> make_pipe()
{
    std::array<int, 2> ends{};
    if (::pipe(ends.data()) != 0) {
        fail("pipe");
    }
    close_at_exec(ends[0]);
    close_at_exec(ends[1]);
    return ends;
}

void close_fd(int& fd)
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// Milliseconds left before `deadline`, for poll.
int remaining(std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Appends what one read of at most `most` bytes of `fd` gives; false at
// the end of the output.
bool read_some(int fd, std::string& into, std::size_t most = std::size_t{1} << 16)
{
    std::array<char, 1 << 16> chunk{};
    const ssize_t got = ::read(fd, chunk.data(), std::min(most, chunk.size()));
    if (got < 0) {
        if (errno == EINTR) {
            return true;
        }
        fail("read");
    }
    into.append(chunk.data(), static_cast<std::size_t>(got));
    return got > 0;
}

// The argv or envp form of `words`, pointing into them.
std::vector<char*> null_terminated(std::vector<std::string>& words)
{
    std::vector<char*> pointers;
    pointers.reserve(words.size() + 1);
    for (std::string& word : words) {
        pointers.push_back(word.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// A pseudo-terminal in raw mode, so that each byte written reaches the
// reader as it comes: the child's end, then this side's.
std::array<int, 2> open_terminal()
{
    const int controller = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (controller < 0 || ::grantpt(controller) != 0 || ::unlockpt(controller) != 0) {
        fail("posix_openpt");
    }
    const int terminal = ::open(::ptsname(controller), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios mode{};
    if (terminal < 0 || ::tcgetattr(terminal, &mode) != 0) {
        fail("open the terminal");
    }
    ::cfmakeraw(&mode);
    if (::tcsetattr(terminal, TCSANOW, &mode) != 0) {
        fail("tcsetattr");
    }
    return {terminal, controller};
}

// A pair of connected stream sockets, the first with `timeout` set on it:
// a call on a socket with a timeout that a stop and a continue interrupt
// fails with EINTR instead of going on.
std::array<int, 2> make_socket_pair(int timeout)
{
    std::array<int, 2> ends{};
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends.data()) != 0) {
        fail("socketpair");
    }
    close_at_exec(ends[0]);
    close_at_exec(ends[1]);
    const timeval minutes{.tv_sec = 600, .tv_usec = 0};
    if (::setsockopt(ends[0], SOL_SOCKET, timeout, &minutes, sizeof minutes) != 0) {
        fail("setsockopt");
    }
    return ends;
}

// A FIFO in the scratch folder, open at both ends: the reading end, then
// the writing end. Its name is gone once both are open.
std::array<int, 2> open_fifo()
{
    const std::string path = make_scratch_file("triangles-fifo-");
    if (::unlink(path.c_str()) != 0 || ::mkfifo(path.c_str(), 0600) != 0) {
        fail("mkfifo");
    }
    // Opened without waiting for a writer, then made to wait as a reader
    // of a FIFO does.
    std::array<int, 2> ends{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC), -1};
    if (ends[0] >= 0) {
        ends[1] = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    }
    ::unlink(path.c_str());
    if (ends[1] < 0 || ::fcntl(ends[0], F_SETFL, 0) != 0) {
        fail("open the FIFO");
    }
    return ends;
}

// A TCP connection on the loopback address: the accepted end, then the
// connecting end.
std::array<int, 2> connect_tcp()
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    close_at_exec(listener);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    auto* const generic = reinterpret_cast<sockaddr*>(&address);
    if (listener < 0 || ::bind(listener, generic, length) != 0 || ::listen(listener, 1) != 0 ||
        ::getsockname(listener, generic, &length) != 0) {
        fail("listen on the loopback address");
    }
    std::array<int, 2> ends{-1, ::socket(AF_INET, SOCK_STREAM, 0)};
    close_at_exec(ends[1]);
    if (ends[1] < 0 || ::connect(ends[1], generic, length) != 0) {
        fail("connect on the loopback address");
    }
    ends[0] = ::accept(listener, nullptr, nullptr);
    close_at_exec(ends[0]);
    ::close(listener);
    if (ends[0] < 0) {
        fail("accept on the loopback address");
    }
    return ends;
}

ending ending_of(int status)
{
    if (WIFSIGNALED(status)) {
        return ending{-1, WTERMSIG(status)};
    }
    return ending{WEXITSTATUS(status), 0};
}

// A program gone wrong can draw for hours; no test here reads this much.
constexpr std::size_t output_limit = std::size_t{16} << 20;

}  // namespace

child::child(const std::string& program, const options& opts)
{
    // Everything the child needs is built before the fork: after it, the
    // child only rearranges descriptors and calls exec.
    std::vector<std::string> words = opts.launcher;
    words.push_back(program);
    words.insert(words.end(), opts.args.begin(), opts.args.end());
    const std::vector<char*> argv = null_terminated(words);

    // The test's own entries, in place of any inherited ones of the same
    // name: of two, the C library and the sanitizers' runtime take the first.
    const auto name_of = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> variables = opts.env;
    for (char* const* entry = environ; *entry != nullptr; ++entry) {
        const std::string_view inherited{*entry};
        if (std::none_of(opts.env.begin(), opts.env.end(), [&](const std::string& own) {
                return name_of(own) == name_of(inherited);
            })) {
            variables.emplace_back(inherited);
        }
    }
    const std::vector<char*> envp = null_terminated(variables);

    // The child's standard input, and this side's end of it, if any.
    std::array<int, 2> input_ends{-1, -1};
    switch (opts.in) {
    case input::pipe:
    case input::nonblocking:
        input_ends = make_pipe();
        if (opts.in == input::nonblocking && ::fcntl(input_ends[0], F_SETFL, O_NONBLOCK) != 0) {
            fail("fcntl O_NONBLOCK");
        }
        break;
    case input::terminal:
        input_ends = open_terminal();
        break;
    case input::socket:
        input_ends = make_socket_pair(SO_RCVTIMEO);
        break;
    case input::fifo:
        input_ends = open_fifo();
        break;
    case input::tcp:
        input_ends = connect_tcp();
        break;
    case input::directory:
        input_ends[0] = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        break;
    case input::write_only:
        input_ends[0] = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        break;
    case input::shared_file:
        input_ends[0] = ::open(opts.input_file.c_str(), O_RDONLY | O_CLOEXEC);
        // One open file, and so one offset, on both sides.
        input_ends[1] = input_ends[0] < 0 ? -1 : ::fcntl(input_ends[0], F_DUPFD_CLOEXEC, 0);
        if (input_ends[1] < 0) {
            fail("open the input file");
        }
        break;
    case input::closed:
        break;
    }
    if (opts.in != input::closed && input_ends[0] < 0) {
        fail("open standard input");
    }
    const auto error = make_pipe();
    std::array<int, 2> output{-1, -1};
    if (opts.out == output::pipe || opts.out == output::broken_pipe ||
        opts.out == output::nonblocking) {
        output = make_pipe();
        if (opts.out == output::nonblocking && ::fcntl(output[1], F_SETFL, O_NONBLOCK) != 0) {
            fail("fcntl O_NONBLOCK");
        }
    } else if (opts.out == output::socket) {
        // The child's end first, as a pipe's writing end comes second.
        const std::array<int, 2> ends = make_socket_pair(SO_SNDTIMEO);
        output = {ends[1], ends[0]};
    }
    int opened = -1;
    if (opts.out == output::full_device) {
        opened = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        if (opened < 0) {
            fail("open /dev/full");
        }
    } else if (opts.out == output::file) {
        opened = ::open(opts.file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (opened < 0) {
            fail("open the output file");
        }
    }

    // A child that stops reading must not take this process down with it.
    ::signal(SIGPIPE, SIG_IGN);
    pid_ = ::fork();
    if (pid_ < 0) {
        fail("fork");
    }
    if (pid_ == 0) {
        if (input_ends[0] >= 0) {
            ::dup2(input_ends[0], STDIN_FILENO);
        } else {
            ::close(STDIN_FILENO);
        }
        ::dup2(error[1], STDERR_FILENO);
        switch (opts.out) {
        case output::pipe:
        case output::broken_pipe:
        case output::socket:
        case output::nonblocking:
            ::dup2(output[1], STDOUT_FILENO);
            break;
        case output::full_device:
        case output::file:
            ::dup2(opened, STDOUT_FILENO);
            break;
        case output::closed:
            ::close(STDOUT_FILENO);
            break;
        }
        // exec keeps an ignored signal ignored, and a blocked one blocked,
        // and resets a caught one: the signals a test ends a child with
        // take their default action, whatever this process inherited.
        ::signal(SIGPIPE, opts.ignore_sigpipe ? SIG_IGN : SIG_DFL);
        for (const int ending : {SIGINT, SIGTERM, SIGXFSZ}) {
            ::signal(ending, SIG_DFL);
        }
        // sigemptyset may be a macro, as on macOS.
        sigset_t none{};
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        if (opts.refuse_tee != 0 && !system::refuse_tee(opts.refuse_tee)) {
            ::_exit(126);
        }
        ::execve(argv.front(), argv.data(), envp.data());
        ::_exit(127);
    }

    if (input_ends[0] >= 0) {
        ::close(input_ends[0]);
    }
    ::close(error[1]);
    in_ = input_ends[1];
    err_ = error[0];
    if (output[1] >= 0) {
        ::close(output[1]);
        out_ = output[0];
    }
    if (opts.out == output::broken_pipe) {
        close_fd(out_);
    }
    if (opened >= 0) {
        ::close(opened);
    }
}

child::~child()
{
    // As kill(), but a destructor must not throw.
    if (pid_ > 0 && !ended_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    close_fd(in_);
    close_fd(out_);
    close_fd(err_);
}

void child::write_input(std::string_view data)
{
    while (!data.empty()) {
        const ssize_t put = ::write(in_, data.data(), data.size());
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == EPIPE) {
                return;  // the child has stopped reading, as it may
            }
            fail("write");
        }
        data.remove_prefix(static_cast<std::size_t>(put));
    }
}

bool child::type(std::string_view text, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const auto left = [deadline] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
    };
    // A byte written here reaches the terminal's queue some time later, on
    // the kernel's own schedule; that the child made one more read, and is
    // blocked again, is what tells it has come and been taken.
    if (!wait_until_blocked_on(STDIN_FILENO, left())) {
        return false;
    }
    for (const char byte : text) {
        const long before = reads_made();
        write_input({&byte, 1});
        while (reads_made() == before) {
            if (left().count() <= 0) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds{1});
        }
        if (!wait_until_blocked_on(STDIN_FILENO, left())) {
            return false;
        }
    }
    return true;
}

void child::stop_and_continue()
{
    if (::kill(pid_, SIGSTOP) != 0) {
        fail("kill SIGSTOP");
    }
    int status = 0;
    while (::waitpid(pid_, &status, WUNTRACED) < 0) {
        if (errno != EINTR) {
            fail("waitpid");
        }
    }
    if (!WIFSTOPPED(status)) {
        ended_ = ending_of(status);
        return;
    }
    if (::kill(pid_, SIGCONT) != 0) {
        fail("kill SIGCONT");
    }
}

void child::close_input()
{
    close_fd(in_);
}

long child::input_offset() const
{
    const off_t offset = ::lseek(in_, 0, SEEK_CUR);
    if (offset < 0) {
        fail("lseek standard input");
    }
    return static_cast<long>(offset);
}

void child::signal(int signal)
{
    if (::kill(pid_, signal) != 0) {
        fail("kill");
    }
}

void child::close_output()
{
    close_fd(out_);
}

std::string child::read_output(std::size_t size, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::string got;
    while (got.size() < size && out_ >= 0) {
        pollfd ready{out_, POLLIN, 0};
        if (::poll(&ready, 1, remaining(deadline)) <= 0) {
            break;
        }
        if (!read_some(out_, got, size - got.size())) {
            break;
        }
    }
    return got;
}

result child::finish(std::chrono::milliseconds limit,
                     const std::function<void(std::string_view)>& sink)
{
    close_input();
    const auto deadline = std::chrono::steady_clock::now() + limit;
    result done;
    while (out_ >= 0 || err_ >= 0) {
        std::array<pollfd, 2> ready{pollfd{out_, POLLIN, 0}, pollfd{err_, POLLIN, 0}};
        if (::poll(ready.data(), ready.size(), remaining(deadline)) <= 0) {
            kill();
            throw std::runtime_error{"the child did not end in time"};
        }
        if (ready[0].revents != 0 && !read_some(out_, done.out)) {
            close_fd(out_);
        }
        if (sink) {
            sink(done.out);
            done.out.clear();
        } else if (done.out.size() > output_limit) {
            kill();
            throw std::runtime_error{"the child wrote far more than any test expects"};
        }
        if (ready[1].revents != 0 && !read_some(err_, done.err)) {
            close_fd(err_);
        }
    }
    done.end = wait();
    return done;
}

void child::kill()
{
    if (pid_ > 0) {
        if (!ended_) {
            ::kill(pid_, SIGKILL);
        }
        wait();
    }
}

std::optional<ending> child::wait_for(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!ended_) {
        int status = 0;
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done < 0 && errno != EINTR) {
            fail("waitpid");
        }
        if (done == pid_) {
            ended_ = ending_of(status);
        } else if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds{1});
        }
    }
    return ended_;
}

ending child::wait()
{
    if (!ended_) {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0) {
            if (errno != EINTR) {
                fail("waitpid");
            }
        }
        ended_ = ending_of(status);
    }
    pid_ = -1;
    return *ended_;
}

result run(const std::string& program, std::string_view input, const options& opts)
{
    child running{program, opts};
    running.write_input(input);
    return running.finish();
}

std::string scratch_folder()
{
    const char* const folder = std::getenv("TMPDIR");
    return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

std::string make_scratch_file(std::string_view prefix)
{
    std::string path = scratch_folder() + "/" + std::string{prefix} + "XXXXXX";
    const int fd = ::mkstemp(path.data());
    if (fd < 0) {
        throw std::runtime_error{"cannot make a scratch file " + path + ": " +
                                 std::strerror(errno) +
                                 " (TMPDIR chooses the folder, else it is /tmp)"};
    }
    ::close(fd);
    return path;
}

}  // namespace process
