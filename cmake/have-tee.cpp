// Builds where the system has Linux's tee, into a pipe made with pipe2.
#include <fcntl.h>
#include <unistd.h>

int main()
{
    int ends[2];
    return pipe2(ends, O_CLOEXEC) + static_cast<int>(tee(0, ends[1], 1, SPLICE_F_NONBLOCK));
}
