// A QApplication on an X server of the test's own, started before the
// application object connects to it. Without Xvfb the tests run offscreen and
// those that need X skip.

#include "XSession.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();

    const QString problem = quorvel::test::XSession::startServer();
    if (problem.isEmpty()) {
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        ::setenv("QT_QUICK_BACKEND", "software", 1);
    } else {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("QUORVEL_NO_X_REASON", problem.toUtf8().constData(), 1);
    }
    // The tray of the session this runs in (a desktop's, over D-Bus) is not the
    // one under test.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
