// descend: asks for a size and draws a right-aligned triangle whose rows
// shrink from `size` cells to one.
#include "descend.hpp"

int main()
{
    return common::run_console("descend", descend::row);
}
