/*
 * Runs every Google Test case inside one BrontleApplication, on the offscreen platform unless
 * QT_QPA_PLATFORM already names another.
 */
#include "app/Application.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                    : qgetenv("QT_QPA_PLATFORM"));
    ::testing::InitGoogleTest(&argc, argv);
    BrontleApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
