#include "headmodelresources.h"

#include "headmodelrcc.h"

#include <QResource>

// The bundle, as written by rcc --binary, embedded as read-only data.
__asm__(".section .rodata\n"
        ".balign 16\n"
        ".globl veyra_headmodel_rcc\n"
        "veyra_headmodel_rcc:\n"
        ".incbin \"" VEYRA_HEADMODEL_RCC_PATH "\"\n"
        ".previous\n");
extern "C" const unsigned char veyra_headmodel_rcc[];

// Checksum of the embedded bundle (see resourcestamp.cmake).
static const char *const kBundleChecksum = VEYRA_HEADMODEL_RCC_SHA256;

bool HeadModelResources::ensureRegistered()
{
    static const bool registered = kBundleChecksum && QResource::registerResource(veyra_headmodel_rcc);
    return registered;
}
