// Movor2 <source> <target>: replaces <target> in this program's folder with "update/<source>" and
// starts it. DumoNet2 starts it and ends itself; the exit code tells how the swap went.
#include <string>
#include <vector>

#include "core/AppPaths.h"
#include "swapper/Swapper.h"

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    return RunSwapper(ProgramFolder(), args);
}
