// Shared entry point of every test executable: a Qt application object exists for
// the whole run (offscreen platform), so signal spies and event-loop waits work.
#include <gtest/gtest.h>

#include <QApplication>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VEYRA_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VEYRA_TEST_ASAN 1
#endif

#if defined(VEYRA_TEST_ASAN) && defined(__linux__)
#include <dlfcn.h>
#include <link.h>

#include <cstring>

namespace {
// The GL driver is loaded on the first context and unloaded when the display closes, before
// LeakSanitizer looks at the heap: its globals then no longer hold its own blocks and its
// frames no longer have a name. Kept loaded, the driver's memory is checked like any other
// library's and what it keeps for good is named after it (see tests/lsan.supp).
void keepGraphicsDriverLoaded()
{
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *) {
            const char *name = info->dlpi_name;
            if (name && std::strstr(name, "_dri.so"))
                dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}
} // namespace
#else
namespace {
void keepGraphicsDriverLoaded() {}
} // namespace
#endif

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    keepGraphicsDriverLoaded();
    return result;
}
