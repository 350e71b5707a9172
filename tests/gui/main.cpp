// Runs the GUI tests inside the program's own application object, on a real display.
#include "gui/application.h"
#include "gui_fixture.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // The program's settings (the recent files) go to a folder of this run, never the user's.
    const QTemporaryDir config;
    if (!config.isValid())
        return 1;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    Application app(argc, argv);
    gui_test::install_clean_slate_check();
    return RUN_ALL_TESTS();
}
