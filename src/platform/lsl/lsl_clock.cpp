/*
 * Without the real library, the local clock is the steady clock's seconds since its epoch.
 */
#include "lsl_c.h"

#include <chrono>

#ifndef VEYRA_HAVE_REAL_LSL
extern "C" double lsl_local_clock(void)
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
#endif
