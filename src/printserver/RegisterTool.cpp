// Registers the print library in the registry file named on the command line, as an installer does, so that
// a program folder made by the build prints without the user's 注册打印控件.
#include <cstdio>

#include "printserver/ILocalPrint.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: dumoprint_register REGISTRY-FILE\n");
        return 2;
    }
    if (DumoPrint_RegisterServer(argv[1]) != PRINT_S_OK) {
        std::fprintf(stderr, "dumoprint_register: cannot register the print library in %s\n", argv[1]);
        return 1;
    }
    return 0;
}
