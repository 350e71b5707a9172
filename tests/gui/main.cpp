// Runs the GUI tests inside the program's own application object, on a real display.
#include "gui/application.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

int main(int argc, char** argv)
{
    // Mesa unloads its driver when the last context goes; what the driver keeps for the process
    // would then be reported by the leak checker without a library to name. Pinning it keeps its
    // name on those reports (they are suppressed as the system library's own).
    for (const char* driver : {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "swrast_dri.so"})
        if (dlopen(driver, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE))
            break;

    ::testing::InitGoogleTest(&argc, argv);
    Application app(argc, argv);
    return RUN_ALL_TESTS();
}
