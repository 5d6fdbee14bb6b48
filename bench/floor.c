/* The floor: the same dialogue and bytes, each row written with a single
 * writev of a slice of one prebuilt line and a line end. Run as
 * "floor ascend" or "floor descend". */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/uio.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    const int descend = argc > 1 && strcmp(argv[1], "descend") == 0;
    static const char prompt[] = "Enter the size: ";
    if (write(STDOUT_FILENO, prompt, sizeof prompt - 1) != (ssize_t)(sizeof prompt - 1))
        return 1;
    long size = 0;
    if (scanf("%ld", &size) != 1 || size < 1)
        return 0;

    /* descend: size-1 indents then size cells, so row r starts r-1 indents
     * before the cells; ascend: size cells. */
    const size_t indents = descend ? (size_t)(size - 1) : 0;
    const size_t length = 2 * (indents + (size_t)size);
    char* line = malloc(length);
    if (line == NULL)
        return 1;
    for (size_t i = 0; i < length; i += 2) {
        line[i] = i < 2 * indents ? ' ' : '*';
        line[i + 1] = ' ';
    }
    for (long r = 1; r <= size; ++r) {
        struct iovec row[2] = {
            {descend ? line + 2 * (size_t)(size - r) : line, 2 * (size_t)(descend ? size : r)},
            {"\n", 1},
        };
        const ssize_t want = (ssize_t)(row[0].iov_len + 1);
        if (writev(STDOUT_FILENO, row, 2) != want)
            return 1;
    }
    free(line);
    return 0;
}
