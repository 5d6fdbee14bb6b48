/* The probe of cmake/runs-natively.cmake: built for the target, it says so
   where this machine runs it itself. */
#include <stdio.h>

int main(void)
{
    return puts("runs natively") < 0;
}
