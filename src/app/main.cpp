#include "Startup.h"

int main(int argc, char** argv)
{
    return RunDumoNet(argc, argv);
}
