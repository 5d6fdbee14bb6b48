/* Runs a program with standard input a pipe of Windows' own, which the
 * program can peek at with PeekNamedPipe (a pipe of the host, as wine
 * gives a program for a shell's pipe, it cannot). BEFORE is written into
 * the pipe before the program starts, and AFTER once the program's first
 * output, its prompt, has come: it writes that before it first peeks at the
 * pipe, so that the peek finds the pipe as BEFORE left it, empty where
 * BEFORE is, with its writer there. The writer stays open until the program
 * has ended; then what the program left in the pipe follows its own output
 * on standard output. The status is the program's, or 2 and 3 where the
 * pipes or the program cannot be made.
 *
 *     windows_pipe PROGRAM BEFORE AFTER
 */
#include <string.h>
#include <windows.h>

/* Writes all of `size` bytes of `text` to `to`. */
static BOOL write_all(HANDLE to, const char* text, DWORD size)
{
    while (size > 0) {
        DWORD written = 0;
        if (!WriteFile(to, text, size, &written, NULL)) {
            return FALSE;
        }
        text += written;
        size -= written;
    }
    return TRUE;
}

int main(int argc, char** argv)
{
    if (argc != 4) {
        return 2;
    }
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, NULL, TRUE};
    HANDLE reader;
    HANDLE writer;
    HANDLE output_reader;
    HANDLE output_writer;
    if (!CreatePipe(&reader, &writer, &inherited, 0) ||
        !SetHandleInformation(writer, HANDLE_FLAG_INHERIT, 0) ||
        !CreatePipe(&output_reader, &output_writer, &inherited, 0) ||
        !SetHandleInformation(output_reader, HANDLE_FLAG_INHERIT, 0)) {
        return 2;
    }
    if (!write_all(writer, argv[2], (DWORD)strlen(argv[2]))) {
        return 2;
    }
    STARTUPINFOA start;
    memset(&start, 0, sizeof start);
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = reader;
    start.hStdOutput = output_writer;
    start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION child;
    if (!CreateProcessA(argv[1], NULL, NULL, NULL, TRUE, 0, NULL, NULL, &start, &child)) {
        return 3;
    }
    /* The program's output ends when the program does, which holds the
     * only writer left. */
    CloseHandle(output_writer);
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    char chunk[256];
    DWORD got;
    BOOL after_written = FALSE;
    while (ReadFile(output_reader, chunk, sizeof chunk, &got, NULL) && got > 0) {
        write_all(output, chunk, got);
        if (!after_written) {
            after_written = TRUE;
            if (!write_all(writer, argv[3], (DWORD)strlen(argv[3]))) {
                return 2;
            }
        }
    }
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(child.hProcess, &status);
    CloseHandle(writer);
    while (ReadFile(reader, chunk, sizeof chunk, &got, NULL) && got > 0) {
        write_all(output, chunk, got);
    }
    return (int)status;
}
