/* A control for the stdout shim: a program that flushes standard output
 * after closing it, as the programs once did at exit, and so must be
 * logged. glibc's stdout is static storage, so the flush finds a stream
 * that is closed, not freed. */
#include <stdio.h>

int main(void)
{
    fclose(stdout);
    fflush(stdout);
    return 0;
}
