// The plain form: synchronized std::cout, one formatted insertion per
// token, std::endl per row. Run as "plain ascend" or "plain descend".
#include <iostream>
#include <string_view>

int main(int argc, char** argv)
{
    const bool descend = argc > 1 && std::string_view{argv[1]} == "descend";
    std::cout << "Enter the size: ";
    int size = 0;
    if (!(std::cin >> size)) {
        return 0;
    }
    for (int r = 1; r <= size; ++r) {
        if (descend) {
            for (int c = 1; c < r; ++c) {
                std::cout << "  ";
            }
            for (int c = r; c <= size; ++c) {
                std::cout << "* ";
            }
        } else {
            for (int c = 1; c <= r; ++c) {
                std::cout << "* ";
            }
        }
        // The plain form flushes each row as ours does, with endl.
        std::cout << std::endl;  // NOLINT(performance-avoid-endl)
    }
    return 0;
}
