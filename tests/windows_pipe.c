/* Runs a program with standard input a pipe of Windows' own, which the
 * program can look at with PeekNamedPipe (a pipe of the host, as wine
 * gives a program for a shell's pipe, it cannot): TEXT is written into the
 * pipe, whose writer stays open until the program has ended; then what the
 * program left in the pipe follows its own output on standard output. The
 * status is the program's, or 2 and 3 where the pipe or the program cannot
 * be made.
 *
 *     windows_pipe PROGRAM TEXT
 */
#include <string.h>
#include <windows.h>

int main(int argc, char** argv)
{
    if (argc != 3) {
        return 2;
    }
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, NULL, TRUE};
    HANDLE reader;
    HANDLE writer;
    if (!CreatePipe(&reader, &writer, &inherited, 0) ||
        !SetHandleInformation(writer, HANDLE_FLAG_INHERIT, 0)) {
        return 2;
    }
    DWORD written;
    if (!WriteFile(writer, argv[2], (DWORD)strlen(argv[2]), &written, NULL)) {
        return 2;
    }
    STARTUPINFOA start;
    memset(&start, 0, sizeof start);
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = reader;
    start.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION child;
    if (!CreateProcessA(argv[1], NULL, NULL, NULL, TRUE, 0, NULL, NULL, &start, &child)) {
        return 3;
    }
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(child.hProcess, &status);
    CloseHandle(writer);
    char rest[256];
    DWORD got;
    while (ReadFile(reader, rest, sizeof rest, &got, NULL) && got > 0) {
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), rest, got, &written, NULL);
    }
    return (int)status;
}
