/* Prints the C library's words for each errno named, one a line: what a
 * program built for another system says of each error, where a test of it
 * runs under an emulator and cannot ask that library itself.
 *
 *     errno_words NAME...    (ENOSPC, EBADF, EINVAL, EIO, EISDIR, EPIPE)
 */
#include <errno.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv)
{
    static const struct {
        const char* name;
        int value;
    } known[] = {{"ENOSPC", ENOSPC}, {"EBADF", EBADF},   {"EINVAL", EINVAL},
                 {"EIO", EIO},       {"EISDIR", EISDIR}, {"EPIPE", EPIPE}};
    const size_t count = sizeof known / sizeof known[0];
    for (int i = 1; i < argc; ++i) {
        size_t k = 0;
        while (k < count && strcmp(known[k].name, argv[i]) != 0) {
            ++k;
        }
        if (k == count) {
            fprintf(stderr, "errno_words: no such errno here: %s\n", argv[i]);
            return 2;
        }
        if (puts(strerror(known[k].value)) == EOF) {
            return 1;
        }
    }
    return fflush(stdout) == 0 ? 0 : 1;
}
