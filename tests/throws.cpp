// A control for tests/no_exceptions_test.sh, built with exceptions: it
// throws, and so must be found.
#include <stdexcept>

int refuse_negative(int value)
{
    if (value < 0) {
        throw std::invalid_argument{"negative"};
    }
    return value;
}
