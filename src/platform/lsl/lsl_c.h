#pragma once
// Our Lab Streaming Layer layer: the subset of liblsl's C interface that the program
// uses, with liblsl's names and signatures, so a real liblsl can take its place.

#ifdef __cplusplus
extern "C" {
#endif

// The local monotonic clock in seconds (arbitrary origin, never goes back).
double lsl_local_clock(void);

#ifdef __cplusplus
}
#endif
