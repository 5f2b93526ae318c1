/*
 * Runs the tests under a Qt application object, whose kind and extra setup are chosen by build
 * switches.
 */
#include <gtest/gtest.h>

#ifdef QUORVEL_TEST_UI
#include "ControlAccessibility.h"
#include "TestSupport.h"
#endif

#ifdef QUORVEL_TEST_GUI
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char** argv) {
#ifdef QUORVEL_TEST_GUI
    // Applies only when no platform is set, so the caller's choice wins. It has to come before the
    // application is constructed, which reads the variable.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    TestApplication app(argc, argv);
#ifdef QUORVEL_TEST_UI
    quorvel::ControlAccessibility::install();
    quorvel::test::failTestsOnLayoutLoops();
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
