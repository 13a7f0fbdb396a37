// Stand-in print library for the registration tests: one export that succeeds, one that fails.
#include <cstdint>

extern "C" int32_t RegisterOk(const char*)
{
    return 0;
}

extern "C" int32_t RegisterFails(const char*)
{
    return static_cast<int32_t>(0x80004005u);
}
