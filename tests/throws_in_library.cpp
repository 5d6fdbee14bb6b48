// A control for tests/no_exceptions_test.sh, built without exceptions like
// the programs: it throws nothing itself, but calls the library's own
// function that throws, which ends such a program, and so must be found.
#include <cstddef>
#include <vector>

int element(const std::vector<int>& values, std::size_t at)
{
    return values.at(at);
}
