#include "engine/FileNames.h"
#include "render/GlPlatform.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    useExactFileNames();
    QApplication application(argc, argv);
    const int result = RUN_ALL_TESTS();
    // A widget shown loads the GL driver through the window system even without a
    // context of ours; it must outlive the window system's teardown for the leak check.
    platform::keepLoadedLibraries();
    return result;
}
