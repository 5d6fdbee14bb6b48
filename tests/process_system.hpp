// What the fork/exec helper does in a way of its system's own, in a source
// for each family: tests/process_linux.cpp, tests/process_posix.cpp.
#pragma once

namespace process::system {

// Makes tee fail with `error` in this process and all it runs, as a
// sandbox's filter of system calls does; every other call goes through.
// False where that cannot be done.
bool refuse_tee(int error);

}  // namespace process::system
