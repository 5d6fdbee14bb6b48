// Preloaded into a program under test, it logs every call made on the C
// stream stdout after stdout was closed, from outside the C library: a C
// stream may not be used once closed. The log is the file that
// STDOUT_SHIM_LOG names, which first gets "loaded", so that a test can tell
// a program that loads no shared library (a static one) from one that made
// no such call.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <wchar.h>

static int log_fd = -1;
static int stdout_closed;

static void note(const char* line)
{
    if (log_fd >= 0) {
        // Nothing can be done about a log that cannot be written.
        ssize_t written = write(log_fd, line, strlen(line));
        (void)written;
    }
}

__attribute__((constructor)) static void open_log(void)
{
    const char* path = getenv("STDOUT_SHIM_LOG");
    if (path != NULL) {
        log_fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        note("loaded\n");
    }
}

// The definition of `name` that this one stands in front of, stored
// through `real`, a function pointer of its type: ISO C converts no object
// pointer, as dlsym's result is, to a function pointer.
static void next(const char* name, void* real)
{
    void* const found = dlsym(RTLD_NEXT, name);
    if (found == NULL) {
        note("no next definition\n");
        abort();
    }
    memcpy(real, &found, sizeof found);
}

static void check(FILE* file, const char* call)
{
    if (stdout_closed && file == stdout) {
        note(call);
        note(" after fclose(stdout)\n");
    }
}

int fclose(FILE* file)
{
    int (*real)(FILE*);
    next("fclose", &real);
    check(file, "fclose");
    const int closing_stdout = file == stdout;
    const int status = real(file);
    if (closing_stdout) {
        stdout_closed = 1;
    }
    return status;
}

int fflush(FILE* file)
{
    int (*real)(FILE*);
    next("fflush", &real);
    check(file, "fflush");
    return real(file);
}

size_t fwrite(const void* data, size_t size, size_t count, FILE* file)
{
    size_t (*real)(const void*, size_t, size_t, FILE*);
    next("fwrite", &real);
    check(file, "fwrite");
    return real(data, size, count, file);
}

int fputc(int c, FILE* file)
{
    int (*real)(int, FILE*);
    next("fputc", &real);
    check(file, "fputc");
    return real(c, file);
}

int putc(int c, FILE* file)
{
    int (*real)(int, FILE*);
    next("putc", &real);
    check(file, "putc");
    return real(c, file);
}

int fputs(const char* text, FILE* file)
{
    int (*real)(const char*, FILE*);
    next("fputs", &real);
    check(file, "fputs");
    return real(text, file);
}

wint_t fputwc(wchar_t c, FILE* file)
{
    wint_t (*real)(wchar_t, FILE*);
    next("fputwc", &real);
    check(file, "fputwc");
    return real(c, file);
}

wint_t putwc(wchar_t c, FILE* file)
{
    wint_t (*real)(wchar_t, FILE*);
    next("putwc", &real);
    check(file, "putwc");
    return real(c, file);
}

int fputws(const wchar_t* text, FILE* file)
{
    int (*real)(const wchar_t*, FILE*);
    next("fputws", &real);
    check(file, "fputws");
    return real(text, file);
}
