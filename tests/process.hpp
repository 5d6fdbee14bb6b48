// A child process on pipes, for driving the built programs end to end with
// real standard input, output and error.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace process {

// Where the child's standard output goes.
enum class output {
    pipe,         // a pipe this side reads
    full_device,  // /dev/full: every write fails with ENOSPC
    closed,       // no descriptor 1 at all
    broken_pipe,  // a pipe whose reading end is already closed
    file,         // the regular file at options::file, made empty first
    socket,       // a stream socket with a send timeout, which this side reads
    nonblocking,  // a pipe this side reads, non-blocking on the child's end:
                  // a write that finds it full fails
};

// What the child's standard input is.
enum class input {
    pipe,         // a pipe this side writes
    nonblocking,  // such a pipe, non-blocking: a read with nothing there fails
    terminal,     // a pseudo-terminal in raw mode, which this side writes;
                  // closing this side hangs it up, and a read then fails
    directory,    // the root folder, which cannot be read
    write_only,   // /dev/null, open for writing only
    closed,       // no descriptor 0 at all
    socket,       // a stream socket with a receive timeout, which this side writes
    fifo,         // a FIFO in the scratch folder, which this side writes
    tcp,          // a TCP connection on the loopback address, which this side writes
    shared_file,  // the regular file at options::input_file, whose offset this
                  // side shares, as the commands of `{ prog; cat; } < FILE` do
};

struct options {
    // Put in front of the program: the emulator a foreign program runs
    // under (its path and its own arguments), or nothing.
    std::vector<std::string> launcher = {};
    std::vector<std::string> args = {};  // after the program name
    std::vector<std::string> env = {};   // NAME=VALUE, in place of this process's NAME
    input in = input::pipe;
    output out = output::pipe;
    std::string file = {};        // with output::file, where standard output goes
    std::string input_file = {};  // with input::shared_file, what standard input is
    bool ignore_sigpipe = false;
    // Where not 0, tee fails with this errno in the child and all it runs,
    // as a sandbox's filter of system calls makes it: see can_refuse_tee().
    int refuse_tee = 0;
};

// Whether options::refuse_tee can be given here: on x86 Linux, where the
// filter knows the calls' numbers. Under an emulator, which makes the calls
// in the child's stead, it cannot.
bool can_refuse_tee();

// How a child ended: its exit status, or the signal that ended it.
struct ending {
    int status = -1;
    int signal = 0;
};

struct result {
    std::string out;
    std::string err;
    ending end;
};

class child {
public:
    child(const std::string& program, const options& opts);
    child(const child&) = delete;
    child& operator=(const child&) = delete;
    ~child();  // kills the child if it still runs

    [[nodiscard]] pid_t pid() const { return pid_; }

    void write_input(std::string_view data);
    // Types `text` on a terminal input a byte at a time, each once the child
    // is blocked reading standard input, and returns once the child has
    // read the last and is blocked reading for more: a hang-up then comes
    // while it waits. False if that takes longer than `limit`.
    bool type(std::string_view text, std::chrono::milliseconds limit);
    // Waits until the child is blocked in a system call on descriptor `fd`
    // (a read of 0 or a write to 1, in these programs), or `limit` has
    // passed; false then.
    bool wait_until_blocked_on(int fd, std::chrono::milliseconds limit);
    // Why this process cannot read the child's /proc files that the waits
    // above read, and that a tracer reads to name the child's files, or
    // nothing when it can. Asked once the child runs the program (after
    // its prompt, say): a program that cannot be read, as an execute-only
    // one, a kernel that hides a process from its parent (Yama's
    // ptrace_scope 2 or 3), or a /proc mounted to hide it, keeps them shut.
    [[nodiscard]] std::string why_hidden() const;
    // Stops the child with SIGSTOP, waits until it is stopped, and lets it
    // go on with SIGCONT: a call it was blocked in on a socket with a
    // timeout then fails with EINTR.
    void stop_and_continue();
    void close_input();
    // With input::shared_file, the offset the child has left the file at;
    // the next reader of the file starts there.
    [[nodiscard]] long input_offset() const;
    void signal(int signal);
    // Closes this side of standard output, as a reader that goes away does.
    void close_output();

    // Reads standard output until `size` bytes have come, the output ends or
    // `limit` has passed; returns what came.
    std::string read_output(std::size_t size, std::chrono::milliseconds limit);

    // Closes standard input, reads both outputs to their end and waits.
    // A child still running after `limit` is killed, and the test fails.
    // Given a `sink`, standard output goes to it a chunk at a time instead of
    // into the result, and may be of any size.
    result finish(std::chrono::milliseconds limit = std::chrono::seconds{60},
                  const std::function<void(std::string_view)>& sink = {});

    // How the child ended, if it ends within `limit`; its input stays open.
    std::optional<ending> wait_for(std::chrono::milliseconds limit);

    void kill();

private:
    ending wait();
    // How many reads the child has made, from /proc/PID/io.
    [[nodiscard]] long reads_made() const;

    pid_t pid_ = -1;
    std::optional<ending> ended_;
    int in_ = -1;
    int out_ = -1;
    int err_ = -1;
};

// Runs `program` with `input` on standard input and returns what it did.
result run(const std::string& program, std::string_view input, const options& opts = {});

// Peak resident memory of a running process, in KiB (VmHWM).
long peak_memory_kib(pid_t pid);

// Where scratch files go: TMPDIR, as for every program, else /tmp.
std::string scratch_folder();

// Makes an empty scratch file in scratch_folder(), named `prefix` and six
// characters more, and returns its path; throws, naming the path, the cause
// and TMPDIR, where it cannot.
std::string make_scratch_file(std::string_view prefix);

}  // namespace process
