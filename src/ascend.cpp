// ascend: asks for a size and draws a left-aligned triangle whose rows grow
// from one cell to `size` cells.
#include "ascend.hpp"

int main()
{
    return common::run_console("ascend", ascend::row);
}
