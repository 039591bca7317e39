#include "engine/FileNames.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    useExactFileNames();
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
