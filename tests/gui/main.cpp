// Runs the GUI tests inside the program's own application object, on a real display.
#include "gui/application.h"
#include "gui_fixture.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    Application app(argc, argv);
    gui_test::install_clean_slate_check();
    return RUN_ALL_TESTS();
}
