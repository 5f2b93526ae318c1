// A QApplication on an X server of the test's own, started before the
// application object connects to it. Without Xvfb the tests run offscreen and
// those that need X skip.

#include "ControlAccessibility.h"
#include "TestSupport.h"
#include "XSession.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();

    // The tray of the session this runs in (a desktop's, over D-Bus) is not the
    // one under test.
    quorvel::test::XSession::startForQt();
    QApplication app(argc, argv);
    quorvel::ControlAccessibility::install();
    quorvel::test::failTestsOnLayoutLoops();
    return RUN_ALL_TESTS();
}
