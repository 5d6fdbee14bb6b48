// What a test can make of a pipe, as its system allows, in a source for each
// family: tests/pipes_linux.cpp, tests/pipes_posix.cpp.
#pragma once

#include <cstddef>
#include <string>

namespace pipes {

// Makes the pipe whose writing end is `writer` hold at least `bytes`, so
// that they can be written before anything reads them. Returns why it
// cannot where it cannot hold so many, else nothing.
std::string hold(int writer, std::size_t bytes);

// The flag of a pipe end in packet mode (Linux's O_DIRECT), or 0 where
// pipes have no such mode.
int packet_mode();

}  // namespace pipes
