// A control for tests/no_exceptions_test.sh, built without exceptions like
// the programs: it throws nothing itself, but calls the library where a
// throw can come from, which ends such a program, and so must be found.
#include <string>

int parse(const std::string& text)
{
    return std::stoi(text);
}
